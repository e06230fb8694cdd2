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

#include "kq-alpha/traffic/debris_pieces.hpp"
#include "kq-alpha/weapons/hero_weapon.hpp"
#include "kq-engine/model/render_model.hpp"
#include "kq-engine/physics/physics_math.hpp"
#include "kq-engine/vehicle/drivable_rig.hpp"
#include "kq-engine/vehicle_damage/damage_model.hpp"

namespace kq::alpha::traffic {

// A gun mount of a vehicle in play, as boarding reads it.
struct MountPlace {
  std::array<std::optional<std::uint32_t>, 2> occupants;
  std::array<std::optional<std::uint32_t>, 2> parts;
  std::uint32_t seats = 0;
  // What the vehicle guns read of it.
  std::uint32_t seat_key = 0;  // the seat that controls it (a name hash)
  std::uint32_t gun = 0;       // 0 or 1
  std::optional<engine::WeaponTemplate> weapon;
  combat::MuzzleRecord muzzle;
  bool breech = false;
  std::vector<std::optional<std::uint32_t>> hardpoints;  // model node indices
  std::uint32_t clip_capacity = 0;  // as the vehicle's launcher mount
  std::uint32_t rounds_used = 0;
};

// A launcher built into the vehicle.
struct OwnLauncher {
  float rate = 0;  // rounds a minute
  std::uint32_t clip_capacity = 0;
  float speed = 0;
  std::optional<float> flash_time;
  std::uint32_t muzzle_key = 0;  // its entry in the combat record's muzzle records
};

// The bomb bay: the bomb template (-1 for none), its blast, where it opens, how often.
struct BombBay {
  std::int32_t bomb = -1;
  engine::BlastTemplate blast;
  engine::Vec3 offset{0, 0, 0};
  float interval = 0;
};

// A damage-model attachment point: its two key words and its model node.
struct Attachment {
  std::uint32_t key0 = 0, key1 = 0;
  std::uint32_t node = 0;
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
  // What combat reads and writes.
  std::string name;  // its model name, for log lines
  float mass = 0;    // kg
  std::optional<float> health;  // the template's; the wreck threshold (at least 1), else 500
  std::optional<std::uint32_t> modifier_key;
  std::optional<std::pair<float, float>> damage_factors;  // for "Bullet" and "BulletLarge"
  std::optional<float> explosion_factor;                  // 1.0 when unset
  std::optional<float> burn_threshold;  // the health left at or below which it burns down
  std::optional<std::uint32_t> driver_seat;
  std::optional<engine::Vec3> seat_point;  // in its own frame
  float gun_pitch = 0, min_pitch = 0, max_pitch = 0;
  BombBay bomb_bay;
  bool own_gun = false;
  engine::Vec3 own_gun_point{0, 0, 0};
  std::optional<OwnLauncher> own_launcher;
  std::uint32_t rounds_fired = 0;
  float turret_yaw = 0, turret_pitch = 0;
  float rotor_angle = 0;  // radians the draw turns its spinning nodes by
  std::vector<Attachment> attachments;
  std::vector<engine::Mat4> pose;  // model-space node matrices of its current pose
  // What the scene's intake, update and draw keep of it: its drawn model, the crew its
  // loader or the mission gave it as (seat, rider), its flying debris and whether its wreck
  // chunks were thrown.
  std::shared_ptr<const engine::RenderModel> model;
  std::vector<std::pair<std::string, std::string>> crew;
  std::vector<scene::DebrisPiece> debris;
  bool debris_thrown = false;
};

// The seat she is given whichever way she boards (getting in, a hijack, the scripts): every
// vehicle put in play is a drivable rig, and its driver's seat is seat 0.
inline constexpr std::uint32_t kDriverSeat = 0;

// Its model key: its rig's, 0 before the rig is there.
std::uint32_t vehicle_model_key(const VehicleInPlay& v);

// Copies what combat, traffic and the sound read of the vehicle's spawn record into its own
// fields: the body's mass and the template's top speed, health, damage row, shot and blast
// factors and burn threshold (each left unset when the template has none).
void take_template_values(VehicleInPlay& v);

// What a vehicle takes on as it is put in play: the template's values (above) and its driver's
// seat, which boarding, the hijack and every "she is driving" test read.
void enter_play(VehicleInPlay& v);

}  // namespace kq::alpha::traffic
