#pragma once
// The tilt-rotor aircraft, built from the mesh tables instead of a model of the archives: its
// derived values, its node meshes and its drivable rig. The rig's rest pose is the hovering
// aircraft; a nacelle tilt of 0 means hover.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-assets/model/vertex_layout.hpp"
#include "kq-engine/model/osprey_materials.hpp"
#include "kq-engine/osprey/osprey_mesh.hpp"
#include "kq-engine/vehicle/drivable_rig.hpp"

namespace kq::engine {

inline constexpr std::uint32_t kOspreyModelKey = 0x2E7CB0B5;
inline constexpr std::size_t kOspreyNodeCount = 9;
inline constexpr std::size_t kOspreyMaterialGroups = 9;
inline constexpr std::array<std::string_view, kOspreyNodeCount> kOspreyNodeNames = {
    "v22_body",         "v22_nacelle_l",    "v22_proprotor_l", "v22_nacelle_r", "v22_proprotor_r",
    "v22_hp_missile_l", "v22_hp_missile_r", "v22_hp_gun_l",    "v22_hp_gun_r"};

struct OspreyData {
  std::array<Mat4, kOspreyNodeCount> node_matrices;
  Vec3 recentre{0, 0, 0};
  std::array<Vec3, 2> nacelle_pivots;  // 0: the side whose model x is below 0
  RigBox hull_box;
  std::array<Vec3, 2> rig_points;
  Vec3 spawn_offset{0, 0, 0};
  RigBox bounds;  // the mesh and both rotor discs, rest pose
};

// Built once, on first use, and shared read-only. The first use also registers the mesh
// tables as the part source of `osprey_layout`, whose measures these values are.
const OspreyData& build_osprey_data();
// The mesh tables as the layout measures them: named parts as authored (model frame), and
// every point of the aircraft in its rest pose, before recentring.
OspreyPartSource osprey_part_source();

// The node a part is drawn with, and its material group.
std::uint32_t osprey_part_node(std::size_t part);
std::uint32_t osprey_material_group(std::string_view material);
// A part's polygons in the rest pose: hover-turned when on a nacelle node, then recentred.
std::vector<OspreyPolygon> osprey_rest_polygons(std::size_t part);

struct OspreyNodeMesh {
  OspreyVertexLists vertices;  // in the node's frame
  std::array<std::vector<std::uint16_t>, kOspreyMaterialGroups> triangles;  // by material group
};
std::array<OspreyNodeMesh, kOspreyNodeCount> build_osprey_model();

// One node's render batch: 32-byte vertices (position, normal, texture coordinates), the
// triangle indices of every material group back to back with one range per non-empty group,
// the vertex layout, and the node's place.
struct OspreyIndexRange {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint32_t group = 0;
  friend bool operator==(const OspreyIndexRange&, const OspreyIndexRange&) = default;
};
struct OspreyBatch {
  std::vector<std::uint8_t> vertices;
  std::vector<std::uint16_t> indices;
  std::vector<OspreyIndexRange> ranges;
  assets::VertexLayout layout;
  std::uint32_t node = 0;
  Mat4 rest_matrix{1.0f};
  Vec3 centre{0, 0, 0};  // the centre of the mesh's bounds, placed by the rest matrix
};
// Nothing for a node mesh without triangles.
std::optional<OspreyBatch> osprey_vertex_layout(std::uint32_t node, const OspreyNodeMesh& mesh);

DrivableRig build_osprey_nodes(std::string_view drivable_kind, std::string_view template_name,
                               std::uint32_t model_key);

// A hard-point record: one flag per node, a position and a direction.
struct OspreyHardPoint {
  std::array<std::uint8_t, kOspreyNodeCount> flags{};
  Vec3 position{0, 0, 0};
  Vec3 direction{0, 0, 0};
  friend bool operator==(const OspreyHardPoint&, const OspreyHardPoint&) = default;
};
// Per item (direction, node k below 9): flagged at k, at node k's translation.
void osprey_part_vertices(std::span<const std::pair<Vec3, std::uint16_t>> items,
                          std::span<const Mat4, kOspreyNodeCount> node_matrices,
                          std::vector<OspreyHardPoint>& out);
// Per pair of nodes (a, b): flagged at both, at a's translation, facing +x.
void osprey_node_step(std::span<const std::pair<std::uint16_t, std::uint16_t>> pairs,
                      std::span<const Mat4, kOspreyNodeCount> node_matrices,
                      std::vector<OspreyHardPoint>& out);

// 0 at rest, 80 degrees from 45 m/s.
float osprey_nacelle_tilt(float speed);
// The slot's first seven values from the template, the spawn offset, then 1.
void apply_vehicle_defaults(std::array<float, 11>& slot, const std::array<float, 7>& values);

}  // namespace kq::engine
