#pragma once
// What the traffic of the island reads and writes of the game: the physics world (absent
// before the world is up), the world, the vehicles in play, the catalogue's answer to which
// models a name stands for (absent until the catalogue has arrived) and the start of a
// vehicle's model load.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "kq-alpha/loading/vehicle_launch.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::traffic {

// The candidate models of a name, best first, against the world's name table and the
// catalogue's vehicle list.
using CandidateModels = std::function<std::vector<scene::VehicleCandidate>(std::string_view name)>;

// A vehicle to load and place: its crew of (seat, rider), guid, place, yaw and models.
struct VehicleOrder {
  std::vector<scene::CrewEntry> crew;
  std::uint32_t guid = 0;
  std::array<float, 3> place{};
  float yaw = 0;
  std::vector<scene::VehicleCandidate> models;
  friend bool operator==(const VehicleOrder&, const VehicleOrder&) = default;
};
using StartVehicleLoad = std::function<void(VehicleOrder)>;

// The ids of the layers that are in; absent means every layer counts.
using LayersIn = std::optional<std::set<std::uint32_t>>;

struct TrafficGame {
  engine::PhysicsWorld* physics = nullptr;
  const engine::World& world;
  std::vector<VehicleInPlay>& vehicles;
  const CandidateModels* candidate_models = nullptr;
  StartVehicleLoad start_load;
};

// The game's own start of an order: a loader thread whose vehicle comes back as a scene load.
StartVehicleLoad vehicle_loader_start(scene::VehicleLaunchContext launch);

}  // namespace kq::alpha::traffic
