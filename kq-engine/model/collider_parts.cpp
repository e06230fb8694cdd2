/*
 * Ties collider parts to model nodes and carries poses between the two.
 * build_static_collider_parts links every node to a part and sums the shares; instance_node_data
 * then rescales a copy for one instance. part_world_matrices goes from an object's transform to
 * its parts, and posed_node_matrices goes back from part transforms to node matrices through the
 * same links. The remaining functions are stateless helpers for rays, collider filters, rotations
 * and shape bounds.
 */
#include "kq-engine/model/collider_parts.hpp"

#include <algorithm>
#include <cmath>

#include "kq-engine/model/placed_steps.hpp"

namespace kq::engine {

// Walks from each node towards the root and stops at the first level that a part carries. With
// parents {none, 0, 1} and one part on node 1, nodes 1 and 2 link to part 0 and node 0 gets none.
std::vector<std::optional<std::uint32_t>> node_part_links(
    std::span<const std::optional<std::uint16_t>> parents, std::span<const ColliderPart> parts) {
  std::vector<std::optional<std::uint32_t>> out;
  for (std::size_t n = 0; n < parents.size(); ++n) {
    std::optional<std::uint32_t> found;
    std::optional<std::size_t> level = n;
    // A walk longer than the node count has met a cycle.
    for (std::size_t steps = 0; level && steps <= parents.size() && !found; ++steps) {
      // Ascending order lets the lowest part number win, so a part without a node also beats a
      // later part that names this very node.
      for (std::size_t p = 0; p < parts.size(); ++p) {
        if (!parts[p].node || *parts[p].node == *level) {
          found = static_cast<std::uint32_t>(p);
          break;
        }
      }
      const auto& up = parents[*level];
      // A parent index outside the list ends the walk as if the root had been reached.
      level = (up && *up < parents.size()) ? std::optional<std::size_t>(*up) : std::nullopt;
    }
    out.push_back(found);
  }
  return out;
}

std::optional<ColliderPartSet> build_static_collider_parts(
    std::span<const std::optional<std::uint16_t>> parents, std::vector<ColliderPart> parts,
    bool has_switched_groups, std::vector<render::Mat4> node_matrices) {
  if (parts.empty()) return std::nullopt;
  ColliderPartSet s;
  s.node_parts = node_part_links(parents, parts);
  for (const auto& g : s.node_parts) s.node_mask.push_back(g && has_switched_groups ? 1 : 0);
  for (const auto& p : parts) s.total_share += p.share;
  // Moved last, because the links and the share sum above still read the list.
  s.parts = std::move(parts);
  s.node_matrices = std::move(node_matrices);
  s.has_switched_groups = has_switched_groups;
  return s;
}

ColliderPartSet instance_node_data(const ColliderPartSet& set, float total) {
  ColliderPartSet out = set;
  const float t = std::isfinite(total) ? std::clamp(total, 2.0f, 100000.0f) : 2.0f;
  // Shares 1 and 3 with a total of 8 give k = 2 and shares 2 and 6. The small floor keeps the
  // division finite when the shares sum to 0; they then stay 0.
  const float k = t / std::max(set.total_share, 1.1920929e-7f);
  out.total_share = 0.0f;
  for (auto& p : out.parts) {
    p.share *= k;
    out.total_share += p.share;
  }
  return out;
}

std::vector<render::Mat4> part_world_matrices(const ColliderPartSet& set, const render::Mat4& transform) {
  std::vector<render::Mat4> out;
  for (const auto& p : set.parts) {
    // A pose that cannot be inverted counts as identity, which puts the part at the object's own
    // transform.
    out.push_back(render::mul(transform, render::inverse(p.pose).value_or(render::identity_matrix())));
  }
  return out;
}

std::vector<render::Mat4> posed_node_matrices(const ColliderPartSet& set, const render::Mat4& instance,
                                              std::span<const render::Mat4> part_world, std::size_t count) {
  const render::Mat4 inv = render::inverse(instance).value_or(render::identity_matrix());
  std::vector<render::Mat4> poses;
  for (const auto& p : set.parts) poses.push_back(p.pose);
  std::vector<render::Mat4> out;
  // The count is capped at the matrices given, since first() must not reach past the span.
  posed_node_step(set.node_matrices, set.node_parts, part_world.first(std::min(count, part_world.size())), poses,
                  inv, out);
  return out;
}

// A collider without an owner record passes here but fails ground_collider_filter, which needs a
// record of a kind other than 3.
bool ray_collider_filter(const PhysicsWorld& world, EngineHandle collider) {
  auto it = world.collider_owners.find(collider);
  return it == world.collider_owners.end() || it->second.kind == 0;
}

bool ground_collider_filter(const PhysicsWorld& world, EngineHandle collider) {
  auto it = world.collider_owners.find(collider);
  return it != world.collider_owners.end() && it->second.kind != 3;
}

std::optional<ColliderHit> make_ray(const PhysicsWorld& world, const Vec3& origin, const Vec3& direction,
                                    float max_distance) {
  const float inv = 1.0f / std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  // A zero-length direction makes inv infinite and gives a zero vector instead of NaN. Otherwise
  // the direction has length 1, so max_distance and the hit distance are in world units.
  const Vec3 unit = (std::isfinite(inv) && inv > 0.0f) ? direction * inv : Vec3{0, 0, 0};
  auto hit = world.engine->ray_cast(origin, unit, max_distance, kMakeRayGroups, std::nullopt,
                                    [&](EngineHandle h) { return ray_collider_filter(world, h); });
  if (!hit) return std::nullopt;
  return ColliderHit{hit->object, hit->distance};
}

std::pair<Isometry, SharedShape> isometry_from_parts(const Vec3& translation, const Quat& rotation,
                                                     const Vec3& half_extents) {
  const float len = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                              rotation.w * rotation.w);
  // The constructor takes w first, unlike the x, y, z, w order of the sum above.
  const Quat q(rotation.w / len, rotation.x / len, rotation.y / len, rotation.z / len);
  return {Isometry{q, translation}, make_box_shape(half_extents)};
}

Vec3 rotate_by_quat(const Quat& rotation) { return rotation * Vec3{0, 1, 0}; }

Vec3 shape_aabb_center(const SharedShape& shape) {
  const auto [lo, hi] = shape_local_bounds(*shape);
  return (lo + hi) / 2.0f;
}

Vec3 shape_aabb_size(const SharedShape& shape) {
  const auto [lo, hi] = shape_local_bounds(*shape);
  return hi - lo;
}

}  // namespace kq::engine
