#pragma once
// Read-only measurements of a model in model space: node positions, per-node extents of the
// measured level of detail, wheels, and turret and gun pivots. Vehicle models have X across
// the vehicle, Y up and Z along it.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-assets/model/model.hpp"

namespace kq::assets {

struct NodeBox {
  std::uint16_t node = 0;
  Vec3 min{}, max{};
  friend bool operator==(const NodeBox&, const NodeBox&) = default;
};
void debug_fmt(DebugFormatter& f, const NodeBox& b);

struct NodeRadius {
  std::uint16_t node = 0;
  float radius = 0;           // largest distance of the node's vertices from the axis
  float centre_distance = 0;  // distance of the centre of their Y-Z extent from the axis
  friend bool operator==(const NodeRadius&, const NodeRadius&) = default;
};

struct WheelGroup {
  std::vector<std::uint16_t> nodes;
  float centre_x = 0;
  float hub_y = 0, hub_z = 0;
  float radius = 0, width = 0;
  friend bool operator==(const WheelGroup&, const WheelGroup&) = default;
};
void debug_fmt(DebugFormatter& f, const WheelGroup& w);

struct PivotNodes {
  std::vector<std::uint16_t> nodes;
  Vec3 position{};
  Vec3 axis{};
  friend bool operator==(const PivotNodes&, const PivotNodes&) = default;
};

// Name hashes of the vehicle pivots.
inline constexpr std::uint32_t kTurretHashA = 0x2C9F4CEC, kTurretHashB = 0x4CC628FA;
inline constexpr std::uint32_t kGunHashA = 0x05F65F7E, kGunHashB = 0xC0657B1C;

std::optional<Vec3> node_position_by_hash(const Model& model, std::uint32_t name_hash);
// The level measured by the two queries below; none when no level can be measured.
std::optional<std::uint32_t> measured_lod(const Model& model);
std::vector<NodeBox> lod_world_positions(const Model& model);
// Radii about the line parallel to X through (y0, z0).
std::vector<NodeRadius> measure_node_parts(const Model& model, float y0, float z0);
// Wheels, grouped and sorted by hub z, then centre x.
std::vector<WheelGroup> model_part_points(const Model& model);
// The turret pivot, then the gun pivot, each only when found.
std::vector<PivotNodes> vehicle_node_transforms(const Model& model);
std::vector<std::uint16_t> collect_vehicle_nodes(const Model& model, std::uint32_t hash_a,
                                                 std::uint32_t hash_b);

}  // namespace kq::assets
