/*
 * Turns the fixed mesh tables into a tilt-rotor that the vehicle code can draw and pose. One
 * derivation measures the parts through the layout code, turns the nacelle and proprotor geometry
 * into the hover pose, recentres it and keeps the result in a static record. The mesh builder,
 * batch packer, rig builder and slot defaults read that record, so whichever runs first triggers
 * the derivation. Geometry goes from the authored frame to the hover pose, then to the recentred
 * model frame, and last into the frame of the node that draws it.
 */
#include "kq-engine/osprey/osprey.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/fatal.hpp"

namespace kq::engine {

namespace {

// The match is exact and says nothing about the side, since one name can belong to either nacelle;
// part_side settles that from the geometry.
bool is_nacelle_part(std::string_view n) {
  return n == "Nacelle_pivot_axis" || n == "Tiltrotor_nacelle" || n == "Engine_exhaust";
}
bool is_proprotor_part(std::string_view n) {
  return n == "Propeller_hub" || n == "Hub_cap" || n == "Rotor_blade";
}

// A part stores only its polygon range, so its start in the index list is summed again on every
// call. The corners come back in the authored model frame, neither turned nor moved.
std::vector<OspreyPolygon> authored_polygons(std::size_t part) {
  return sum_osprey_part_sizes(osprey_parts[part].first_polygon, osprey_parts[part].end_polygon);
}

// 0 for the side whose mean model x (before recentring) is below 0.
std::size_t part_side(std::size_t part) {
  // A corner counts once for each polygon that uses it, so the mean is weighted by use and not by
  // area. A mean of exactly 0 gives side 1.
  const auto pts = osprey_model_mesh(authored_polygons(part));
  float sum = 0;
  for (const auto& p : pts) sum += p.x;
  return sum / static_cast<float>(pts.size()) < 0 ? 0 : 1;
}

// A part's polygons hover-turned (nacelle and proprotor parts) and recentred.
std::vector<OspreyPolygon> rest_polygons(const std::array<Vec3, 2>& pivots, const Vec3& recentre,
                                         std::size_t part) {
  const auto name = osprey_parts[part].name;
  std::vector<OspreyPolygon> polys = authored_polygons(part);
  const bool turned = is_nacelle_part(name) || is_proprotor_part(name);
  // Parts that stay with the body do not use the pivot, so index 0 is only a filler for them.
  const Vec3 pivot = pivots[turned ? part_side(part) : 0];
  for (auto& poly : polys) {
    for (Vec3& p : poly) {
      // The pivots are measured in the authored frame, so the turn has to come before the shift;
      // recentring first would swing the part about the wrong point.
      if (turned) {
        const auto t = osprey_hover_point({p.x, p.y, p.z}, {pivot.x, pivot.y, pivot.z});
        p = Vec3(t[0], t[1], t[2]);
      }
      p += recentre;
    }
  }
  return polys;
}

using Point = std::array<float, 3>;

Vec3 vec(const Point& p) { return Vec3(p[0], p[1], p[2]); }

OspreyPoints to_points(std::span<const Vec3> pts) {
  OspreyPoints out;
  out.reserve(pts.size());
  for (const Vec3& p : pts) out.push_back({p.x, p.y, p.z});
  return out;
}

// Both are column-major with the translation in the fourth column.
Mat4 from_render(const render::Mat4& m) {
  Mat4 r;
  for (int c = 0; c < 4; ++c) r[c] = glm::vec4(m[4 * c], m[4 * c + 1], m[4 * c + 2], m[4 * c + 3]);
  return r;
}

// The layout lists the side of non-negative x first, the nodes the left side (x below 0).
std::array<Vec3, 2> left_first(const std::array<Point, 2>& pivots) {
  return {vec(pivots[1]), vec(pivots[0])};
}

// An empty point list is enough for a first measure that needs only the pivots. The two callbacks
// capture nothing and read the tables afresh on each call, so the source can be stored and used
// after this function returns.
OspreyPartSource source_with(OspreyPoints all_points) {
  OspreyPartSource s;
  s.part_points = [](std::string_view name) { return to_points(osprey_part_build(name)); };
  s.all_points = std::move(all_points);
  s.part_table = [](const Point& offset) {
    // True selects the half with negative x, so that box comes first in the list.
    const bool sides[] = {true, false};
    std::vector<RigBox> boxes;
    osprey_part_table_step(sides, vec(offset), boxes);
    std::vector<std::array<float, 6>> out;
    for (const RigBox& b : boxes)
      out.push_back({b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z});
    return out;
  };
  return s;
}

OspreyData derive() {
  // Every placed value is the layout's measure of the generated parts (the one place those
  // rules live); the node order maps its frames, the left side first.
  OspreyPartSource source = osprey_part_source();
  const OspreyLayout l = measure_osprey_layout(source);
  // The measure has to be finished before this move, because the local source must not be read
  // afterwards.
  set_osprey_part_source(std::move(source));
  OspreyData d;
  d.recentre = vec(l.centring);
  d.nacelle_pivots = left_first(l.pivots);
  // Entry n is the layout frame for node n. Node 1, the left nacelle, takes frame 3 and node 3
  // takes frame 1, because the layout puts the other side first; entries 5 and 6 swap as well,
  // while 0, 7 and 8 map straight across.
  constexpr std::array<std::size_t, kOspreyNodeCount> frame_of = {0, 3, 4, 1, 2, 6, 5, 7, 8};
  for (std::size_t n = 0; n < kOspreyNodeCount; ++n)
    d.node_matrices[n] = from_render(l.frames[frame_of[n]]);
  d.hull_box = {Vec3(l.fuselage[0], l.fuselage[1], l.fuselage[2]),
                Vec3(l.fuselage[3], l.fuselage[4], l.fuselage[5])};
  d.rig_points = {vec(l.glazing), vec(l.door)};
  d.spawn_offset = vec(l.belly);

  // The bounds cover the rest-pose mesh and both rotor discs (the blades' reach from the hub
  // axis, all the way round).
  std::vector<Vec3> all;
  for (std::size_t part = 0; part < kOspreyPartCount; ++part) {
    // This calls the local helper with the values just set. osprey_rest_polygons would ask for the
    // static record while it is still being initialised, which is undefined behaviour. Pivots,
    // recentring and node matrices must therefore be filled in before this loop.
    for (const auto& poly : rest_polygons(d.nacelle_pivots, d.recentre, part))
      all.insert(all.end(), poly.begin(), poly.end());
    if (osprey_parts[part].name != "Rotor_blade") continue;
    const Vec3 hub = Vec3(d.node_matrices[part_side(part) == 0 ? 2 : 4][3]);
    float reach = 0;
    for (const auto& poly : rest_polygons(d.nacelle_pivots, d.recentre, part)) {
      // Reach is taken in the x-z plane, as the rotor turns about y in the hover pose. A blade
      // corner 3 away in x and 4 in z gives 5, so the two points pushed below lie 5 before and 5
      // past the hub on both axes, at hub height.
      for (const auto& p : poly) reach = std::max(reach, std::hypot(p.x - hub.x, p.z - hub.z));
    }
    all.push_back(hub + Vec3(-reach, 0, -reach));
    all.push_back(hub + Vec3(reach, 0, reach));
  }
  d.bounds = osprey_points_box(all);
  return d;
}

Vec3 face_normal(const OspreyPolygon& f) {
  // Tries the fan triangles from corner 0 until one has a usable area. With corners (0,0,0),
  // (1,0,0), (2,0,0), (2,1,0) the first triangle is a line and is skipped, and the second gives
  // (0,0,1). A polygon with fewer than three corners, or one with no area, falls back to +y.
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

// Results stay within nodes 0 to 4, so the meshes of nodes 5 to 8 remain empty and yield no batch.
std::uint32_t osprey_part_node(std::size_t part) {
  const auto name = osprey_parts[part].name;
  if (is_nacelle_part(name)) return part_side(part) == 0 ? 1 : 3;
  if (is_proprotor_part(name)) return part_side(part) == 0 ? 2 : 4;
  return 0;
}

// The number indexes the triangle lists of a node mesh and also the array from
// osprey_render_materials, so both orders must change together.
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

OspreyPartSource osprey_part_source() {
  // The nacelle pivots do not depend on the lowest point, so a first measure without the
  // point list gives them; the rest pose, turned about them, then gives the lowest point.
  const std::array<Vec3, 2> pivots = left_first(measure_osprey_layout(source_with({})).pivots);
  OspreyPoints all;
  for (std::size_t part = 0; part < kOspreyPartCount; ++part) {
    // Recentring is zero here because it is a result of the second measure, which takes these
    // points as input. derive calls this function, so the pivots must come from the local measure
    // and not from the static record.
    for (const auto& poly : rest_polygons(pivots, Vec3(0), part)) {
      const OspreyPoints pts = to_points(poly);
      all.insert(all.end(), pts.begin(), pts.end());
    }
  }
  return source_with(std::move(all));
}

std::array<OspreyNodeMesh, kOspreyNodeCount> build_osprey_model() {
  const OspreyData& d = build_osprey_data();
  std::array<OspreyNodeMesh, kOspreyNodeCount> out;
  for (std::size_t part = 0; part < kOspreyPartCount; ++part) {
    const std::uint32_t node = osprey_part_node(part);
    const std::uint32_t group = osprey_material_group(osprey_parts[part].material);
    // A node matrix places its node in the recentred model frame. The inverse brings the rest-pose
    // corners into node space, and drawing with the node matrix puts them back.
    const Mat4 to_node = glm::inverse(d.node_matrices[node]);
    std::vector<OspreyPolygon> polys = osprey_model_parts_step(osprey_rest_polygons(part), to_node);
    // The texture spans the part's box; the parts of the +x side are mirrored so that a
    // marking reads the same way on both flanks.
    const RigBox box = osprey_points_box(osprey_model_mesh(polys));
    // The box is in node space, so its centre goes through the node matrix before its x is tested.
    // A centre at x 0 or below leaves the texture unmirrored.
    const float mirror = Vec3(d.node_matrices[node] * glm::vec4((box.min + box.max) / 2.0f, 1)).x;
    OspreyNodeMesh& mesh = out[node];
    std::vector<std::uint16_t> corners;
    for (const auto& poly : polys) {
      const Vec3 n = face_normal(poly);
      corners.clear();
      // Indices are appended in corner order, and the fan relies on corners[k] belonging to
      // poly[k].
      osprey_part_push_step(poly, box, n, mirror, mesh.vertices, corners);
      // A fan from the first corner, each triangle wound as its polygon.
      for (std::size_t k = 1; k + 1 < poly.size(); ++k) {
        std::uint16_t a = corners[0], b = corners[k], c = corners[k + 1];
        // In a concave polygon a fan triangle can face against the polygon's normal; swapping two
        // corners turns it round.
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
    // Ranges count indices, not triangles, and the start is taken before the insert below. Two
    // triangles in group 0 and one in group 2 give {0, 6, 0} and {6, 3, 2}.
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
  const OspreyVertexLists& v = mesh.vertices;
  b.vertices.reserve(v.positions.size() * 32);
  const auto put = [&](float v) {
    const auto bits = std::bit_cast<std::array<std::uint8_t, 4>>(v);
    b.vertices.insert(b.vertices.end(), bits.begin(), bits.end());
  };
  // The write order must match the layout above: bytes 0 to 11 position, 12 to 23 normal, 24 to 31
  // texture coordinates. The three lists run in parallel, one entry per vertex.
  for (std::size_t i = 0; i < v.positions.size(); ++i) {
    for (float f : v.positions[i]) put(f);
    for (float f : v.normals[i]) put(f);
    for (float f : v.tex_coords[i]) put(f);
  }
  b.node = node;
  // The node number indexes the nine matrices directly, so callers must keep it below
  // kOspreyNodeCount.
  b.rest_matrix = build_osprey_data().node_matrices[node];
  std::vector<Vec3> positions;
  for (const Point& p : v.positions) positions.push_back(vec(p));
  const RigBox box = osprey_points_box(positions);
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
  // Each of these groups holds a nacelle and its proprotor, so both swing together about x at the
  // nacelle node's origin, whereas the groups above turn the proprotor alone.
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
    // The direction is stored as given; the node's rotation is not applied to it.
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
    // If a equals b, the same flag is set twice and the record marks a single node.
    h.flags[a] = 1;
    h.flags[b] = 1;
    h.position = Vec3(node_matrices[a][3]);
    h.direction = Vec3(1, 0, 0);
    out.push_back(h);
  }
}

float osprey_nacelle_tilt(float speed) {
  // The clamp keeps negative speeds at hover and speeds above 45 at full tilt. At 22.5 the factor
  // is 0.5, which gives about 0.698 radians, or 40 degrees.
  return std::clamp(speed / 45.0f, 0.0f, 1.0f) * 1.3962635f;
}

void apply_vehicle_defaults(std::array<float, 11>& slot, const std::array<float, 7>& values) {
  const Vec3 offset = build_osprey_data().spawn_offset;
  // Entries 0 to 6 come from the template, 7 to 9 from the offset and 10 is the constant, so all
  // eleven are overwritten and nothing of the slot's old content survives.
  std::copy(values.begin(), values.end(), slot.begin());
  slot[7] = offset.x;
  slot[8] = offset.y;
  slot[9] = offset.z;
  slot[10] = 1.0f;
}

}  // namespace kq::engine
