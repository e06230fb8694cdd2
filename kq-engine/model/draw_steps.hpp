#pragma once
// List steps of model preparation for drawing: the texture requests of a geometry that names
// its textures itself, the per-part keys of a render model, the materials the debug tint
// selects, the texture flows, an instance's node matrices and the copies an instance takes of
// its model's collider parts and piece meshes.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kq-engine/model/collider_parts.hpp"
#include "kq-engine/model/model_pieces.hpp"
#include "kq-engine/model/model_preparation.hpp"
#include "kq-engine/physics/physics_math.hpp"

namespace kq::engine {

// (texture key, kind) pairs: the leading pairs that are present, then (texture key, 0) for
// each layer record's texture key in order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> collect_pair_list(
    const std::optional<std::pair<std::uint32_t, std::uint32_t>>& first,
    const std::optional<std::pair<std::uint32_t, std::uint32_t>>& second,
    std::span<const std::uint32_t> layer_texture_keys);

// One drawn range of a geometry.
struct GeometryPartRef {
  std::uint32_t first_index = 0;
  std::uint32_t index_count = 0;
  std::uint32_t geometry = 0;
  friend bool operator==(const GeometryPartRef&, const GeometryPartRef&) = default;
};
struct GeometryPartKey {
  GeometryPartRef part;  // its leading 8 bytes are the range
  std::uint32_t key = 0;
  bool in_set = false;
  friend bool operator==(const GeometryPartKey&, const GeometryPartKey&) = default;
};
// Appends, per part, its key (the key list's entry at its geometry, 0 past the list) and
// whether the key set holds it. Model preparation hands it the groups' material indices, the
// material ids and the translucent set: the key is a draw range's material, the flag its
// translucency.
void render_model_geometry_step(std::span<const GeometryPartRef> parts, std::span<const std::uint32_t> keys,
                                const std::unordered_set<std::uint32_t>& key_set,
                                std::vector<GeometryPartKey>& out);

// transform x inverse(node) for each node matrix; a singular matrix gives non-finite values.
std::vector<Mat4> node_world_matrices(std::span<const Mat4> nodes, const Mat4& transform);

// The material indices of the model's groups, geometry after geometry and group after group,
// whose material the debug tint selects by flag mask or material name (duplicates kept). The
// tint is the one read once per process (`current_material_switches`) or a test's own.
std::vector<std::uint32_t> render_geometry_filter(const DrawModelSource& model, const MaterialTint& tint);

// Per group, the texture flow of its index range when its material has flag 0x8, else (0, 0).
std::vector<std::array<float, 2>> render_geometry_uv_step(std::span<const GeometryGroup> groups,
                                                          std::span<const GameMaterial> materials,
                                                          const DrawGeometry& mesh);

// A copy of the parts whose shapes are shared with the source, not rebuilt.
std::vector<ColliderPart> instance_node_matrices(std::span<const ColliderPart> parts);

// A copy of a model's piece meshes that owns its vertices and triangles.
std::vector<PieceMesh> collision_mesh_copy(std::span<const PieceMesh> meshes);

}  // namespace kq::engine
