#pragma once
// Placed objects and props collide, fall and break as a set of collider parts built from the
// game's collision shapes; this record ties those parts to the model's nodes. Beside it, the
// small helpers the physics, combat and streaming code share: the ray with its collider
// filters, the up axis of a rotation, a shape's box and the pose-and-box of a collision part.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kq-engine/physics/physics_world.hpp"
#include "kq-render/math.hpp"

namespace kq::engine {

struct ColliderPart {
  std::optional<std::uint16_t> node;  // none: the part carries the whole model
  SharedShape shape;
  float share = 0.0f;
  render::Mat4 pose = render::identity_matrix();  // world = object x inverse(pose)
};

struct ColliderPartSet {
  std::vector<ColliderPart> parts;
  std::vector<render::Mat4> node_matrices;
  std::vector<std::optional<std::uint32_t>> node_parts;
  std::vector<std::uint8_t> node_mask;
  float total_share = 0.0f;
  bool has_switched_groups = false;
};

// Per node: the lowest-numbered part carrying the node or its nearest ancestor that a part
// carries (a part without a node carries every level); none past the root.
std::vector<std::optional<std::uint32_t>> node_part_links(
    std::span<const std::optional<std::uint16_t>> parents, std::span<const ColliderPart> parts);

std::optional<ColliderPartSet> build_static_collider_parts(
    std::span<const std::optional<std::uint16_t>> parents, std::vector<ColliderPart> parts,
    bool has_switched_groups, std::vector<render::Mat4> node_matrices);
// A copy whose shares sum to the total, clamped to [2, 100000] (2 when not finite).
ColliderPartSet instance_node_data(const ColliderPartSet& set, float total);
std::vector<render::Mat4> part_world_matrices(const ColliderPartSet& set, const render::Mat4& transform);
std::vector<render::Mat4> posed_node_matrices(const ColliderPartSet& set, const render::Mat4& instance,
                                              std::span<const render::Mat4> part_world, std::size_t count);

struct ColliderHit {
  EngineHandle collider;
  float distance = 0.0f;
};
inline constexpr CollisionGroups kMakeRayGroups{0xFFFFFFFF, ~std::uint32_t{0x2 | 0x10}};
std::optional<ColliderHit> make_ray(const PhysicsWorld& world, const Vec3& origin, const Vec3& direction,
                                    float max_distance);
bool ray_collider_filter(const PhysicsWorld& world, EngineHandle collider);
bool ground_collider_filter(const PhysicsWorld& world, EngineHandle collider);

std::pair<Isometry, SharedShape> isometry_from_parts(const Vec3& translation, const Quat& rotation,
                                                     const Vec3& half_extents);
Vec3 rotate_by_quat(const Quat& rotation);
Vec3 shape_aabb_center(const SharedShape& shape);
Vec3 shape_aabb_size(const SharedShape& shape);

}  // namespace kq::engine
