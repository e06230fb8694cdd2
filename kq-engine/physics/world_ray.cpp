#include "kq-engine/physics/world_ray.hpp"

#include <cmath>

namespace kq::engine {

namespace {

// The direction times the reciprocal of its length while that reciprocal is a positive
// normal or subnormal float; anything else (a zero, huge or broken direction) is no direction.
Vec3 unit_by_reciprocal(const Vec3& d) {
  const float inv = 1.0f / glm::length(d);
  const int kind = std::fpclassify(inv);
  if (inv > 0 && (kind == FP_NORMAL || kind == FP_SUBNORMAL)) return d * inv;
  return Vec3(0);
}

}  // namespace

std::optional<RayHit> cast_world_ray(const PhysicsWorld& world, const Vec3& origin,
                                     const Vec3& direction, float max_distance) {
  const auto not_a_prop = [&world](EngineHandle collider) {
    const auto it = world.collider_owners.find(collider);
    return it == world.collider_owners.end() || it->second.kind != kPropOwnerKind;
  };
  const auto r = world.engine->ray_cast(origin, unit_by_reciprocal(direction), max_distance,
                                        kQueryGroups, std::nullopt, not_a_prop);
  if (!r) return std::nullopt;
  return RayHit{r->distance, r->normal};
}

}  // namespace kq::engine
