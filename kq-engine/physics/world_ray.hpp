#pragma once
// Where a straight ray first meets the solid world, with the placed props left out: the gates'
// fires dropped onto the ground, a fallen gate's fires in the mission session and projectile
// impacts all cast with it and rely on the same filter.
#include <optional>

#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::engine {

// The owner kind of a placed prop's colliders.
inline constexpr std::uint32_t kPropOwnerKind = 3;

// A solid ray (one that starts inside a shape hits it at 0) up to `max_distance` along the
// direction made a unit vector; every query group but ragdolls and debris; colliders owned by
// a placed prop are passed through. The distance is along the unit direction.
std::optional<RayHit> cast_world_ray(const PhysicsWorld& world, const Vec3& origin,
                                     const Vec3& direction, float max_distance);

}  // namespace kq::engine
