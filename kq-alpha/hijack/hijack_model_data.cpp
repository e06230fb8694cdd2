/*
 * Loads vehicle models from the asset store and samples animation clips to give plain geometry:
 * node tables, points, posed matrices and heights. The model readers go through one loader that
 * turns a missing store, missing bytes or a failed parse into an empty answer, so a caller never
 * sees why a model is absent. The clip readers share one gate that checks figure, clips, skeleton
 * and index before anything is dereferenced. Nothing is cached or kept between calls; each result
 * stands on its arguments, and each call of a model reader loads the model again.
 */
#include "kq-alpha/hijack/hijack_model_data.hpp"

#include <algorithm>
#include <cmath>

#include "kq-assets/model/model_switches.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/anim/skeleton.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::hijack {

namespace {

// The owner kind that a ray hit must carry in feet_over_hull. It is compared together with the
// body id, so an equal id under another kind does not pass.
constexpr std::uint32_t kVehicleOwner = 1;
// The ray starts this far over the bone, so a hull surface somewhat above the bone is still met
// from outside.
constexpr float kRayAbove = 5.0f;
constexpr float kRayLength = 10.0f;

std::optional<assets::Model> load_model(engine::AssetStore* store, std::uint32_t key) {
  if (!store) return std::nullopt;
  auto bytes = engine::read_model_bytes(*store, key);
  if (!bytes) return std::nullopt;
  auto model = engine::load_model_asset(*bytes);
  if (!model) return std::nullopt;
  return std::move(*model);
}

// The clip's local transform as a node matrix: the row-vector layout of the node records is
// the column-vector layout of the animation matrices, element for element.
assets::Mat4 node_matrix(const engine::BoneTransform& t) {
  const engine::Mat4 m = engine::bone_matrix(t);
  assets::Mat4 out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) out[i][j] = m[i][j];
  }
  return out;
}

// Her lowest bone in the clip at t: the first of equal heights, by the floats' total order.
std::optional<Vec3> lowest_bone(const scene::Figure& figure, const engine::AnimClip& clip,
                                float t) {
  const auto model = engine::pose_to_model_space(*figure.skeleton,
                                                 engine::sample_clip_at(clip, *figure.skeleton, t));
  // Model space has y up here: the translation sits in the matrix's fourth column, and a strict
  // comparison keeps the first bone on a tie. The total order also gives NaN heights a fixed
  // place, so the choice does not depend on how NaN compares.
  std::optional<Vec3> low;
  for (const engine::Mat4& m : model) {
    const Vec3 p(m[3]);
    if (!low || total_cmp(p.y, low->y) < 0) low = p;
  }
  return low;
}

// The gate for both foot measures. It also refuses a figure without a skeleton, because
// lowest_bone dereferences that unasked. The pointer leads into the figure's own clip list and is
// good only while that list stays as it is.
const engine::AnimClip* figure_clip(const scene::Figure* figure, std::uint32_t clip) {
  if (!figure || !figure->clips || !figure->skeleton || clip >= figure->clips->size()) {
    return nullptr;
  }
  return &(*figure->clips)[clip];
}

}  // namespace

std::optional<VehicleSkeleton> load_vehicle_skeleton(engine::AssetStore* store, std::uint32_t key) {
  auto model = load_model(store, key);
  if (!model) return std::nullopt;
  return std::move(model->nodes);
}

std::optional<assets::Mat4> pistol_parent_transform(engine::AssetStore* store, std::uint32_t key) {
  const auto model = load_model(store, key);
  if (!model) return std::nullopt;
  for (const assets::ModelNode& n : model->nodes) {
    if (n.name_hash != kPistolNode) continue;
    if (!n.parent) return std::nullopt;
    // The parent's transform is wanted, not the node's own: the hijack clip supplies the pistol's
    // local translation, and pistol_at places it with this matrix.
    return assets::node_model_transform(model->nodes, *n.parent);
  }
  return std::nullopt;
}

std::vector<NodePoint> model_node_points(engine::AssetStore* store, std::uint32_t key) {
  std::vector<NodePoint> out;
  const auto model = load_model(store, key);
  if (!model) return out;
  // Node indices are 16 bits wide, so the bound keeps the cast below from wrapping round to a
  // wrong node.
  for (std::size_t i = 0; i < model->nodes.size() && i <= 0xFFFF; ++i) {
    const auto t = assets::node_model_transform(model->nodes, static_cast<std::uint16_t>(i));
    if (t) out.push_back({model->nodes[i].name_hash, Vec3((*t)[3][0], (*t)[3][1], (*t)[3][2])});
  }
  return out;
}

