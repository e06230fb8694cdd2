#pragma once
// The drivers of road traffic: each vehicle follows a lane of its road point by point, turns
// onto another road at a junction (or turns around at a dead end), slows for bends, stops for
// what stands in its lane and tries to pass it after a while. A vehicle she gets into leaves
// the traffic for good.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-alpha/traffic/road_traffic_state.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::traffic {

void step_vehicle_drivers(RoadTraffic& traffic, engine::PhysicsWorld& physics, std::span<const VehicleInPlay> vehicles,
                          std::span<const engine::RoadRecord> roads, std::optional<std::size_t> seated_in,
                          const std::optional<engine::Vec3>& hero, float dt);

// Where a vehicle on that lane aims when it drives toward the road point.
std::array<float, 3> road_lane_point(const engine::RoadRecord& road, std::uint32_t point, bool forward,
                                     std::uint32_t lane);

std::vector<engine::Vec3> obstacle_points(std::span<const VehicleInPlay> vehicles, const engine::PhysicsWorld& physics,
                                          const std::optional<engine::Vec3>& extra);

}  // namespace kq::alpha::traffic
