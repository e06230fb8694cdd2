#pragma once
// The traffic run of --traffic: the island played for the given seconds so that its traffic
// spawns and drives, with a report every 5 s of game time: the spawners' vehicles with their
// place, speed and waypoint, the nearest spawners with a route, and each vehicle on a road
// with its distance off the road's line.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kq-alpha/testruns/scenario.hpp"
#include "kq-alpha/traffic/road_traffic_state.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::testruns {

inline constexpr float kTrafficReportEvery = 5.0f;  // s of game time
inline constexpr std::size_t kNearestSpawners = 5;

// The spawner traffic's lines, each indented by two blanks (its sub-lines by four).
std::vector<std::string> traffic_report(const traffic::SpawnerTraffic& state,
                                        const engine::PhysicsWorld& physics,
                                        std::span<const traffic::VehicleInPlay> vehicles,
                                        const engine::Vec3& her);

// The horizontal distance of (x, z) from the road's line; the largest float for a road of fewer
// than two points.
float distance_off_line(std::span<const engine::Vec3f> line, float x, float z);

// One vehicle's road line, when it is road traffic on a known road with a body and a matrix.
std::optional<std::string> vehicle_summary_text(const traffic::RoadTraffic& state,
                                                const engine::PhysicsWorld& physics,
                                                std::span<const engine::RoadRecord> roads,
                                                const traffic::VehicleInPlay& vehicle);

std::expected<void, Error> run_traffic_shot(ScenarioInputs& in, float seconds);

}  // namespace kq::alpha::testruns