std::vector<std::pair<std::uint32_t, assets::Mat4>> pose_vehicle(const VehicleSkeleton& skeleton,
                                                                 const engine::DecodedClip& clip,
                                                                 float time) {
  // A length that cannot bound the time poses the clip's first frame.
  const float length = clip.duration;
  // The comparison is false for a NaN length as well. A NaN time passes through the clamp
  // unchanged and is caught on the next line. With a length of 2, a time of 3 poses at 2 and a
  // time of -1 at 0.
  const float t = length >= 0 ? std::clamp(time, 0.0f, length) : 0.0f;
  const auto tracks = assets::sample_decoded_clip(clip, std::isnan(t) ? 0.0f : t);
  // Work on a copy of the rest pose: nodes without a track keep their own local transform, and the
  // caller's skeleton stays fit for the next call.
  VehicleSkeleton posed = skeleton;
  std::vector<bool> sampled(posed.size(), false);
  for (std::size_t k = 0; k < tracks.size() && k < clip.track_names.size(); ++k) {
    // A track goes to the first node of its name only. A track without such a node is ignored, and
    // of two tracks with one name the later overwrites the earlier.
    for (std::size_t i = 0; i < posed.size(); ++i) {
      if (posed[i].name_hash != clip.track_names[k]) continue;
      posed[i].local = node_matrix(tracks[k]);
      sampled[i] = true;
      break;
    }
  }
  std::vector<std::pair<std::uint32_t, assets::Mat4>> out;
  for (std::size_t i = 0; i < posed.size() && i <= 0xFFFF; ++i) {
    // A chain is walked at most node-count steps, so a cyclic table cannot hang the tick.
    bool moved = false;
    // Climb from the node towards the root until a sampled node turns up. A child of a moving
    // hatch therefore counts as moved although it has no track itself.
    std::size_t at = i;
    for (std::size_t steps = 0; steps <= posed.size() && !moved; ++steps) {
      moved = sampled[at];
      const auto& p = posed[at].parent;
      if (!p || *p >= posed.size()) break;
      at = *p;
    }
    // Unmoved nodes are left out, so positions in the result are not node indices; each entry
    // carries its index for that reason.
    if (!moved) continue;
    if (auto m = assets::node_model_transform(posed, static_cast<std::uint16_t>(i))) {
      out.emplace_back(static_cast<std::uint32_t>(i), *m);
    }
  }
  return out;
}

std::vector<std::string> section_clip_names(std::string_view name, std::size_t position) {
  std::vector<std::string> out;
  const std::string_view before = name.substr(0, std::min(position, name.size()));
  // Nine characters are "section" and two digits. "a_section03_b" at position 2 gives "a_" and
  // "_b", hence "a_section01_b" to "a_section06_b". A name that ends sooner gets an empty tail, as
  // substr past the end would throw.
  const std::string_view after = position + 9 <= name.size() ? name.substr(position + 9) : "";
  for (int n = 1; n <= 6; ++n) {
    out.push_back(std::string(before) + "section0" + std::to_string(n) + std::string(after));
  }
  return out;
}

std::optional<float> foot_height_in_clip(const scene::Figure* figure, std::uint32_t clip) {
  const engine::AnimClip* c = figure_clip(figure, clip);
  if (!c) return std::nullopt;
  std::vector<float> heights;
  for (int i = 0; i <= 7; ++i) {
    if (auto low = lowest_bone(*figure, *c, static_cast<float>(i) * c->length / 7)) {
      heights.push_back(low->y);
    }
  }
  if (heights.empty()) return std::nullopt;
  std::sort(heights.begin(), heights.end(), [](float a, float b) { return total_cmp(a, b) < 0; });
  // With eight heights this is the fifth smallest, the upper of the two middle ones. A median
  // keeps a single raised or dropped step from shifting the result.
  return heights[heights.size() / 2];
}

std::vector<float> feet_over_hull(const engine::PhysicsWorld& physics, const scene::Figure& figure,
                                  std::uint32_t clip, const engine::Mat4& vehicle,
                                  std::uint32_t body, float lift) {
  std::vector<float> out;
  const engine::AnimClip* c = figure_clip(&figure, clip);
  if (!c) return out;
  for (int i = 1; i <= 7; ++i) {
    // Both ends of the clip are left out: a clip of 4 s is sampled from 0.5 s to 3.5 s.
    auto low = lowest_bone(figure, *c, static_cast<float>(i) * c->length / 8);
    if (!low) continue;
    // The lift is added before the vehicle's matrix, so it runs along the vehicle's own up axis
    // when the vehicle is tilted.
    low->y += lift;
    const Vec3 at(vehicle * glm::vec4(*low, 1.0f));
    const auto hit = engine::ray_cast_with_owner(physics, at + Vec3(0, kRayAbove, 0),
                                                 Vec3(0, -1, 0), kRayLength);
    // A ray that meets nothing, or something other than this vehicle, adds no value, so the result
    // may hold fewer than seven entries or none.
    if (hit && hit->owner.kind == kVehicleOwner && hit->owner.id == body) {
      out.push_back(kRayAbove - hit->hit.distance);
    }
  }
  return out;
}

}  // namespace kq::alpha::hijack
