/*
 * Packs the install, the sender and the candidates into a VehicleJob and starts a loader thread on
 * it, for each of three kinds of vehicle. Every start function builds its job through vehicle_job
 * and returns at once when there is no install. The thread's closure holds everything by value, so
 * it needs nothing of the caller's context.
 */
#include "kq-alpha/loading/vehicle_launch.hpp"

#include "kq-alpha/loading/loader_threads.hpp"

namespace kq::alpha::scene {

namespace {

std::optional<VehicleJob> vehicle_job(const VehicleLaunchContext& game, std::vector<VehicleCandidate>& candidates,
                                      std::string label) {
  if (!game.install) return std::nullopt;
  return VehicleJob{game.scene_loads, *game.install, std::move(candidates), std::move(label)};
}

}  // namespace

void start_parked_vehicle_load(const VehicleLaunchContext& game, std::vector<VehicleCandidate> candidates) {
  auto job = vehicle_job(game, candidates, "parked vehicle");
  if (!job) return;
  // Copied first: the job keeps its own label for log lines, and the call below moves the job
  // away.
  std::string label = job->label;
  spawn_loader(std::move(label), [job = std::move(*job)]() mutable { load_parked_vehicle(std::move(job)); });
}

void start_mission_vehicle_load(const VehicleLaunchContext& game, std::uint32_t id,
                                std::vector<VehicleCandidate> candidates) {
  auto job = vehicle_job(game, candidates, request_label("mission vehicle ", id));
  if (!job) return;
  std::string label = job->label;
  spawn_loader(std::move(label), [job = std::move(*job), id]() mutable { load_mission_vehicle(std::move(job), id); });
}

void start_vehicle_model_load(const VehicleLaunchContext& game, std::uint32_t id,
                              std::vector<VehicleCandidate> candidates, SpawnPassThrough values) {
  auto job = vehicle_job(game, candidates, request_label("vehicle ", id));
  if (!job) return;
  std::string label = job->label;
  // Mutable, since the body moves its captures out; it can therefore run only once.
  spawn_loader(std::move(label), [job = std::move(*job), id, values = std::move(values)]() mutable {
    load_spawned_vehicle(std::move(job), id, std::move(values));
  });
}

}  // namespace kq::alpha::scene
