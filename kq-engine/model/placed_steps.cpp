/*
 * Appends matrices, ids, words and bytes to collections the caller owns, and makes a few choices
 * among candidates. The functions share no state; the appenders leave what is already in the
 * output alone, so a caller can chain several steps on one collection. The one close link is
 * between the drivable functions: drivable_part_matrices writes a wheel and hub matrix pair per
 * part, and drivable_wheel_matrices indexes that layout. The gait and region choices take the best
 * so far as input, so a search can go on over several calls.
 */
#include "kq-engine/model/placed_steps.hpp"

#include <bit>
#include <cmath>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/world/small_readers.hpp"

namespace kq::engine {
namespace {

// Translation sits in elements 12 to 14, so elements 4 to 7 are the image of the y axis: a
// positive angle turns +y towards +z.
render::Mat4 rotation_x(float a) {
  render::Mat4 m = render::identity_matrix();
  const float c = std::cos(a), s = std::sin(a);
  m[5] = c, m[6] = s, m[9] = -s, m[10] = c;
  return m;
}

// Writes the low byte first whatever the machine's byte order: 0x11223344 becomes 44 33 22 11.
void push_word(std::vector<std::uint8_t>& out, std::uint32_t w) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
}

void insert_class_rows(std::unordered_set<std::uint32_t>& set,
                       std::span<const std::string_view> class_names,
                       const assets::ComponentDb& db) {
  for (std::string_view name : class_names) {
    const assets::Component* c = assets::find_component(db, name);
    // A class that is not found, or whose rows cannot be read, adds nothing and does not stop the
    // classes after it.
    if (!c) continue;
    auto rows = assets::read_component_entries(*c);
    if (!rows) continue;
    for (const auto& r : *rows) set.insert(r.entity);
  }
}

}  // namespace

std::optional<GameInstall> publisher_folder_candidates(
    std::span<const std::string_view> root_variables,
    const std::function<std::optional<std::string>(std::string_view)>& getenv,
    const std::function<std::optional<GameInstall>(const std::filesystem::path&)>& found) {
  for (std::string_view var : root_variables) {
    auto root = getenv(var);
    if (!root) continue;
    // Every candidate under one variable is tried before the next variable is read, so the order
    // of root_variables outranks the folder order.
    for (const auto& candidate : product_folder_path(kPublisherFolders, *root)) {
      if (auto hit = found(candidate)) return hit;
    }
  }
  return std::nullopt;
}

void world_component_rows_step(std::unordered_set<std::uint32_t>& set,
                               std::span<const assets::ComponentRow> first,
                               std::span<const std::string_view> class_names,
                               const assets::ComponentDb& db,
                               std::span<const assets::ComponentRow> last) {
  // Ids already in the set stay, and an id found in several sources is kept once.
  for (const auto& r : first) set.insert(r.entity);
  insert_class_rows(set, class_names, db);
  for (const auto& r : last) set.insert(r.entity);
}

void world_component_table(std::unordered_set<std::uint32_t>& set,
                           const std::unordered_set<std::uint32_t>& first,
                           std::span<const std::string_view> class_names,
                           const assets::ComponentDb& db,
                           const std::unordered_set<std::uint32_t>& last) {
  set.insert(first.begin(), first.end());
  insert_class_rows(set, class_names, db);
  set.insert(last.begin(), last.end());
}

void hex_id_set_from_list(std::string_view items, std::unordered_set<std::uint32_t>& set) {
  for (std::string_view item : split_at(items, ',')) {
    // "0x1f, 1f,,zz" adds the single id 31: the first two items are equal and the last two do not
    // parse.
    if (auto id = parse_hex_u32(trim_ascii_space(item))) set.insert(*id);
  }
}

void drivable_part_matrices(std::span<const DrivableWheelPart> parts,
                            std::span<const std::array<float, 2>> angles,
                            std::vector<render::Mat4>& out) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto& p = parts[i].position;
    // A wheel without an angle entry gets zero steer and spin instead of being skipped, which
    // would shift the indices of the wheels after it.
    const std::array<float, 2> a = i < angles.size() ? angles[i] : std::array<float, 2>{0, 0};
    const float steer = parts[i].steers ? a[0] : 0.0f;
    const render::Mat4 to = render::translation_matrix(p[0], p[1], p[2]);
    const render::Mat4 back = render::translation_matrix(-p[0], -p[1], -p[2]);
    const render::Mat4 steered = render::mul(to, render::rotation_y_matrix(steer));
    // Read from the right: the pivot moves to the origin, the wheel spins, the spun wheel is
    // steered, and the pivot moves back. Spinning first keeps the axle turning with the steering.
    out.push_back(render::mul(render::mul(steered, rotation_x(a[1])), back));
    // The pair order is relied on by drivable_wheel_matrices: wheel i is at 2i and its hub at 2i +
    // 1, if out was empty at the start.
    out.push_back(render::mul(steered, back));
  }
}

