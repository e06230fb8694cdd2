#include "kq-engine/osprey/osprey.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/fatal.hpp"

namespace kq::engine {

namespace {

bool is_nacelle_part(std::string_view n) {
  return n == "Nacelle_pivot_axis" || n == "Tiltrotor_nacelle" || n == "Engine_exhaust";
}
bool is_proprotor_part(std::string_view n) {
  return n == "Propeller_hub" || n == "Hub_cap" || n == "Rotor_blade";
}

std::vector<OspreyPolygon> authored_polygons(std::size_t part) {
  return sum_osprey_part_sizes(osprey_parts[part].first_polygon, osprey_parts[part].end_polygon);
}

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
std::vector<OspreyPolygon> rest_polygons(const std::array<Vec3, 2>& pivots, const Vec3& recentre,
                                         std::size_t part) {
  const auto name = osprey_parts[part].name;
  Mat4 m = rig_translate(recentre);
  if (is_nacelle_part(name) || is_proprotor_part(name)) m = m * hover_turn(pivots[part_side(part)]);
  return osprey_model_parts_step(authored_polygons(part), m);
}

Vec3 mean(std::span<const Vec3> pts) {
  Vec3 sum(0);
  for (const auto& p : pts) sum += p;
  return pts.empty() ? Vec3(0) : sum / static_cast<float>(pts.size());
}

std::vector<Vec3> side_points(std::string_view name, bool negative) {
  return osprey_part_shape(osprey_part_build(name), negative);
}

OspreyData derive() {
  // The layout of the generated aircraft, measured on its parts' corner points (model frame):
  // - the fuselage shell's box is centred in x and the lowest rest-pose corner goes to y = 0;
  // - a side's nacelle pivot is the mean of that side's "Nacelle_pivot_axis" points, and its
  //   nacelle node sits there; its proprotor node sits at the mean of its "Hub_cap" points
  //   turned into hover about the pivot;
  // - the missile hard-points sit under the short pylons: the inboard x, the
  //   lowest y and the foremost z of each side's pylon points;
  // - the gun hard-points sit beside the cockpit, 0.3 of the nose's width either side of its
  //   middle, 0.4 above the fuselage's bottom and 0.8 behind the nose's front;
  // - the hull box is the fuselage shell's box; the first rig point is measured on the cockpit
  //   side glazing, the second one unit outside the sliding doors' mean x; the spawn offset
  //   is the fuselage's centre in x and z at 0.4 below its bottom;
  // every placed value is recentred (the nacelle pivots stay as measured).
  OspreyData d;
  d.nacelle_pivots[0] = mean(side_points("Nacelle_pivot_axis", true));
  d.nacelle_pivots[1] = mean(side_points("Nacelle_pivot_axis", false));

  const RigBox fuselage = osprey_points_box(osprey_part_build("Fuselage_shell"));
  float lowest = std::numeric_limits<float>::max();
  for (std::size_t part = 0; part < kOspreyPartCount; ++part) {
    for (const auto& poly : rest_polygons(d.nacelle_pivots, Vec3(0), part)) {
      for (const auto& p : poly) lowest = std::min(lowest, p.y);
    }
  }
  d.recentre = Vec3(-0.5f * (fuselage.max.x + fuselage.min.x), -lowest, 0);

  const auto place = [&](const Vec3& p) { return rig_translate(p + d.recentre); };
  const auto turned_cap = [&](bool negative) {
    const Vec3 h = mean(side_points("Hub_cap", negative));
    return Vec3(hover_turn(d.nacelle_pivots[negative ? 0 : 1]) * glm::vec4(h, 1.0f));
  };
  d.node_matrices[0] = Mat4(1.0f);
  d.node_matrices[1] = place(d.nacelle_pivots[0]);
  d.node_matrices[2] = place(turned_cap(true));
  d.node_matrices[3] = place(d.nacelle_pivots[1]);
  d.node_matrices[4] = place(turned_cap(false));
  const RigBox pylon_l = osprey_points_box(side_points("Short_pylon", true));
  const RigBox pylon_r = osprey_points_box(side_points("Short_pylon", false));
  d.node_matrices[5] = place(Vec3(pylon_l.max.x, pylon_l.min.y, pylon_l.max.z));
  d.node_matrices[6] = place(Vec3(pylon_r.min.x, pylon_r.min.y, pylon_r.max.z));
  const RigBox nose = osprey_points_box(osprey_part_build("Cockpit_nose"));
  const float mid = (nose.min.x + nose.max.x) / 2, span = nose.max.x - nose.min.x;
  d.node_matrices[7] = place(Vec3(mid - 0.3f * span, fuselage.min.y + 0.4f, nose.max.z - 0.8f));
  d.node_matrices[8] = place(Vec3(mid + 0.3f * span, fuselage.min.y + 0.4f, nose.max.z - 0.8f));
  d.hull_box = {fuselage.min + d.recentre, fuselage.max + d.recentre};
  const auto glazing = osprey_part_build("Cockpit_side_glazing");
  const RigBox g = osprey_points_box(glazing);
  d.rig_points[0] = Vec3(0.2f * (g.max.x - g.min.x) + d.recentre.x,
                         g.min.y + 0.1f * (g.max.y - g.min.y) + d.recentre.y, mean(glazing).z);
  const Vec3 door = mean(osprey_part_build("Sliding_cabin_door"));
  const float dx = door.x + d.recentre.x;
  d.rig_points[1] = Vec3(dx + (dx < 0 ? -1.0f : 1.0f), 0, door.z);
  d.spawn_offset =
      Vec3(0.5f * (fuselage.min.x + fuselage.max.x) + d.recentre.x,
           fuselage.min.y - 0.4f + d.recentre.y, 0.5f * (fuselage.min.z + fuselage.max.z));

  // The bounds cover the rest-pose mesh and both rotor discs (the blades' reach from the hub
  // axis, all the way round).
  std::vector<Vec3> all;
  for (std::size_t part = 0; part < kOspreyPartCount; ++part) {
    for (const auto& poly : rest_polygons(d.nacelle_pivots, d.recentre, part))
      all.insert(all.end(), poly.begin(), poly.end());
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
        std::uint16_t a = base, b = static_cast<std::uint16_t>(base + k),
                      c = static_cast<std::uint16_t>(base + k + 1);
        if (glm::dot(glm::cross(poly[k] - poly[0], poly[k + 1] - poly[0]), n) < 0) std::swap(b, c);
        mesh.triangles[group].insert(mesh.triangles[group].end(), {a, b, c});
      }
    }
  }
  return out;
}

