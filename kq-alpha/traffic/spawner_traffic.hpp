#pragma once
// The island's simple spawners: each places one vehicle when she comes within its reach,
// picked from its own list, and drives it along its path when it has one. At most eight
// vehicles of spawners with a path and eight of the others are out at once, nearer spawners
// first; a wreck waits out its spawner's respawn delay.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/traffic/road_traffic_state.hpp"
#include "kq-alpha/traffic/traffic_game.hpp"

namespace kq::alpha::traffic {

inline constexpr std::uint32_t kSpawnerTrafficSeed = 0x9e3779b9;

void spawn_traffic(SpawnerTraffic& traffic, TrafficGame& game, const engine::Vec3& hero, const LayersIn& layers_in,
                   float dt);

void drive_spawner_vehicles(SpawnerTraffic& traffic, engine::PhysicsWorld& physics,
                            std::span<const VehicleInPlay> vehicles, std::optional<std::size_t> seated_in);

// Whether she took the spawner vehicle at `i`: it is then neither driven nor counted as live,
// and its spawner may place another, which is.
bool taken_by_her(const SpawnerTraffic& traffic, std::span<const VehicleInPlay> vehicles, std::size_t i);
// The spawner's layer, none for a spawner of a static layer.
std::optional<std::uint32_t> spawner_layer(const engine::Spawner& spawner);
bool spawner_has_path(const engine::Spawner& spawner);
// How near she must come: its radius when above 0, else its row's optional value, else 0.
float reach_of(const engine::Spawner& spawner);
// What it spawns as (name, weight) pairs, for log lines.
std::vector<std::pair<std::string, float>> list_form(const engine::Spawner& spawner);

}  // namespace kq::alpha::traffic