void drivable_wheel_matrices(std::span<const DrivableNode> nodes,
                             std::span<const std::uint8_t> spin_bytes,
                             std::span<const render::Mat4> wheel_matrices,
                             std::span<const std::uint8_t> turret_nodes,
                             std::span<const std::uint8_t> gun_nodes, const render::Mat4& turret,
                             const render::Mat4& gun, std::vector<render::Mat4>& out) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    render::Mat4 m = nodes[i].local;
    if (nodes[i].wheel) {
      const std::size_t w = *nodes[i].wheel;
      const bool hub = i < spin_bytes.size() && spin_bytes[i] == 0;
      // Wheel 3 picks matrix 7 for a hub node and 6 otherwise. A node past the end of spin_bytes
      // counts as the wheel, and an index past the matrices leaves the local matrix as it is.
      const std::size_t at = 2 * w + (hub ? 1 : 0);
      if (at < wheel_matrices.size()) m = render::mul(wheel_matrices[at], m);
    }
    // A node marked in both lists ends as gun x turret x m, so these two steps cannot be swapped.
    if (i < turret_nodes.size() && turret_nodes[i] != 0) m = render::mul(turret, m);
    if (i < gun_nodes.size() && gun_nodes[i] != 0) m = render::mul(gun, m);
    out.push_back(m);
  }
}

void posed_node_step(std::span<const render::Mat4> node_matrices,
                     std::span<const std::optional<std::uint32_t>> node_parts,
                     std::span<const render::Mat4> part_world, std::span<const render::Mat4> poses,
                     const render::Mat4& a, std::vector<render::Mat4>& out) {
  // Nodes beyond the shorter of the two lists get no output; below that, one matrix is pushed per
  // node so that positions match.
  const std::size_t n = std::min(node_matrices.size(), node_parts.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& g = node_parts[i];
    if (g && *g < part_world.size() && *g < poses.size()) {
      out.push_back(render::mul(render::mul(render::mul(a, part_world[*g]), poses[*g]),
                                node_matrices[i]));
    } else {
      out.push_back(node_matrices[i]);
    }
  }
}

GaitChoice gait_clip_candidates(std::span<const GaitClipMeasures> clips,
                                std::span<const std::array<float, 4>> reference, float limit,
                                GaitChoice best) {
  std::optional<GaitChoice> found;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const auto& m = clips[i].measures;
    // The limit on m[1] tightens as m[0] grows: with m[0] = 2, m[1] must be below 0.0005. A NaN in
    // any measure fails its comparison and rejects the clip.
    const bool qualifies = m[0] >= 1.0f && m[0] * m[1] < 0.001f && m[2] > 0.85f && m[2] < 1.3f &&
                           limit > m[3];
    if (!qualifies) continue;
    float score = 0.0f;
    const std::size_t frames = std::min(clips[i].rotations.size(), reference.size());
    for (std::size_t f = 0; f < frames; ++f) {
      const auto& q = clips[i].rotations[f];
      const auto& r = reference[f];
      // A quaternion and its negation are the same rotation, hence the absolute value. For unit
      // quaternions, dots of -1 and 0.9 over two frames add 0 and 0.1. The sum is not divided by
      // the frame count, so a clip with fewer frames than the reference adds fewer terms, and one
      // with none scores 0.
      score += 1.0f - std::fabs(q[0] * r[0] + q[1] * r[1] + q[2] * r[2] + q[3] * r[3]);
    }
    if (!found || total_cmp(score, found->score) < 0) {
      found = GaitChoice{static_cast<std::uint32_t>(i), score};
    }
  }
  // Both comparisons are strict: equal scores keep the earlier clip, and the incoming best
  // survives a tie.
  if (found && total_cmp(found->score, best.score) < 0) return *found;
  return best;
}

std::optional<std::size_t> region_at_point_step(std::span<const PriorityRegion> regions, float x,
                                                float z, std::optional<std::size_t> best) {
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const auto& r = regions[i];
    if (r.polygon.empty() || !outline_contains(r.polygon, x, z)) continue;
    // An incoming best outside the list is replaced by the first region that holds the point. A
    // valid one is not tested against the point; it competes by priority alone.
    if (!best || *best >= regions.size()) {
      best = i;
      continue;
    }
    const auto& b = regions[*best];
    // At equal priority, secondary 3 beats secondary 5; when both are equal the current best
    // stays.
    if (r.priority > b.priority || (r.priority == b.priority && r.secondary < b.secondary)) best = i;
  }
  return best;
}

std::uint32_t count_by_name_hash(std::span<const WeaponSoundEntry> map, std::string_view name) {
  const std::uint32_t h = assets::hash_name(name);
  std::uint32_t n = 0;
  // The hash is compared with the event field, not the key, so several entries can match.
  for (const auto& e : map) n += e.event == h ? 1 : 0;
  return n;
}

void open_world_texture_step(std::span<const std::uint32_t> leading,
                             std::span<const std::array<std::uint32_t, 2>> pairs,
                             std::uint32_t shared, std::span<const std::uint32_t> trailing,
                             std::vector<std::uint8_t>& buffer) {
  for (auto w : leading) push_word(buffer, w);
  for (const auto& [a, b] : pairs) {
    // Eight words of four bytes make the 32-byte record. The zeros are written 0u because the
    // braced list needs a single element type.
    for (auto w : {a, shared, b, 0u, std::bit_cast<std::uint32_t>(1.0f), 0u, 0u, 0u}) {
      push_word(buffer, w);
    }
  }
  for (auto w : trailing) push_word(buffer, w);
}

void scatter_instance_step(std::span<const std::uint32_t> leading,
                           std::span<const std::array<std::uint16_t, 3>> triangles,
                           std::span<const std::uint32_t> trailing, std::vector<std::uint32_t>& out) {
  out.insert(out.end(), leading.begin(), leading.end());
  // Each 16-bit index is widened to its own 32-bit word without rebasing, so n triangles add 3n
  // words.
  for (const auto& t : triangles) out.insert(out.end(), t.begin(), t.end());
  out.insert(out.end(), trailing.begin(), trailing.end());
}

}  // namespace kq::engine
