#pragma once
// The loader bodies that bring a vehicle ready to drive: the first candidate model that
// yields a drivable rig, with its collision model and textures.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/loading/scene_load.hpp"
#include "kq-core/channel.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::scene {

struct VehicleCandidate {
  std::string kind;           // the rig builder tells boats, tanks, apcs and helicopters by it
  std::string template_name;  // copied into the rig
  std::uint32_t model = 0;
  friend bool operator==(const VehicleCandidate&, const VehicleCandidate&) = default;
};

// What the spawner puts beside a spawned vehicle and gets back unread.
struct SpawnPassThrough {
  std::vector<CrewEntry> crew;
  std::array<float, 3> position{};
  float yaw = 0;
  friend bool operator==(const SpawnPassThrough&, const SpawnPassThrough&) = default;
};

struct VehicleJob {
  kq::Sender<SceneLoad> tx;
  engine::GameInstall install;
  std::vector<VehicleCandidate> candidates;
  std::string label;
};

inline constexpr std::string_view kNoDrivableModel = "no drivable model";

// The candidate walk: the first candidate with a rig wins; a candidate whose model fails to
// load or read ends the walk with that error (the text with its causes).
std::expected<std::pair<engine::DrivableRig, TexturedModel>, std::string> load_drivable(
    const engine::GameInstall& install, const std::vector<VehicleCandidate>& candidates);

// The procedural tilt-rotor as a loader sends it: its node meshes as the loaded model's
// batches with its materials and bounds, colliding with its own triangles.
TexturedModel osprey_loaded_model();
// Its rig beside that model, built without the archive.
std::pair<engine::DrivableRig, TexturedModel> osprey_vehicle(const VehicleCandidate& candidate);

void load_parked_vehicle(VehicleJob job);
void load_mission_vehicle(VehicleJob job, std::uint32_t id);
void load_spawned_vehicle(VehicleJob job, std::uint32_t id, SpawnPassThrough values);

}  // namespace kq::alpha::scene
