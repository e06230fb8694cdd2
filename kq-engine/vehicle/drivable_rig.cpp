/*
 * Turns a vehicle model into a rig of wheels, turret, gun, boxes and rest matrices, then poses
 * that rig for given steering, spin, yaw and pitch. Building runs in a fixed order, because later
 * steps read the node flags and matrices that earlier ones set. Posing starts from the rest
 * matrices and gives one matrix per node; wheel drops and rotor spin are then multiplied onto that
 * same list. All per-node lists share the model's node order, and wheel links join a node to its
 * wheel by index.
 */
#include "kq-engine/vehicle/drivable_rig.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kq-assets/model/model_queries.hpp"
#include "kq-core/numeric.hpp"

namespace kq::engine {

namespace {

constexpr float kBig = std::numeric_limits<float>::max();

Vec3 vec(const assets::Vec3& v) { return Vec3(v[0], v[1], v[2]); }
Vec3 translation_of(const Mat4& m) { return Vec3(m[3]); }
Vec3 apply_point(const Mat4& m, const Vec3& p) { return Vec3(m * glm::vec4(p, 1.0f)); }

// A box that never grew still passes, because its corners are finite; smallest_extent is what
// rejects it.
bool finite_box(const RigBox& b) { return all_finite(b.min) && all_finite(b.max); }
float smallest_extent(const RigBox& b) {
  const Vec3 e = b.max - b.min;
  return std::min({e.x, e.y, e.z});
}

void grow(RigBox& box, const SegmentBox& s) {
  box.min = glm::min(box.min, s.min);
  box.max = glm::max(box.max, s.max);
}

// The corners are inverted so that the first grow sets both. Left untouched, max - min overflows
// to negative infinity, which fails every minimum size test below.
RigBox empty_box() { return {Vec3(kBig), Vec3(-kBig)}; }

struct KindConstants {
  float mass;
  float pitch_min, pitch_max;
};

// Kinds match exactly. Pitch limits are in radians, about -10 to 45 degrees, or -8 to 20 for a
// tank; any other name, boats and helicopters included, gets the last row.
KindConstants kind_constants(std::string_view kind) {
  constexpr float lo = -0.17453292f, hi = 0.7853982f;
  if (kind == "car") return {1400, lo, hi};
  if (kind == "van" || kind == "truck") return {3500, lo, hi};
  if (kind == "bus" || kind == "semi") return {9000, lo, hi};
  if (kind == "apc") return {12000, lo, hi};
  if (kind == "tank") return {40000, -0.13962634f, 0.34906584f};
  return {2000, lo, hi};
}

// Two wheels are accepted only when both lie near the centre line, as on a motorcycle; otherwise
// there must be four to ten. Zero, one or three wheels fail, and so does a radius that is not a
// number, since both comparisons are then false.
bool plausible_candidates(std::span<const WheelCandidate> c) {
  const std::size_t n = c.size();
  const bool count_ok = (n == 2 && std::all_of(c.begin(), c.end(),
                                               [](const WheelCandidate& w) {
                                                 return std::fabs(w.centre.x) < 0.15f;
                                               })) ||
                        (n >= 4 && n <= 10);
  return count_ok && std::all_of(c.begin(), c.end(), [](const WheelCandidate& w) {
           return w.radius >= 0.15f && w.radius <= 1.3f;
         });
}

// Gun pitch about +x through the pivot: a positive angle turns +z toward +y.
Mat4 gun_pitch_matrix(const Vec3& pivot, float pitch) {
  // The sign is flipped because rig_rotate_x carries +z to (0, -sin, cos), which is downward for a
  // positive angle.
  return rig_translate(pivot) * rig_rotate_x(-pitch) * rig_translate(-pivot);
}

// The links list needs at least as many entries as there are nodes. A later call overwrites
// earlier links, so where the subtrees of two wheels overlap, the wheel linked last owns the
// shared nodes.
void link_subtree(std::span<const assets::ModelNode> nodes, std::span<const std::uint16_t> roots,
                  std::uint32_t index, std::vector<WheelLink>& links) {
  for (std::uint32_t n = 0; n < nodes.size(); ++n) {
    for (auto root : roots) {
      if (node_is_under(nodes, n, root)) {
        links[n] = {1, index};
        break;
      }
    }
  }
}

}  // namespace

Mat4 rig_translate(const Vec3& v) {
  Mat4 m(1.0f);
  m[3] = glm::vec4(v, 1.0f);
  return m;
}

// A positive angle turns +z toward +x. Columns are filled directly, as glm stores matrices by
// column.
Mat4 rig_rotate_y(float angle) {
  const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  Mat4 m(1.0f);
  m[0] = glm::vec4(c, 0, -s, 0);
  m[2] = glm::vec4(s, 0, c, 0);
  return m;
}

Mat4 rig_rotate_x(float angle) {
  const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  Mat4 m(1.0f);
  m[1] = glm::vec4(0, c, s, 0);
  m[2] = glm::vec4(0, -s, c, 0);
  return m;
}

std::vector<WheelCandidate> ModelRigGeometry::wheel_candidates() const {
  std::vector<WheelCandidate> out;
  for (const auto& g : assets::model_part_points(model_)) {
    out.push_back({g.nodes, Vec3(g.centre_x, g.hub_y, g.hub_z), g.radius, g.width});
  }
  return out;
}

std::vector<SegmentBox> ModelRigGeometry::segment_boxes() const {
  std::vector<SegmentBox> out;
  for (const auto& b : assets::lod_world_positions(model_))
    out.push_back({vec(b.min), vec(b.max), b.node});
  return out;
}

// Only y and z of the point are used, so parts are measured around a line through it parallel to
// the x axis, which is the wheel's axle.
std::vector<NodeMeasure> ModelRigGeometry::node_measurements(const Vec3& point) const {
  std::vector<NodeMeasure> out;
  for (const auto& r : assets::measure_node_parts(model_, point.y, point.z)) {
    out.push_back({r.radius, r.centre_distance, r.node});
  }
  return out;
}

// Yields 1 for a node that turns with its wheel and 0 for one that only steers, such as a part
// reaching beyond the tyre or sitting off the axle. For a radius of 0.5 the reach may be up to
// 0.57 and the offset up to 0.07. Nodes without a link or a measurement get 1. The measurements
// and radii must be in the wheel order that the links use.
std::vector<std::uint8_t> drivable_part_list(std::span<const WheelLink> links,
                                             std::span<const std::vector<NodeMeasure>> measured,
                                             std::span<const float> radii) {
  std::vector<std::uint8_t> out;
  out.reserve(links.size());
  for (std::size_t n = 0; n < links.size(); ++n) {
    const WheelLink& link = links[n];
    if (!link.linked || link.wheel >= measured.size() || link.wheel >= radii.size()) {
      out.push_back(1);
      continue;
    }
    const auto& list = measured[link.wheel];
    const auto m =
        std::find_if(list.begin(), list.end(), [&](const NodeMeasure& e) { return e.node == n; });
    if (m == list.end()) {
      out.push_back(1);
      continue;
    }
    const float r = radii[link.wheel];
    out.push_back(m->reach <= r * 1.08f + 0.03f && m->centre_offset <= r * 0.1f + 0.02f ? 1 : 0);
  }
  return out;
}

// Without an ancestor the list is all zeros but still has one entry per node, so callers can index
// it either way.
std::vector<std::uint8_t> drivable_seat_list(std::span<const assets::ModelNode> nodes,
                                             std::optional<std::uint32_t> ancestor) {
  std::vector<std::uint8_t> out(nodes.size(), 0);
  if (!ancestor) return out;
  for (std::uint32_t n = 0; n < nodes.size(); ++n)
    out[n] = node_is_under(nodes, n, *ancestor) ? 1 : 0;
  return out;
}

// Ids at or above count are dropped, and repeated ids have no further effect.
std::vector<std::uint8_t> drivable_part_step(std::uint32_t count,
                                             std::span<const std::uint16_t> ids) {
  std::vector<std::uint8_t> out(count, 0);
  for (std::uint32_t i = 0; i < count; ++i) {
    out[i] = std::find(ids.begin(), ids.end(), i) != ids.end() ? 1 : 0;
  }
  return out;
}

std::vector<std::pair<Mat4, Mat4>> drivable_node_matrices(std::span<const TrackWheel> wheels,
                                                          float distance) {
  std::vector<std::pair<Mat4, Mat4>> out;
  out.reserve(wheels.size());
  for (const auto& w : wheels) {
    const float t = distance / w.radius;
    out.emplace_back(rig_translate(w.centre) * rig_rotate_x(t) * rig_translate(-w.centre),
                     Mat4(1.0f));
  }
  return out;
}

std::optional<DrivableRig> build_drivable(std::string_view drivable_kind,
                                          std::string_view template_name, std::uint32_t model_key,
                                          const assets::Model& model) {
  return build_drivable(drivable_kind, template_name, model_key, model, ModelRigGeometry(model));
}

// Gives nothing when the model's box is not finite or is flat along an axis, or when a vehicle
// that needs wheels has no plausible set. Every other gap, such as no turret, gun or muzzle,
// leaves the matching fields at their defaults or uses a fallback.
std::optional<DrivableRig> build_drivable(std::string_view drivable_kind,
                                          std::string_view template_name, std::uint32_t model_key,
                                          const assets::Model& model, const RigGeometry& geometry) {
  const std::span<const assets::ModelNode> nodes = model.nodes;
  // Node indices are passed on as 16-bit values, so nodes past 65536 are ignored. Every per-node
  // list below has exactly this many entries.
  const std::uint32_t count =
      static_cast<std::uint32_t>(std::min<std::size_t>(nodes.size(), 0x10000));

  // 1. Bounds.
  const RigBox bounds{vec(model.info.box_min), vec(model.info.box_max)};
  if (!finite_box(bounds)) return std::nullopt;
  for (int k = 0; k < 3; ++k) {
    if (!(bounds.max[k] > bounds.min[k])) return std::nullopt;
  }

  // 2-3. Wheel candidates and the kind.
  const auto candidates = geometry.wheel_candidates();
  const bool plausible = plausible_candidates(candidates);
  const bool wheelless = drivable_kind == "boat" || drivable_kind == "helicopter";
  // A tank is tracked whatever its candidates look like, while an apc is tracked only if they do
  // not form a plausible set of wheels.
  const bool tracked = drivable_kind == "tank" || (drivable_kind == "apc" && !plausible);

  DrivableRig rig;
  rig.tracked = tracked;
  rig.wheel_links.assign(count, WheelLink{});

  // 5. Wheels by kind.
  if (!wheelless && !tracked) {
    if (!plausible) return std::nullopt;
    float zmin = kBig, zmax = -kBig;
    for (const auto& c : candidates) {
      zmin = std::min(zmin, c.centre.z);
      zmax = std::max(zmax, c.centre.z);
    }
    // With fewer than five wheels, those within 0.3 of the foremost steer: axles at z 1.5 and -1.5
    // give a threshold of 1.2, so only the front one does. With more, the front half steers: axles
    // at 2, 0 and -2 give 0, so the first two do.
    const float threshold = candidates.size() < 5 ? zmax - 0.3f : (zmin + zmax) / 2;
    for (std::uint32_t i = 0; i < candidates.size(); ++i) {
      const auto& c = candidates[i];
      link_subtree(nodes.first(count), c.nodes, i, rig.wheel_links);
      rig.wheels.push_back(
          {c.centre, c.radius, c.width, std::uint8_t(c.centre.z >= threshold ? 1 : 0)});
    }
  } else if (tracked) {
    for (const auto& c : candidates) {
      if (!(c.radius >= 0.1f && c.radius <= 1.3f)) continue;
      // The index is the list's size before the push, so skipped candidates leave no gap between
      // links and track wheels.
      link_subtree(nodes.first(count), c.nodes, static_cast<std::uint32_t>(rig.track_wheels.size()),
                   rig.wheel_links);
      rig.track_wheels.push_back({c.centre, c.radius});
    }
  }

  // 6-7. Which wheel nodes spin and which only steer.
  {
    // This has to run before step 15 replaces the wheels of a tracked rig, and it measures the
    // same list that the links index.
    std::vector<std::vector<NodeMeasure>> measured;
    std::vector<float> radii;
    if (tracked) {
      for (const auto& w : rig.track_wheels) {
        measured.push_back(geometry.node_measurements(w.centre));
        radii.push_back(w.radius);
      }
    } else {
      for (const auto& w : rig.wheels) {
        measured.push_back(geometry.node_measurements(w.centre));
        radii.push_back(w.radius);
      }
    }
    rig.wheel_spin_nodes = drivable_part_list(rig.wheel_links, measured, radii);
  }

  // 8. Rest matrices and the turret.
  rig.rest_matrices.reserve(count);
  std::vector<std::uint8_t> composes(count, 0);
  std::optional<std::uint32_t> turret_node;
  // A node whose transform cannot be composed gets the identity as a placeholder. The composes
  // flag remembers this, so that the turret fallback and the muzzle search do not take the model
  // origin for a real position. The first node with the turret hash is the turret.
  for (std::uint32_t n = 0; n < count; ++n) {
    const auto t = assets::node_model_transform(nodes, static_cast<std::uint16_t>(n));
    composes[n] = t ? 1 : 0;
    rig.rest_matrices.push_back(t ? mat4_from_rows(*t) : Mat4(1.0f));
    if (!turret_node && nodes[n].name_hash == kTurretNodeHash) turret_node = n;
  }
  rig.turret_nodes = drivable_seat_list(nodes.first(count), turret_node);
  // Without a turret no segments are fetched, so the hull stays the full model box and the turret
  // box and muzzle stay unset.
  const std::vector<SegmentBox> segments =
      turret_node ? geometry.segment_boxes() : std::vector<SegmentBox>{};
  const auto is_turret = [&](std::uint32_t n) { return n < count && rig.turret_nodes[n] == 1; };

  // 9. The turret's yaw pivot.
  for (std::uint32_t n = 0; n < count; ++n) {
    if (nodes[n].name_hash == kTurretYawBoneHash && is_turret(n)) {
      rig.turret_pivot = translation_of(rig.rest_matrices[n]);
      break;
    }
  }
  // Without a yaw bone, the turret node's own origin is checked against its segment with the
  // largest footprint in x and z. If the origin lies outside that footprint, turning about it
  // would swing the turret sideways, so the footprint's centre is used at the origin's height. If
  // it lies inside, the pivot stays empty and turret_yaw_matrix chooses one from the rest
  // matrices.
  if (!rig.turret_pivot && turret_node && composes[*turret_node]) {
    const SegmentBox* widest = nullptr;
    float widest_area = 0;
    for (const auto& s : segments) {
      if (!is_turret(s.node)) continue;
      const float area = (s.max.x - s.min.x) * (s.max.z - s.min.z);
      if (!widest || total_cmp(area, widest_area) >= 0) {
        widest = &s;
        widest_area = area;
      }
    }
    if (widest) {
      const Vec3 o = translation_of(rig.rest_matrices[*turret_node]);
      const bool inside = o.x >= widest->min.x && o.x <= widest->max.x && o.z >= widest->min.z &&
                          o.z <= widest->max.z;
      if (!inside) {
        rig.turret_pivot =
            Vec3((widest->min.x + widest->max.x) / 2, o.y, (widest->min.z + widest->max.z) / 2);
      }
    }
  }

  // 10. Nodes hidden in switch state 0.
  std::vector<std::uint8_t> hidden(count, 0);
  // A model without switches hides nothing, and nodes past the end of the returned list count as
  // shown.
  if (model.switches) {
    const auto v = assets::node_visibility(*model.switches, nodes, 0);
    for (std::uint32_t n = 0; n < count && n < v.size(); ++n) hidden[n] = v[n];
  }
  const auto shown = [&](std::uint32_t n) { return n < count && hidden[n] == 0; };

  // 11. The muzzle: the foremost shown barrel tip of the turret.
  std::optional<std::uint32_t> muzzle_node;
  for (std::uint32_t n = 0; n < count; ++n) {
    if (nodes[n].name_hash != kBarrelTipHash || !is_turret(n) || !shown(n) || !composes[n])
      continue;
    // When two tips are equally far forward, the later node wins.
    if (!muzzle_node ||
        total_cmp(rig.rest_matrices[n][3].z, rig.rest_matrices[*muzzle_node][3].z) >= 0) {
      muzzle_node = n;
    }
  }
  if (muzzle_node) rig.muzzle = translation_of(rig.rest_matrices[*muzzle_node]);

  // 12. The gun.
  std::optional<std::uint32_t> gun_node;
  for (std::uint32_t n = 0; n < count; ++n) {
    if (nodes[n].name_hash == kPitchBarrelHash && is_turret(n) && shown(n)) {
      gun_node = n;
      break;
    }
  }
  rig.gun_nodes = drivable_seat_list(nodes.first(count), gun_node);
  if (gun_node) rig.gun_pivot = translation_of(rig.rest_matrices[*gun_node]);
  const auto is_gun = [&](std::uint32_t n) { return n < count && rig.gun_nodes[n] == 1; };
  // Recorded so that turret_gun_matrix pitches the muzzle only when it moves with the gun.
  rig.muzzle_on_gun = muzzle_node && is_gun(*muzzle_node);

  // 13. The hull.
  rig.hull_box = bounds;
  // The hull is what remains without turret and hidden pieces. If nothing remains, or the result
  // is 0.3 or less along some axis, the model's own box is kept.
  if (!segments.empty()) {
    RigBox hull = empty_box();
    for (const auto& s : segments) {
      if (!is_turret(s.node) && shown(s.node)) grow(hull, s);
    }
    if (finite_box(hull) && smallest_extent(hull) > 0.3f) rig.hull_box = hull;
  }

  // 14. The turret's own box, without the gun and without thin pieces.
  {
    RigBox box = empty_box();
    for (const auto& s : segments) {
      if (!is_turret(s.node) || !shown(s.node) || is_gun(s.node)) continue;
      // A piece must be narrow in both x and z to be skipped, so a tall mast 0.1 by 0.1 is left
      // out while a long flat plate still counts.
      if (s.max.x - s.min.x < 0.2f && s.max.z - s.min.z < 0.2f) continue;
      grow(box, s);
    }
    if (smallest_extent(box) > 0.2f) rig.turret_box = box;
  }

  // 15. A tracked vehicle drives on four contact wheels.
  if (tracked) {
    float x0 = kBig, x1 = -kBig, z0 = kBig, z1 = -kBig;
    for (const auto& w : rig.track_wheels) {
      x0 = std::min(x0, w.centre.x);
      x1 = std::max(x1, w.centre.x);
      z0 = std::min(z0, w.centre.z);
      z1 = std::max(z1, w.centre.z);
    }
    // Too few track wheels, or wheels too close together, cannot describe the contact area, so it
    // is taken from the hull: 80% of its width and 70% of its length about the centre. A hull 3
    // wide and 6 long, centred at zero, gives x of -1.2 and 1.2 and z of -2.1 and 2.1.
    if (rig.track_wheels.size() < 4 || x1 - x0 < 1.0f || z1 - z0 < 1.0f) {
      const RigBox& h = rig.hull_box;
      const float cx = (h.min.x + h.max.x) / 2, cz = (h.min.z + h.max.z) / 2;
      const float ex = h.max.x - h.min.x, ez = h.max.z - h.min.z;
      x0 = cx - 0.4f * ex;
      x1 = cx + 0.4f * ex;
      z0 = cz - 0.35f * ez;
      z1 = cz + 0.35f * ez;
    }
    // The height equals the contact wheels' radius, so they just touch the bottom of the hull box.
    const float y = rig.hull_box.min.y + 0.45f;
    const std::uint8_t rear_steered = z0 == z1 ? 1 : 0;
    // These wheels are for driving only. The links and spin flags of a tracked rig still index
    // track_wheels, which is why posing reads that list instead.
    rig.wheels = {{Vec3(x0, y, z1), 0.45f, 0.5f, 1},
                  {Vec3(x1, y, z1), 0.45f, 0.5f, 1},
                  {Vec3(x0, y, z0), 0.45f, 0.5f, rear_steered},
                  {Vec3(x1, y, z0), 0.45f, 0.5f, rear_steered}};
  }

  // 16. Without a barrel tip, the front face of the turret's foremost segment.
  if (!muzzle_node) {
    // The muzzle becomes the middle of the front face: a box with x from -0.1 to 0.1, y from 2 to
    // 2.2 and its front at z 4 gives (0, 2.1, 4). Equal fronts go to the later segment.
    const SegmentBox* front = nullptr;
    for (const auto& s : segments) {
      if (!is_turret(s.node)) continue;
      if (!front || total_cmp(s.max.z, front->max.z) >= 0) front = &s;
    }
    if (front)
      rig.muzzle =
          Vec3((front->min.x + front->max.x) / 2, (front->min.y + front->max.y) / 2, front->max.z);
  }

  // 17. Kind constants.
  const KindConstants k = kind_constants(drivable_kind);
  rig.mass = k.mass;
  rig.pitch_limits = {k.pitch_min, k.pitch_max};

  // 18. Copies, hard-points and the damage source.
  rig.drivable_kind = std::string(drivable_kind);
  rig.template_name = std::string(template_name);
  rig.node_hashes.reserve(count);
  for (std::uint32_t n = 0; n < count; ++n) rig.node_hashes.push_back(nodes[n].name_hash);
  if (auto p = assets::node_position_by_hash(model, kSeatFrontRightHash))
    rig.seat_fr_point = vec(*p);
  if (auto p = assets::node_position_by_hash(model, kPointBHash)) rig.point_b = vec(*p);
  // Held through a shared pointer to const, so copies of the rig share one damage source that none
  // of them can alter.
  if (auto src = build_damage_source(model))
    rig.damage_source = std::make_shared<const DamageSource>(std::move(*src));
  rig.model_key = model_key;
  rig.model_bounds = bounds;

  // 19. A helicopter's main and tail rotors.
  if (drivable_kind == "helicopter") {
    // Each group's node ids become one flag per node, the form in which spin_groups walks them
    // alongside the matrices.
    for (const auto& g : assets::vehicle_node_transforms(model)) {
      rig.spin_groups.push_back({drivable_part_step(count, g.nodes), vec(g.position), vec(g.axis)});
    }
  }
  return rig;
}

// The template block is passed as a plain pointer, null when the rig has none, so the block must
// outlive the view.
VehicleRigView vehicle_rig_view(const DrivableRig& rig) {
  VehicleRigView v;
  v.drivable_kind = rig.drivable_kind;
  v.hull_box = rig.hull_box;
  v.wheels = rig.wheels;
  v.mass = rig.mass;
  v.tracked = rig.tracked;
  v.turret_box = rig.turret_box;
  v.template_block = rig.template_block ? &*rig.template_block : nullptr;
  return v;
}

// Without a stored pivot, the rest position of the first turret node in node order is used. A rig
// without a turret gets the identity, so callers can multiply by the result unconditionally.
Mat4 turret_yaw_matrix(const DrivableRig& rig, float yaw) {
  std::optional<Vec3> pivot = rig.turret_pivot;
  if (!pivot) {
    for (std::size_t n = 0; n < rig.turret_nodes.size() && n < rig.rest_matrices.size(); ++n) {
      if (rig.turret_nodes[n]) {
        pivot = translation_of(rig.rest_matrices[n]);
        break;
      }
    }
  }
  if (!pivot) return Mat4(1.0f);
  return rig_translate(*pivot) * rig_rotate_y(yaw) * rig_translate(-*pivot);
}

// Gives the muzzle position and the firing direction in the model's space, or nothing without a
// muzzle. The gun's pitch applies first and the turret's yaw second, matching pose_rig_nodes, so
// the shot lines up with the drawn barrel. With no yaw and a pitch of 90 degrees on a pitching
// muzzle, the direction is (0, 1, 0).
std::optional<std::pair<Vec3, Vec3>> turret_gun_matrix(const DrivableRig& rig, float yaw,
                                                       float pitch) {
  if (!rig.muzzle) return std::nullopt;
  Mat4 m = turret_yaw_matrix(rig, yaw);
  if (rig.muzzle_on_gun && rig.gun_pivot) m = m * gun_pitch_matrix(*rig.gun_pivot, pitch);
  const Vec3 position = apply_point(m, *rig.muzzle);
  // The fourth component of 0 keeps the pivots' translations out of the direction.
  Vec3 dir = normalize_or_zero(Vec3(m * glm::vec4(0, 0, 1, 0)));
  if (dir == Vec3(0)) dir = Vec3(0, 0, 1);
  return std::pair{position, dir};
}

// Each pair in wheel_values holds the steering angle, then the spin angle, in radians. Wheels
// without a pair keep their rest pose. A tracked rig ignores these values and turns each track
// wheel by the same track_spin, whatever its radius.
std::vector<Mat4> pose_rig_nodes(const DrivableRig& rig,
                                 std::span<const std::pair<float, float>> wheel_values,
                                 float track_spin, float turret_yaw, float gun_pitch) {
  // 1. Per wheel, the spinning and the steering matrix.
  std::vector<std::pair<Mat4, Mat4>> pairs;
  if (rig.tracked) {
    for (const auto& w : rig.track_wheels) {
      pairs.emplace_back(
          rig_translate(w.centre) * rig_rotate_x(track_spin) * rig_translate(-w.centre),
          Mat4(1.0f));
    }
  } else {
    const std::size_t n = std::min(rig.wheels.size(), wheel_values.size());
    for (std::size_t i = 0; i < n; ++i) {
      const RigWheel& w = rig.wheels[i];
      const float steer = w.steered ? wheel_values[i].first : 0.0f;
      const Mat4 steering =
          rig_translate(w.centre) * rig_rotate_y(steer) * rig_translate(-w.centre);
      // Spin acts before steering, so the axle turns with the steered wheel; in the other order
      // the wheel would spin about an axle that no longer fits it.
      const Mat4 spinning = rig_translate(w.centre) * rig_rotate_y(steer) *
                            rig_rotate_x(wheel_values[i].second) * rig_translate(-w.centre);
      pairs.emplace_back(spinning, steering);
    }
  }
  // 2-3. Wheel, then gun, then turret.
  const Mat4 t = turret_yaw_matrix(rig, turret_yaw);
  const Mat4 g = rig.gun_pivot ? gun_pitch_matrix(*rig.gun_pivot, gun_pitch) : Mat4(1.0f);
  std::vector<Mat4> out;
  out.reserve(rig.rest_matrices.size());
  for (std::size_t n = 0; n < rig.rest_matrices.size(); ++n) {
    Mat4 w = rig.rest_matrices[n];
    if (n < rig.wheel_links.size() && rig.wheel_links[n].linked &&
        rig.wheel_links[n].wheel < pairs.size()) {
      const auto& [spinning, steering] = pairs[rig.wheel_links[n].wheel];
      const bool spins = n >= rig.wheel_spin_nodes.size() || rig.wheel_spin_nodes[n] == 1;
      w = (spins ? spinning : steering) * w;
    }
    // The pivots are rest positions, so the gun must pitch before the yaw carries it round.
    // Swapped, it would pitch about a point the turned turret has already left.
    if (n < rig.gun_nodes.size() && rig.gun_nodes[n] == 1) w = g * w;
    if (n < rig.turret_nodes.size() && rig.turret_nodes[n] == 1) w = t * w;
    out.push_back(w);
  }
  return out;
}

// Runs after posing. Multiplying on the left moves the node straight along the model's y axis
// whatever its spin or steering, and a positive value moves it up. Repeated calls on the same list
// add up. Tracked rigs are skipped because their links count track wheels, not the wheels that
// drops are given for.
void apply_wheel_drops(const DrivableRig& rig, std::vector<Mat4>& matrices,
                       std::span<const float> drops) {
  if (rig.tracked) return;
  for (std::size_t n = 0; n < rig.wheel_links.size() && n < matrices.size(); ++n) {
    const WheelLink& l = rig.wheel_links[n];
    if (l.linked && l.wheel < drops.size())
      matrices[n] = rig_translate(Vec3(0, drops[l.wheel], 0)) * matrices[n];
  }
}

namespace {

// Turns flagged nodes about an axis through the group's pivot, on top of the pose already in the
// list. The axis must have unit length, or the matrix would also scale. With the axis along +y and
// 90 degrees, +z goes to +x, the same sense as rig_rotate_y. A node in two groups gets both turns,
// in group order.
void spin_groups(std::span<const SpinGroup> groups, std::vector<Mat4>& matrices, float angle) {
  const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  for (const auto& g : groups) {
    const Vec3 a = g.axis;
    // cos I + (1 - cos) a a^T + sin [a]x, column by column.
    Mat4 r(1.0f);
    for (int col = 0; col < 3; ++col) {
      for (int row = 0; row < 3; ++row)
        r[col][row] = (row == col ? c : 0.0f) + (1 - c) * a[row] * a[col];
    }
    r[1][0] += -s * a.z;
    r[2][0] += s * a.y;
    r[0][1] += s * a.z;
    r[2][1] += -s * a.x;
    r[0][2] += -s * a.y;
    r[1][2] += s * a.x;
    const Mat4 m = rig_translate(g.pivot) * r * rig_translate(-g.pivot);
    for (std::size_t n = 0; n < g.members.size() && n < matrices.size(); ++n) {
      if (g.members[n]) matrices[n] = m * matrices[n];
    }
  }
}

}  // namespace

// The angle adds to what the matrices already hold, so pass a freshly posed list and the full
// angle rather than a step.
void spin_rig_nodes(const DrivableRig& rig, std::vector<Mat4>& matrices, float angle) {
  spin_groups(rig.spin_groups, matrices, angle);
}

void spin_rig_second_nodes(const DrivableRig& rig, std::vector<Mat4>& matrices, float angle) {
  spin_groups(rig.second_spin_groups, matrices, angle);
}

// Finds how far the rig reaches below the model origin, from the box bottom or the lowest wheel. A
// box bottom at -0.3 and a wheel of radius 0.5 centred at height 0 give 0.5. The result is
// negative when everything lies above the origin.
float rig_max_extent(const DrivableRig& rig) {
  float depth = -rig.model_bounds.min.y;
  for (const auto& w : rig.wheels) {
    const float d = w.radius - w.centre.y;
    if (total_cmp(d, depth) > 0) depth = d;
  }
  return depth;
}

}  // namespace kq::engine
