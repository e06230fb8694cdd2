#pragma once
// Routes the mission scripts send vehicles along: the vehicle is steered from point to point
// at the route's haste, and the route is dropped at its end, on a wreck, or when she takes the
// vehicle.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-alpha/traffic/road_traffic_state.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::traffic {

// Stores the route under the guid (haste clamped to 0.05 .. 1, a NaN haste counting as 1);
// an empty list changes nothing. Returns whether it was stored: a point that is not finite
// refuses the whole route with a "paths: " line.
bool set_vehicle_route(VehicleRoutes& routes, std::uint32_t guid, std::vector<std::array<float, 3>> points,
                       float haste);

void drive_scripted_routes(VehicleRoutes& routes, engine::PhysicsWorld& physics, std::span<const VehicleInPlay> vehicles,
                           std::optional<std::size_t> seated_in);

}  // namespace kq::alpha::traffic
