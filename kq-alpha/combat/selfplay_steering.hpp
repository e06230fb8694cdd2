#pragma once
// The self-play driver's tests once it has chosen where to go and what to shoot: a steering
// angle with room ahead, an obstacle in front of a vehicle, whether a vehicle gun's aim has
// settled or its target lies beyond its pitch, one rate-limited step of her aim, and the
// homing turn of flying ordnance.
#include <cstdint>
#include <functional>

#include "kq-alpha/player/hero_character.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::combat {

using engine::Vec3;

struct GunState {
  float pitch = 0;
  float min_pitch = 0;
  float max_pitch = 0;
};

struct GunMount {
  Vec3 point{0, 0, 0};      // in the vehicle's frame
  Vec3 direction{0, 0, 1};  // unit, in the vehicle's frame
};

struct AimStep {
  float yaw_change = 0;
  float pitch_change = 0;
  float error = 0;
  friend bool operator==(const AimStep&, const AimStep&) = default;
};

// How far the vehicle can drive along a steering angle, up to the clearance asked for.
using SteeringClearance = std::function<float(float angle, float clearance)>;

float pick_steering(const SteeringClearance& clearance, float wanted, float speed);
bool obstacle_ahead(const engine::PhysicsWorld& physics, std::uint32_t vehicle, const traffic::ModelBox& box,
                    float distance);
bool gun_aim_settled(const engine::Mat4& frame, const GunState& gun, const Vec3& target, const GunMount& mount);
bool target_beyond_pitch_limit(const engine::Mat4& frame, const GunState& gun, const Vec3& target, const GunMount& mount);
AimStep autoplay_aim_at(const player::HeroCharacter& hero, float dt, const Vec3& target);
void turn_toward_point(Vec3& velocity, const Vec3& from, const Vec3& target, float cone_degrees, float rate_degrees,
                       float dt);

}  // namespace kq::alpha::combat
