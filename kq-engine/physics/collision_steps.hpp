#pragma once
// The list-building steps of collision and body building: which bodies move, which shapes and
// nodes feed a collider, which triangles an instance keeps, and how node matrices become
// rigid placements. Each step reads its inputs and returns a new list; none keeps state.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kq-assets/anim/physics.hpp"
#include "kq-assets/model/model.hpp"
#include "kq-engine/physics/physics_math.hpp"
#include "kq-engine/physics/rigid_engine.hpp"

namespace kq::engine {

struct PlacedBox;

// Indices in [first, end) of the bodies whose fixed marker is not exactly the largest float
// (a NaN marker keeps the body), ascending.
std::vector<std::uint32_t> static_collider_flag_step(std::span<const assets::PhysicsBody> bodies,
                                                     std::uint32_t first, std::uint32_t end);

// For each body id: the first shape leading to it; (id, node of its part) when that node is
// below 65536, the node count and the enabled list, and enabled. Later shapes are not tried.
std::vector<std::pair<std::uint32_t, std::uint16_t>> static_collider_vertex_step(
    std::span<const std::uint32_t> body_ids, const assets::PhysicsData& data,
    std::uint32_t node_count, std::span<const std::uint8_t> node_enabled);

// The boxes of the parts in [first, end) whose shape leads to the body, at the identity.
std::vector<PlacedBox> havok_parts_to_colliders(const assets::PhysicsData& data,
                                                std::uint32_t first, std::uint32_t end,
                                                std::uint32_t body);

// The boxes of the parts in [first, end), each under the model transform of its body's node;
// parts of layer 8 and parts whose shape's node is disabled are skipped.
std::vector<PlacedBox> havok_nodes_to_colliders(const assets::PhysicsData& data,
                                                std::uint32_t first, std::uint32_t end,
                                                std::span<const std::uint8_t> node_disabled,
                                                const assets::Model& model);

// For each node of the range, the first part (a node binding or none for unbound) that owns
// it, walking up the parents; a cycle ends without an owner.
std::vector<std::optional<std::uint32_t>> node_owning_parts(
    std::span<const assets::ModelNode> nodes, std::uint32_t first, std::uint32_t end,
    std::span<const std::optional<std::uint16_t>> part_nodes);

// The positions of the listed nodes that carry no geometry and have no child.
std::vector<Vec3> static_collider_parts_fold(std::vector<std::uint16_t> node_list,
                                             const assets::Model& model,
                                             std::span<const Mat4> node_matrices);

// Appends the triangles that pass (every one without a filter; with n, those whose three
// vertices exist and carry a fourth value strictly within 0.5 of n), indices raised by base.
void triangles_near_value(std::vector<std::array<std::uint32_t, 3>> triangles,
                          std::span<const std::array<float, 4>> vertices,
                          std::optional<std::uint32_t> filter, std::uint32_t base,
                          std::vector<std::array<std::uint32_t, 3>>& out);

void transform_points(std::span<const Vec3> points, const Mat4& m, std::vector<Vec3>& out);
void collider_vertices_step(std::span<const std::array<float, 4>> vertices, const Mat4& m,
                            std::vector<Vec3>& out);

// Indices i in [first, end) where a[i] is 0 and b[i] (0 past its end) is not.
std::vector<std::uint16_t> phy2_model_step(std::span<const std::uint8_t> a,
                                           std::span<const std::uint8_t> b, std::uint32_t first,
                                           std::uint32_t end);

// Each matrix as (normalised rotation, translation), its scale dropped.
void object_body_shapes(std::span<const Mat4> node_matrices, std::vector<Isometry>& out);
// Each node of [first, end) relative to its parent (inverse(parent) x node) when it has a
// parent below `count`, else its own matrix.
void object_body_parts_step(std::span<const std::optional<std::uint16_t>> parents,
                            std::span<const Mat4> node_matrices, std::uint32_t count,
                            std::uint32_t first, std::uint32_t end, std::vector<Mat4>& out);

// The contact point of smallest distance (IEEE total order, the earliest of equals) over all
// manifolds, starting from the initial candidate.
ContactPoint body_entry_search(std::span<const std::vector<ContactPoint>> manifolds,
                               ContactPoint initial);

}  // namespace kq::engine
