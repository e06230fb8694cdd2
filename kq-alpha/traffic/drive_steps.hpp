#pragma once
// The steering rule every driver of vehicles in play shares: the heading of a vehicle's
// matrix on the ground, the signed angle toward a target, and the throttle, steering and brake
// that take the vehicle toward a wanted speed.
#include <array>
#include <optional>
#include <vector>

#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/drive.hpp"
#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::traffic {

struct GroundPose {
  float x = 0, z = 0;    // position on the ground
  float hx = 0, hz = 0;  // unit forward axis on the ground, zero when it has none
  engine::Vec3 position{0, 0, 0};
};

GroundPose ground_pose(const engine::Mat4& matrix);

// atan2(cross, dot) of the heading and the unit direction to the target (0 when the target
// is where the vehicle stands).
float angle_toward(const GroundPose& pose, float tx, float tz);

// The wanted speed of a top speed on a bend: top × (1 − min(|angle| / π, 0.6)).
float bend_speed(float top, float angle);

// Throttle toward the wanted speed, steering against the angle, brake above 1.3 × wanted plus
// the margin.
engine::DriveInput drive_toward(float wanted, float speed, float angle, float brake_margin);

inline constexpr engine::DriveInput kIdleInput{0, 0, 0, 1};

float horizontal_distance(float ax, float az, float bx, float bz);

// The vehicles' places for spacing and obstacles: its body's translation when it has a body
// and a matrix, else (when `or_spawn`) its spawn place.
std::optional<engine::Vec3> vehicle_position(const engine::PhysicsWorld& physics, const VehicleInPlay& v,
                                             bool or_spawn);

}  // namespace kq::alpha::traffic
