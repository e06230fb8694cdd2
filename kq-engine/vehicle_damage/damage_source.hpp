#pragma once
// What a vehicle model gives its damage model: the model's switch table, node records and
// node model matrices, and one box per switch group. Shared read-only by every vehicle made
// from the model.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kq-assets/model/model.hpp"
#include "kq-engine/physics/physics_math.hpp"

namespace kq::engine {

struct PartBox {
  std::uint32_t present = 0;
  Vec3 min{0, 0, 0};
  Vec3 max{0, 0, 0};
  friend bool operator==(const PartBox&, const PartBox&) = default;
};

struct DamageSource {
  assets::ModelSwitches switches;
  std::vector<assets::ModelNode> nodes;
  std::vector<Mat4> node_matrices;  // identity where a node's transform cannot be composed
  std::vector<PartBox> part_boxes;  // one per switch group
};

// A deep copy of a model's switch groups.
std::vector<assets::SwitchGroup> clone_collision_shapes(
    std::span<const assets::SwitchGroup> groups);

// Nothing when the model has no switch table or no group's state lists a node.
std::optional<DamageSource> build_damage_source(const assets::Model& model);

// One box per part: the union of the model-space boxes of every node under the part's node
// (each node's own box through its model matrix, all eight corners); nodes with a degenerate
// box are left out. Absent without a node or when no node contributes.
std::vector<PartBox> vehicle_damage_parts(std::span<const std::optional<std::uint16_t>> part_nodes,
                                          std::span<const assets::ModelNode> nodes,
                                          std::span<const Mat4> node_matrices);

// Whether `node` lies under `ancestor` (a node is under itself); the walk stops at a node
// without a parent, at a parent outside the list, or after as many steps as there are nodes.
bool node_is_under(std::span<const assets::ModelNode> nodes, std::uint32_t node,
                   std::uint32_t ancestor);

}  // namespace kq::engine
