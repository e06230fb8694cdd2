#pragma once
// One step of the physics world: the ray-cast wheels, boat buoyancy and propulsion,
// helicopter flight control, the engine's own step, ragdoll tethers and the budget on loose
// bodies, in that order.
#include <cstdint>

#include "kq-engine/physics/physics_world.hpp"

namespace kq::engine {

inline constexpr std::uint32_t kDynamicBodyBudget = 160;
inline constexpr float kFreezeHeight = -500.0f;

void physics_step(PhysicsWorld& world, float dt);

}  // namespace kq::engine
