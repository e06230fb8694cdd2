#pragma once
// The launches of the vehicle loaders: a parked vehicle (the cheat and shop deliveries, the
// drive run), a vehicle a mission asks for, and one the world step or the traffic spawns.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-alpha/loading/vehicle_loaders.hpp"

namespace kq::alpha::scene {

// What a launch needs of the game: its install copy (none when the island was not indexed
// from an install) and the sending end of its scene-load channel, cloned per launch.
struct VehicleLaunchContext {
  const std::optional<engine::GameInstall>& install;
  const kq::Sender<SceneLoad>& scene_loads;
};

// Without an install nothing is loaded and nothing is reported; the result, when there is
// one, arrives later as a `SceneLoad`.
void start_parked_vehicle_load(const VehicleLaunchContext& game, std::vector<VehicleCandidate> candidates);
void start_mission_vehicle_load(const VehicleLaunchContext& game, std::uint32_t id,
                                std::vector<VehicleCandidate> candidates);
void start_vehicle_model_load(const VehicleLaunchContext& game, std::uint32_t id,
                              std::vector<VehicleCandidate> candidates, SpawnPassThrough values);

}  // namespace kq::alpha::scene
