/*
 * Small pure functions that turn a vehicle's matrix and a target into drive input. A driver takes
 * ground_pose, feeds it to angle_toward, and uses that angle both for bend_speed and for the
 * steering in drive_toward.
 */
#include "kq-alpha/traffic/drive_steps.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::traffic {

GroundPose ground_pose(const engine::Mat4& m) {
  GroundPose p;
  p.position = engine::Vec3(m[3]);
  p.x = p.position.x;
  p.z = p.position.z;
  const float fx = m[2].x, fz = m[2].z;
  // A vehicle pointing straight up or down gives an infinite inverse here, and its heading stays
  // zero.
  const float inv = 1.0f / std::sqrt(fx * fx + fz * fz);
  if (std::isfinite(inv) && inv > 0.0f) {
    p.hx = fx * inv;
    p.hz = fz * inv;
  }
  return p;
}

float angle_toward(const GroundPose& pose, float tx, float tz) {
  float dx = tx - pose.x, dz = tz - pose.z;
  const float inv = 1.0f / std::sqrt(dx * dx + dz * dz);
  if (std::isfinite(inv) && inv > 0.0f) {
    dx *= inv;
    dz *= inv;
  } else {
    dx = dz = 0;
  }
  // Facing +z with the target toward +x gives -π/2, which drive_toward turns into full positive
  // steering.
  return std::atan2(pose.hx * dz - pose.hz * dx, pose.hx * dx + pose.hz * dz);
}

float bend_speed(float top, float angle) {
  // A top speed of 20 gives 10 at a right angle and never less than 8.
  return top * (1.0f - std::min(std::fabs(angle) / std::numbers::pi_v<float>, 0.6f));
}

engine::DriveInput drive_toward(float wanted, float speed, float angle, float brake_margin) {
  engine::DriveInput in;
  // The floor of 1 avoids dividing by zero when the wanted speed is 0.
  in.throttle = std::clamp((wanted - speed) / std::max(wanted, 1.0f), -1.0f, 1.0f);
  in.steering = std::clamp(angle / -0.6f, -1.0f, 1.0f);
  in.brake = speed > 1.3f * wanted + brake_margin ? 1 : 0;
  in.idle = 0;
  return in;
}

float horizontal_distance(float ax, float az, float bx, float bz) {
  const float dx = ax - bx, dz = az - bz;
  return std::sqrt(dx * dx + dz * dz);
}

std::optional<engine::Vec3> vehicle_position(const engine::PhysicsWorld& physics, const VehicleInPlay& v,
                                             bool or_spawn) {
  if (v.body) {
    if (auto m = engine::vehicle_matrix(physics, *v.body)) return engine::Vec3((*m)[3]);
  }
  if (or_spawn && v.spawn) return engine::Vec3(v.spawn->place[0], v.spawn->place[1], v.spawn->place[2]);
  return std::nullopt;
}

}  // namespace kq::alpha::traffic
