#pragma once
// How far a vehicle could go along its heading turned by a candidate steering angle before its
// front corners meet something steep: the measure the steering picker compares its candidates
// by, so it must come out exactly alike for alike inputs.
#include <cstdint>

#include "kq-engine/physics/physics_world.hpp"

namespace kq::engine {

// What the picker hands over once per pick, shared by every candidate angle.
struct SteeringFrame {
  Vec3 up{0, 1, 0};       // the second column of its world matrix
  Vec3 forward{0, 0, 1};  // the third column
  // Its box in its own frame: the minimum corner's x and y, the maximum corner's x and z.
  float min_x = 0, min_y = 0, max_x = 0, max_z = 0;
  Mat4 matrix{1.0f};
  float look_ahead = 0;       // m, the largest distance of interest
  std::uint32_t vehicle = 0;  // its own physics id, left out of the casts
};

// Hits whose normal's up component is below this block the way; the ground does not.
inline constexpr float kSteepNormalY = 0.8f;

// The clearance in metres for `angle` (radians; the heading turns by minus the angle about the
// up axis), between 0 and the look-ahead: the nearer of the two front corners' blocking hits.
float steering_clearance(const PhysicsWorld& world, const SteeringFrame& frame, float angle);

}  // namespace kq::engine
