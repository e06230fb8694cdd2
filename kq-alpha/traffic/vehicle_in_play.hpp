#pragma once
// One record of the game's list of vehicles in play: what traffic, deliveries, scripts and
// the scene's queries read and write of a vehicle. A vehicle with a spawn place and no body is
// given its body there by the world step.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/scene/debris_pieces.hpp"
#include "kq-engine/model/render_model.hpp"
#include "kq-engine/vehicle/drivable_rig.hpp"
#include "kq-engine/vehicle_damage/damage_model.hpp"

namespace kq::alpha::traffic {

// A gun mount of a vehicle in play, as boarding reads it.
struct MountPlace {
  std::array<std::optional<std::uint32_t>, 2> occupants;
  std::array<std::optional<std::uint32_t>, 2> parts;
  std::uint32_t seats = 0;
};

// Where a traffic or spawner order stands: the order's guid, its place and yaw (radians).
struct SpawnPlace {
  std::uint32_t guid = 0;
  std::array<float, 3> place{};
  float yaw = 0;
  friend bool operator==(const SpawnPlace&, const SpawnPlace&) = default;
};

// A box in model space.
struct ModelBox {
  std::array<float, 3> min{};
  std::array<float, 3> max{};
  friend bool operator==(const ModelBox&, const ModelBox&) = default;
};

struct VehicleInPlay {
  std::optional<std::uint32_t> guid;  // the script guid; none for traffic
  std::optional<SpawnPlace> spawn;
  std::optional<std::uint32_t> body;  // its vehicle id in the physics world
  std::optional<float> top_speed;     // m/s, from its template
  float damage = 0;                   // damage taken
  bool wrecked = false;
  ModelBox model_box;
  std::shared_ptr<const engine::DrivableRig> rig;  // the leading reference boarding needs
  std::shared_ptr<const engine::DamageSource> damage_source;
  std::optional<engine::DamageModel> damage_model;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> part_keys;  // per damage part
  std::string kind;
  std::optional<float> drive_state;
  std::vector<MountPlace> mounts;
  std::uint32_t riders = 0;
  // What the scene's intake, update and draw keep of it: its drawn model, the crew its
  // loader or the mission gave it as (seat, rider), its flying debris and whether its wreck
  // chunks were thrown.
  std::shared_ptr<const engine::RenderModel> model;
  std::vector<std::pair<std::string, std::string>> crew;
  std::vector<scene::DebrisPiece> debris;
  bool debris_thrown = false;
};

}  // namespace kq::alpha::traffic
