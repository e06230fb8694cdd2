#pragma once
// What a model with switch groups can lose: per switch group, the nodes turning that group to
// state 1 removes and where they are, and the model's PHY2 collision split per shape, so that a
// prop's collision can be rebuilt from the pieces still standing. Shared and immutable once the
// model is loaded.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-assets/model/model.hpp"
#include "kq-engine/physics/collision.hpp"

namespace kq::engine {

struct PieceMesh {
  std::optional<std::uint32_t> group;  // the switch group that removes the shape's node
  std::vector<Vec3> vertices;          // model space
  std::vector<std::array<std::uint32_t, 3>> triangles;
};

// One PHY2 shape in model space with the node its body sits on.
struct NodePieceMesh {
  std::uint16_t node = 0;
  std::vector<Vec3> vertices;
  std::vector<std::array<std::uint32_t, 3>> triangles;
};

struct GroupBounds {
  std::uint32_t found = 0;  // 1 when a removed node has geometry; else the corners mean nothing
  Vec3 min{0, 0, 0};
  Vec3 max{0, 0, 0};
};

struct ModelPieces {
  assets::ModelSwitches switches;
  std::vector<std::uint32_t> node_hashes;                 // per node
  std::vector<std::optional<std::uint16_t>> node_parents;  // per node
  std::vector<std::vector<std::uint16_t>> removed_nodes;  // per switch group, ascending
  std::vector<GroupBounds> group_bounds;                  // per switch group
  std::vector<PieceMesh> piece_meshes;
};

// A node's box grown by every draw batch of the node.
struct LoadedBounds {
  Vec3 min{0, 0, 0};
  Vec3 max{0, 0, 0};
};

// None unless the model has more than one switch group, a node, and more than one group whose
// removed nodes carry geometry. `node_bounds` is indexed by node (none: no geometry).
std::optional<ModelPieces> build_model_pieces(const assets::Model& model,
                                              std::span<const std::optional<LoadedBounds>> node_bounds);

// Every PHY2 shape off layer 8 and on a node shown in switch state 0 whose body sits on a node;
// empty without readable PHY2 data.
std::vector<NodePieceMesh> phy2_piece_meshes(const assets::Model& model,
                                             std::optional<assets::Bytes> phy2);
std::optional<std::uint32_t> removing_group_of(const ModelPieces& pieces, std::uint16_t node);
std::optional<std::uint32_t> switch_group_of_node_hash(const ModelPieces& pieces, std::uint32_t hash);
std::vector<std::uint8_t> model_node_flags_by_switches(const ModelPieces& pieces,
                                                       std::span<const std::uint8_t> switch_bytes);
// The collision of the meshes whose group is not broken; meshes without a group always stay.
std::optional<ModelCollision> visible_parts_collision_mesh(const ModelPieces& pieces,
                                                           std::span<const std::uint8_t> broken);

}  // namespace kq::engine
