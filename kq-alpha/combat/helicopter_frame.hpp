#pragma once
// The world frame of a helicopter's entrance: where the grapple hooks on and where she is
// reeled to. Its axes are the helicopter's own; its origin the entrance point.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::combat {

// Present for an intact helicopter that is drawn (its model is in) and has a body with a world
// matrix; the origin is its matrix applied to its seat point (its own origin without one).
std::optional<engine::Mat4> helicopter_frame(const std::vector<traffic::VehicleInPlay>& vehicles,
                                             const engine::PhysicsWorld* physics,
                                             std::uint32_t index);

}  // namespace kq::alpha::combat
