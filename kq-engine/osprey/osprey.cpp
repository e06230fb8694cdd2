#include "kq-engine/osprey/osprey.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/fatal.hpp"

namespace kq::engine {

namespace {

bool is_nacelle_part(std::string_view n) {
  return n == "Nacelle_pivot_axis" || n == "Tiltrotor_nacelle" || n == "Engine_exhaust";
}
bool is_proprotor_part(std::string_view n) { return n == "Propeller_hub" || n == "Hub_cap" || n == "Rotor_blade"; }

std::vector<OspreyPolygon> authored_polygons(std::size_t part) {
  return sum_osprey_part_sizes(osprey_parts[part].first_polygon, osprey_parts[part].end_polygon);
}

RigBox authored_box(std::string_view name, bool negative) {
  return osprey_points_box(osprey_part_shape(osprey_part_build(name), negative));
}

Vec3 centre(const RigBox& b) { return (b.min + b.max) / 2.0f; }

// The quarter turn about +x through the pivot that takes forward flight to hover: the
// forward-facing disc axis +z becomes +y.
Mat4 hover_turn(const Vec3& pivot) {
  Mat4 r(1.0f);
  r[1] = glm::vec4(0, 0, -1, 0);
  r[2] = glm::vec4(0, 1, 0, 0);
  return rig_translate(pivot) * r * rig_translate(-pivot);
}

// 0 for the side whose mean model x (before recentring) is below 0.
std::size_t part_side(std::size_t part) {
  const auto pts = osprey_model_mesh(authored_polygons(part));
  float sum = 0;
  for (const auto& p : pts) sum += p.x;
  return sum / static_cast<float>(pts.size()) < 0 ? 0 : 1;
}

// A part's polygons hover-turned (nacelle and proprotor parts) and recentred.
std::vector<OspreyPolygon> rest_polygons(const std::array<Vec3, 2>& pivots, const Vec3& recentre, std::size_t part) {
  const auto name = osprey_parts[part].name;
  Mat4 m = rig_translate(recentre);
  if (is_nacelle_part(name) || is_proprotor_part(name)) m = m * hover_turn(pivots[part_side(part)]);
  return osprey_model_parts_step(authored_polygons(part), m);
}

OspreyData derive() {
  // Derivation rules, all from the authored parts (model frame):
  // - a nacelle pivot is the inner end (the x nearer the fuselage) of its side's
  //   "Nacelle_pivot_axis" box, at that box's centre in y and z;
  // - the recentring offset moves the fuselage shell's box centre to x = 0 and the lowest
  //   rest-pose vertex to y = 0;
  // - node 0 sits at the fuselage shell's box centre, each nacelle node at its pivot, each
  //   proprotor node at the centre of its hover-turned hub box, the missile hard-points at the
  //   short pylons' box centres and the gun hard-points at the sliding doors' box centres;
  // - the hull box is the fuselage shell's box, the rig points the centres of the cockpit
  //   side glazing and of the rear ramp seam, and the spawn offset is the hull box's height
  //   above the ground contact (its minimum y);
  // every placed value is recentred.
  OspreyData d;
  const RigBox left_axis = authored_box("Nacelle_pivot_axis", true);
  const RigBox right_axis = authored_box("Nacelle_pivot_axis", false);
  d.nacelle_pivots[0] = Vec3(left_axis.max.x, centre(left_axis).y, centre(left_axis).z);
  d.nacelle_pivots[1] = Vec3(right_axis.min.x, centre(right_axis).y, centre(right_axis).z);

  const RigBox fuselage = osprey_points_box(osprey_part_build("Fuselage_shell"));
  float lowest = std::numeric_limits<float>::max();
  for (std::size_t part = 0; part < kOspreyPartCount; ++part) {
    for (const auto& poly : rest_polygons(d.nacelle_pivots, Vec3(0), part)) {
      for (const auto& p : poly) lowest = std::min(lowest, p.y);
    }
  }
  d.recentre = Vec3(-(fuselage.min.x + fuselage.max.x) / 2, -lowest, 0);

  const auto place = [&](const Vec3& p) { return rig_translate(p + d.recentre); };
  const auto turned_hub = [&](bool negative) {
    const RigBox hub = authored_box("Propeller_hub", negative);
    return Vec3(hover_turn(d.nacelle_pivots[negative ? 0 : 1]) * glm::vec4(centre(hub), 1.0f));
  };
  d.node_matrices[0] = place(centre(fuselage));
  d.node_matrices[1] = place(d.nacelle_pivots[0]);
  d.node_matrices[2] = place(turned_hub(true));
  d.node_matrices[3] = place(d.nacelle_pivots[1]);
  d.node_matrices[4] = place(turned_hub(false));
  d.node_matrices[5] = place(centre(authored_box("Short_pylon", true)));
  d.node_matrices[6] = place(centre(authored_box("Short_pylon", false)));
  d.node_matrices[7] = place(centre(authored_box("Sliding_cabin_door", true)));
  d.node_matrices[8] = place(centre(authored_box("Sliding_cabin_door", false)));
  d.hull_box = {fuselage.min + d.recentre, fuselage.max + d.recentre};
  d.rig_points[0] = centre(osprey_points_box(osprey_part_build("Cockpit_side_glazing"))) + d.recentre;
  d.rig_points[1] = centre(osprey_points_box(osprey_part_build("Rear_ramp_seam"))) + d.recentre;
  d.spawn_offset = Vec3(0, d.hull_box.min.y, 0);

  // The bounds cover the rest-pose mesh and both rotor discs (the blades' reach from the hub
  // axis, all the way round).
  std::vector<Vec3> all;
  for (std::size_t part = 0; part < kOspreyPartCount; ++part) {
    for (const auto& poly : rest_polygons(d.nacelle_pivots, d.recentre, part)) all.insert(all.end(), poly.begin(), poly.end());
    if (osprey_parts[part].name != "Rotor_blade") continue;
    const Vec3 hub = Vec3(d.node_matrices[part_side(part) == 0 ? 2 : 4][3]);
    float reach = 0;
    for (const auto& poly : rest_polygons(d.nacelle_pivots, d.recentre, part)) {
      for (const auto& p : poly) reach = std::max(reach, std::hypot(p.x - hub.x, p.z - hub.z));
    }
    all.push_back(hub + Vec3(-reach, 0, -reach));
    all.push_back(hub + Vec3(reach, 0, reach));
  }
  d.bounds = osprey_points_box(all);
  return d;
}

Vec3 face_normal(const OspreyPolygon& f) {
  for (std::size_t i = 0; i + 2 < f.size(); ++i) {
    const Vec3 n = glm::cross(f[i + 1] - f[i], f[i + 2] - f[i]);
    if (glm::dot(n, n) >= 1e-12f) return glm::normalize(n);
  }
  return Vec3(0, 1, 0);
}

}  // namespace

const OspreyData& build_osprey_data() {
  static const OspreyData data = derive();  // a run-once initialiser: first users wait for it
  return data;
}

std::uint32_t osprey_part_node(std::size_t part) {
  const auto name = osprey_parts[part].name;
  if (is_nacelle_part(name)) return part_side(part) == 0 ? 1 : 3;
  if (is_proprotor_part(name)) return part_side(part) == 0 ? 2 : 4;
  return 0;
}

std::uint32_t osprey_material_group(std::string_view m) {
  if (m == "airframe") return 0;
  if (m == "airframe_light") return 1;
  if (m == "rotor") return 3;
  if (m == "rubber") return 4;
  if (m == "glass") return 5;
  if (m == "light_red") return 6;
  if (m == "light_green") return 7;
  if (m == "marking") return 8;
  return 2;  // "dark_metal" and any other word
}

std::vector<OspreyPolygon> osprey_rest_polygons(std::size_t part) {
  const OspreyData& d = build_osprey_data();
  return rest_polygons(d.nacelle_pivots, d.recentre, part);
}

std::array<OspreyNodeMesh, kOspreyNodeCount> build_osprey_model() {
  const OspreyData& d = build_osprey_data();
  std::array<OspreyNodeMesh, kOspreyNodeCount> out;
  for (std::size_t part = 0; part < kOspreyPartCount; ++part) {
    const std::uint32_t node = osprey_part_node(part);
    const std::uint32_t group = osprey_material_group(osprey_parts[part].material);
    const Vec3 origin = Vec3(d.node_matrices[node][3]);  // node matrices are translations
    OspreyNodeMesh& mesh = out[node];
    for (const auto& poly : osprey_rest_polygons(part)) {
      const Vec3 n = face_normal(poly);
      const auto base = static_cast<std::uint16_t>(mesh.positions.size());
      for (const auto& p : poly) {
        mesh.positions.push_back(p - origin);
        mesh.normals.push_back(n);
        // A planar projection from above; the plain materials carry no texture.
        mesh.uvs.push_back({p.x * 0.1f, p.z * 0.1f});
      }
      // A fan from the first corner, each triangle wound as its polygon.
      for (std::size_t k = 1; k + 1 < poly.size(); ++k) {
        std::uint16_t a = base, b = static_cast<std::uint16_t>(base + k), c = static_cast<std::uint16_t>(base + k + 1);
        if (glm::dot(glm::cross(poly[k] - poly[0], poly[k + 1] - poly[0]), n) < 0) std::swap(b, c);
        mesh.triangles[group].insert(mesh.triangles[group].end(), {a, b, c});
      }
    }
  }
  return out;
}

DrivableRig build_osprey_nodes(std::string_view drivable_kind, std::string_view template_name,
                               std::uint32_t model_key) {
  // The candidate's kind and key do not change the aircraft: it is always a helicopter with
  // its own key.
  (void)drivable_kind;
  (void)model_key;
  const OspreyData& d = build_osprey_data();
  DrivableRig rig;
  rig.seat_fr_point = d.rig_points[0];
  rig.point_b = d.rig_points[1];
  rig.drivable_kind = "helicopter";
  rig.template_name = std::string(template_name);
  rig.rest_matrices.assign(d.node_matrices.begin(), d.node_matrices.end());
  for (auto name : kOspreyNodeNames) rig.node_hashes.push_back(assets::hash_name(name));
  rig.wheel_links.assign(kOspreyNodeCount, WheelLink{});
  rig.turret_nodes.assign(kOspreyNodeCount, 0);
  rig.gun_nodes.assign(kOspreyNodeCount, 0);
  const auto at = [&](std::size_t n) { return Vec3(d.node_matrices[n][3]); };
  const auto mask = [](std::initializer_list<std::uint16_t> ids) { return drivable_part_step(kOspreyNodeCount, ids); };
  // The two proprotors turn in opposite senses for the same angle.
  rig.spin_groups = {{mask({2}), at(2), Vec3(0, 1, 0)}, {mask({4}), at(4), Vec3(0, -1, 0)}};
  rig.second_spin_groups = {{mask({1, 2}), at(1), Vec3(1, 0, 0)}, {mask({3, 4}), at(3), Vec3(1, 0, 0)}};
  rig.model_key = kOspreyModelKey;
  rig.model_bounds = d.bounds;
  rig.mass = 18000;
  rig.pitch_limits = {-0.17453292f, 0.7853982f};
  rig.hull_box = d.hull_box;
  return rig;
}

void osprey_part_vertices(std::span<const std::pair<Vec3, std::uint16_t>> items,
                          std::span<const Mat4, kOspreyNodeCount> node_matrices, std::vector<OspreyHardPoint>& out) {
  for (const auto& [direction, k] : items) {
    if (k >= kOspreyNodeCount) fatal_stop("tilt-rotor hard-point node past the node list");
    OspreyHardPoint h;
    h.flags[k] = 1;
    h.position = Vec3(node_matrices[k][3]);
    h.direction = direction;
    out.push_back(h);
  }
}

void osprey_node_step(std::span<const std::pair<std::uint16_t, std::uint16_t>> pairs,
                      std::span<const Mat4, kOspreyNodeCount> node_matrices, std::vector<OspreyHardPoint>& out) {
  for (const auto& [a, b] : pairs) {
    if (a >= kOspreyNodeCount || b >= kOspreyNodeCount) fatal_stop("tilt-rotor hard-point node past the node list");
    OspreyHardPoint h;
    h.flags[a] = 1;
    h.flags[b] = 1;
    h.position = Vec3(node_matrices[a][3]);
    h.direction = Vec3(1, 0, 0);
    out.push_back(h);
  }
}

float osprey_nacelle_tilt(float speed) { return std::clamp(speed / 45.0f, 0.0f, 1.0f) * 1.3962635f; }

void apply_vehicle_defaults(std::array<float, 11>& slot, const std::array<float, 7>& values) {
  const Vec3 offset = build_osprey_data().spawn_offset;
  std::copy(values.begin(), values.end(), slot.begin());
  slot[7] = offset.x;
  slot[8] = offset.y;
  slot[9] = offset.z;
  slot[10] = 1.0f;
}

}  // namespace kq::engine
