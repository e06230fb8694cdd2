/*
 * Turns a list of vehicle candidates into one rig with its textured model, and sends it to the
 * scene as the message the job calls for. The three loaders differ only in the message they build;
 * the search, the error log and the send are shared. A failed job logs under its label and sends
 * nothing.
 */
#include "kq-alpha/scene/vehicle_loaders.hpp"

#include <memory>

#include "kq-alpha/scene/loader_threads.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/osprey/osprey.hpp"
#include "kq-engine/physics/collision.hpp"

namespace kq::alpha::scene {

std::pair<engine::DrivableRig, TexturedModel> osprey_vehicle(const VehicleCandidate& candidate) {
  engine::DrivableRig rig = engine::build_osprey_nodes(candidate.kind, candidate.template_name, candidate.model);
  // The generated aircraft has no PHY2 data: its hull box is what it collides with.
  const engine::RigBox& hull = engine::build_osprey_data().hull_box;
  TexturedModel model;
  // The box is given by half its size on each axis: a hull from -2 to 4 gives 3.
  model.model.collision = engine::box_shape((hull.max - hull.min) * 0.5f);
  return {std::move(rig), std::move(model)};
}

std::expected<std::pair<engine::DrivableRig, TexturedModel>, std::string> load_drivable(
    const engine::GameInstall& install, const std::vector<VehicleCandidate>& candidates) {
  auto opened = engine::open_game_archive(install);
  if (!opened) return std::unexpected(kq::display_chain(opened.error()));
  auto store = std::make_shared<engine::AssetStore>(std::move(*opened));
  // The first candidate that yields a rig wins, so their order matters. A model that cannot be
  // read or parsed ends the whole search with its error; only a model that gives no rig lets the
  // next one be tried.
  for (const VehicleCandidate& c : candidates) {
    // Tested before any read, since this aircraft is built in code and not from the candidate's
    // model bytes.
    if (c.model == engine::kOspreyModelKey) return osprey_vehicle(c);
    auto bytes = engine::read_model_bytes(*store, c.model);
    if (!bytes) return std::unexpected(kq::display_chain(bytes.error()));
    auto read = engine::load_model_asset(*bytes);
    if (!read) return std::unexpected(kq::display_chain(read.error()));
    auto rig = engine::build_drivable(c.kind, c.template_name, c.model, *read);
    if (!rig) continue;
    auto loaded = engine::load_model_with_collision(*bytes, store, 0);
    if (!loaded) return std::unexpected(kq::display_chain(loaded.error()));
    TexturedModel model{std::move(*loaded), {}};
    attach_model_textures(model, *store, kLoaderTextureWidth);
    // The model keeps a handle on the store; the job's archive goes with the message.
    return std::pair{std::move(*rig), std::move(model)};
  }
  return std::unexpected(std::string(kNoDrivableModel));
}

namespace {

// `make` runs at most once and before this returns, so it may move out of what it captured.
template <class Make>
void run_vehicle_job(VehicleJob& job, Make make) {
  auto found = load_drivable(job.install, job.candidates);
  if (!found) {
    kq::log_line(kq::format("{}: {}", job.label, found.error()));
    return;
  }
  send_or_drop(job.tx, make(std::move(found->first), std::move(found->second)));
}

}  // namespace

void load_parked_vehicle(VehicleJob job) {
  run_vehicle_job(job, [](engine::DrivableRig rig, TexturedModel model) {
    return SceneLoad(VehicleLoaded{std::move(rig), std::move(model)});
  });
}

void load_mission_vehicle(VehicleJob job, std::uint32_t id) {
  run_vehicle_job(job, [id](engine::DrivableRig rig, TexturedModel model) {
    return SceneLoad(MissionVehicleLoaded{std::move(rig), std::move(model), id});
  });
}

void load_spawned_vehicle(VehicleJob job, std::uint32_t id, SpawnPassThrough values) {
  // Capturing by reference lets the crew be moved out of `values`, which outlives the call.
  run_vehicle_job(job, [&](engine::DrivableRig rig, TexturedModel model) {
    return SceneLoad(ParkedVehicleLoaded{std::move(rig), std::move(values.crew), std::move(model), id,
                                         values.position, values.yaw});
  });
}

}  // namespace kq::alpha::scene