std::optional<OspreyBatch> osprey_vertex_layout(std::uint32_t node, const OspreyNodeMesh& mesh) {
  OspreyBatch b;
  for (std::uint32_t g = 0; g < kOspreyMaterialGroups; ++g) {
    const auto& tris = mesh.triangles[g];
    if (tris.empty()) continue;
    b.ranges.push_back(
        {static_cast<std::uint32_t>(b.indices.size()), static_cast<std::uint32_t>(tris.size()), g});
    b.indices.insert(b.indices.end(), tris.begin(), tris.end());
  }
  if (b.indices.empty()) return std::nullopt;
  using assets::Semantic;
  using assets::VertexFormat;
  auto layout = assets::check_vertex_layout({{0, VertexFormat::Float3, Semantic::position()},
                                             {12, VertexFormat::Float3, Semantic::normal()},
                                             {24, VertexFormat::Float2, Semantic::tex_coord(0)}},
                                            32);
  if (!layout) fatal_stop("a fixed, valid layout");
  b.layout = std::move(*layout);
  b.vertices.reserve(mesh.positions.size() * 32);
  const auto put = [&](float v) {
    const auto bits = std::bit_cast<std::array<std::uint8_t, 4>>(v);
    b.vertices.insert(b.vertices.end(), bits.begin(), bits.end());
  };
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    for (int k = 0; k < 3; ++k) put(mesh.positions[i][k]);
    for (int k = 0; k < 3; ++k) put(mesh.normals[i][k]);
    put(mesh.uvs[i][0]);
    put(mesh.uvs[i][1]);
  }
  b.node = node;
  b.rest_matrix = build_osprey_data().node_matrices[node];
  const RigBox box = osprey_points_box(mesh.positions);
  b.centre = Vec3(b.rest_matrix * glm::vec4((box.min + box.max) / 2.0f, 1.0f));
  return b;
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
  const auto mask = [](std::initializer_list<std::uint16_t> ids) {
    return drivable_part_step(kOspreyNodeCount, ids);
  };
  // The two proprotors turn in opposite senses for the same angle.
  rig.spin_groups = {{mask({2}), at(2), Vec3(0, 1, 0)}, {mask({4}), at(4), Vec3(0, -1, 0)}};
  rig.second_spin_groups = {{mask({1, 2}), at(1), Vec3(1, 0, 0)},
                            {mask({3, 4}), at(3), Vec3(1, 0, 0)}};
  rig.model_key = kOspreyModelKey;
  rig.model_bounds = d.bounds;
  rig.mass = 18000;
  rig.pitch_limits = {-0.17453292f, 0.7853982f};
  rig.hull_box = d.hull_box;
  return rig;
}

void osprey_part_vertices(std::span<const std::pair<Vec3, std::uint16_t>> items,
                          std::span<const Mat4, kOspreyNodeCount> node_matrices,
                          std::vector<OspreyHardPoint>& out) {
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
                      std::span<const Mat4, kOspreyNodeCount> node_matrices,
                      std::vector<OspreyHardPoint>& out) {
  for (const auto& [a, b] : pairs) {
    if (a >= kOspreyNodeCount || b >= kOspreyNodeCount)
      fatal_stop("tilt-rotor hard-point node past the node list");
    OspreyHardPoint h;
    h.flags[a] = 1;
    h.flags[b] = 1;
    h.position = Vec3(node_matrices[a][3]);
    h.direction = Vec3(1, 0, 0);
    out.push_back(h);
  }
}

float osprey_nacelle_tilt(float speed) {
  return std::clamp(speed / 45.0f, 0.0f, 1.0f) * 1.3962635f;
}

void apply_vehicle_defaults(std::array<float, 11>& slot, const std::array<float, 7>& values) {
  const Vec3 offset = build_osprey_data().spawn_offset;
  std::copy(values.begin(), values.end(), slot.begin());
  slot[7] = offset.x;
  slot[8] = offset.y;
  slot[9] = offset.z;
  slot[10] = 1.0f;
}

}  // namespace kq::engine
