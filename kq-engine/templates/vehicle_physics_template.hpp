#pragma once
// A vehicle entity's physics values: mass and speed, damage classes, cameras, gearbox,
// handling, tank, helicopter, boat and bike tuning, turret and the linked weapon. No vehicle
// kind is stored: users go by which blocks are present.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/templates/modifier_table.hpp"

namespace kq::engine {

struct PitchRange {
  float min = 0.0f;
  float max = 0.0f;
  friend bool operator==(const PitchRange&, const PitchRange&) = default;
};

struct TankCamera {
  PitchRange pitch_range;
  float distance = 0.0f;
  float height = 0.0f;
  float pitch = 0.0f;
  friend bool operator==(const TankCamera&, const TankCamera&) = default;
};

// The gearbox block, g0 to g17 in field order.
struct Gearbox {
  float torque_factor_min_rpm = 0.0f;  // g0
  float torque_factor_max_rpm = 0.0f;  // g1
  float engine_torque = 0.0f;          // g2
  float min_rpm = 0.0f;                // g3
  float opt_rpm = 0.0f;                // g4
  float max_rpm = 0.0f;                // g5
  float upshift_rpm = 0.0f;            // g6
  float downshift_rpm = 0.0f;          // g7
  float clutch_delay = 0.0f;           // g8
  float primary_ratio = 0.0f;          // g9
  std::array<float, 5> gear_ratios{};  // g10 to g14, gears 1 to 5
  float reverse_ratio = 0.0f;          // g15
  float wheel_radius = 0.0f;           // g16
  float reverse_speed = 0.0f;          // g17, m/s
  friend bool operator==(const Gearbox&, const Gearbox&) = default;
};

struct Handling {
  float front_brake = 0.0f;
  float rear_brake = 0.0f;
  float front_side_friction = 0.0f;
  float rear_side_friction = 0.0f;
  float front_suspension_stiffness = 0.0f;
  float rear_suspension_stiffness = 0.0f;
  float front_suspension_damping = 0.0f;
  float rear_suspension_damping = 0.0f;
  float max_steer_angle = 0.0f;  // radians as stored
  float steer_speed = 0.0f;
  float low_speed_limit = 0.0f;  // m/s
  float low_speed_steer_speed = 0.0f;
  friend bool operator==(const Handling&, const Handling&) = default;
};

struct TorqueCurve {
  std::array<float, 4> ratios{};
  friend bool operator==(const TorqueCurve&, const TorqueCurve&) = default;
};

struct FlightTuning {
  float climb = 0.0f;
  float forward = 0.0f;
  float sideways = 0.0f;
  float yaw = 0.0f;
  float low_speed = 0.0f;
  float low_speed_yaw = 0.0f;
  float pitch = 0.0f;
  float pitch_accel = 0.0f;
  float roll_side = 0.0f;
  float roll_bank = 0.0f;
  float roll_accel = 0.0f;
  float bank_speed = 0.0f;
  friend bool operator==(const FlightTuning&, const FlightTuning&) = default;
};

// The boat block, b0 to b10 in field order.
struct BoatTuning {
  std::array<float, 4> thrust_ratios{};  // b0 to b3
  float thrust = 0.0f;                   // b4
  float reverse_thrust = 0.0f;           // b5
  float reverse_speed = 0.0f;            // b6, m/s
  float forward_drag = 0.0f;             // b7
  float side_drag = 0.0f;                // b8
  float vertical_drag = 0.0f;            // b9
  float brake_drag = 0.0f;               // b10
  friend bool operator==(const BoatTuning&, const BoatTuning&) = default;
};

struct BikeTuning {
  float air_control_pitch = 0.0f;
  float air_control_yaw = 0.0f;
  float roll_stability = 0.0f;
  float extra_roll_damping = 0.0f;
  float extra_pitch_damping = 0.0f;
  float extra_yaw_damping = 0.0f;
  friend bool operator==(const BikeTuning&, const BikeTuning&) = default;
};

struct HeliCamera {
  float distance = 0.0f;
  float pitch = 0.0f;
  friend bool operator==(const HeliCamera&, const HeliCamera&) = default;
};

struct YawLimits {
  float min = 0.0f;
  float max = 0.0f;
  friend bool operator==(const YawLimits&, const YawLimits&) = default;
};

// Angles in radians.
struct TurretTemplate {
  std::optional<YawLimits> yaw_limits;
  float yaw_speed = 0.0f;
  float yaw_accel = 0.0f;
  float min_pitch = 0.0f;
  float max_pitch = 0.0f;
  float pitch_speed = 0.0f;
  float pitch_accel = 0.0f;
  bool main = false;  // the row came by the name "main_turret"
  friend bool operator==(const TurretTemplate&, const TurretTemplate&) = default;
};

struct MountedWeapon {
  std::optional<float> muzzle_flash_duration;
  std::optional<std::uint32_t> sound_bank;
  std::uint32_t weapon = 0;
  float rate_of_fire = 0.0f;
  std::uint32_t clip_size = 0;
  float velocity = 0.0f;
  float max_velocity = 0.0f;
  float gravity_scale = 1.0f;
  friend bool operator==(const MountedWeapon&, const MountedWeapon&) = default;
};

struct BulletFactors {
  float bullet = 0.0f;
  float bullet_large = 0.0f;
  friend bool operator==(const BulletFactors&, const BulletFactors&) = default;
};

struct VehiclePhysicsTemplate {
  std::optional<float> mass;
  std::optional<float> max_speed;  // m/s
  std::optional<float> health;
  std::optional<std::uint8_t> armor;  // 1 to 4
  std::optional<float> explosion_force_fudge;
  std::optional<float> tick_damage_threshold;
  std::optional<BulletFactors> bullet_factors;
  std::optional<std::uint32_t> modifier_key;
  std::optional<TankCamera> tank_camera;
  std::optional<Gearbox> gearbox;
  std::optional<Handling> handling;
  std::optional<TorqueCurve> torque_curve;
  std::optional<FlightTuning> helicopter;
  std::optional<BoatTuning> boat;
  std::optional<BikeTuning> bike;
  std::optional<HeliCamera> heli_camera;
  std::optional<TurretTemplate> turret;
  std::optional<MountedWeapon> mounted_weapon;
  friend bool operator==(const VehiclePhysicsTemplate&, const VehiclePhysicsTemplate&) = default;
};

// What `read_mounted_weapon_fields` reads through; refers to views it does not own.
struct WeaponClassViews {
  const ClassView& weapon_projectile_base;
  const ClassView& weapon_effects;
  const ClassView& sound_effect;
  const ClassView& controller_velocity;
  const ClassView& projectile_physics;
  const ClassView& red_effect_component;
};

// What `read_vehicle_physics` reads through; refers to views it does not own.
struct VehicleClassViews {
  const ClassView& tank;
  const ClassView& car;
  const ClassView& boat;
  const ClassView& helicopter;
  const ClassView& health;
  const ClassView& object_hint;
  const ClassView& explosion_fudge;
  const ClassView& tick_damage;
  const ClassView& modifier_key;
  const ModifierTable* modifier_table;  // none when the world has no table
  const ClassView& turret;
  const ClassView& tank_camera;
  const ClassView& physical_link;
  WeaponClassViews weapons;
  const ClassView& helicopter_camera;
};

VehiclePhysicsTemplate read_vehicle_physics(const VehicleClassViews& views, std::uint32_t entity);
std::optional<MountedWeapon> read_mounted_weapon_fields(const WeaponClassViews& views,
                                                        std::uint32_t weapon);
std::optional<std::uint32_t> vehicle_modifier_key(const ClassView& modifier_key,
                                                  std::uint32_t entity);

}  // namespace kq::engine
