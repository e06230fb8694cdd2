#pragma once
// Whether a vehicle in play is in the air, as the scripts ask it (`Vehicle.IsFlying`): the
// mission session tells its host each tick, the hijack scripts' host when a hijack starts.
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::mission {

// An aircraft in one piece whose wheels touch nothing and whose underside is clear of what lies
// below it (or nothing lies below it). False without a physics world or a body.
bool vehicle_in_the_air(const engine::PhysicsWorld* physics, const traffic::VehicleInPlay& vehicle);

}  // namespace kq::alpha::mission
