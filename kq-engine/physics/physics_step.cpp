/*
 * Advances the world by one step. Wheels, boats and helicopters act first, from input stored
 * beforehand, by changing impulses, velocities and gravity scales; the engine's step then
 * integrates them together with everything else. Tethers and the freezing of loose bodies come
 * last because they work on the positions that step produced.
 */
#include "kq-engine/physics/physics_step.hpp"

#include <algorithm>
#include <cmath>

#include "kq-engine/physics/engine_drive.hpp"
#include "kq-engine/physics/ragdoll.hpp"

namespace kq::engine {

namespace {

constexpr float kGravity = 9.81f;

// Gives zero when the nose points straight up or down; callers must cope with that.
Vec3 horizontal_forward(const Quat& rotation) {
  const Vec3 f = rotation * Vec3(0, 0, 1);
  return normalize_or_zero(Vec3(f.x, 0, f.z));
}

void float_boat(PhysicsWorld& world, VehicleBody& v, float sea, float dt) {
  RigidEngine& e = *world.engine;
  const auto pose = e.pose(v.chassis);
  if (!pose) return;
  const Vec3 f = horizontal_forward(pose->rotation);
  // The horizontal axis across the heading: forward +z gives +x.
  const Vec3 r(f.z, 0, -f.x);
  const float m = v.mass;
  const Vec3 vel0 = e.linear_velocity(v.chassis);
  const auto& points = *v.hull_points;
  const float n = float(std::max<std::size_t>(points.size(), 1));

  // 3a-3b: buoyancy; the water line rises towards the bow as the boat planes.
  const float cap = v.wrecked ? 0.4f : 3.0f;
  const float planing = v.wrecked ? 0.0f : std::clamp(glm::dot(vel0, f) / 12, 0.0f, 1.0f);
  // Starts above 0 because the planing term divides by it.
  float length = 0.1f;
  for (const Vec3& p : points) length = std::max(length, std::fabs(p.z));
  std::uint32_t submerged = 0;
  for (const Vec3& p : points) {
    const Vec3 at = isometry_apply(*pose, p);
    // At full planing the water counts as 0.55 higher at the foremost point and 0.05 at the
    // rearmost of a hull reaching equally far both ways; at rest nothing is added.
    const float depth = (p.z * 0.25f / length + 0.3f) * planing + sea - at.y;
    if (!(depth > 0)) continue;
    ++submerged;
    // A point 0.35 deep carries exactly its share of the weight. Pushing at the point itself, not
    // at the centre, is what rights a tilted hull.
    e.apply_impulse(v.chassis, Vec3(0, std::min(depth / 0.35f, cap) * m * kGravity / n * dt, 0), at);
  }
  // 3c: no propulsion out of the water.
  if (submerged == 0) return;
  // Scales thrust, drag and turning below, so a boat half out of the water has half of each.
  const float s = float(submerged) / n;

  // 3d: thrust along the heading and drag.
  float throttle = 0, steering = 0;
  bool brake = false, idle = false;
  if (!v.wrecked) {
    throttle = std::clamp(v.boat_input.throttle, -1.0f, 1.0f);
    steering = std::clamp(v.boat_input.steering, -1.0f, 1.0f);
    brake = v.boat_input.brake != 0;
    idle = v.boat_input.idle != 0;
  }
  const BoatTuning& b = v.boat;
  // The lift just given counts: what follows sets the whole velocity.
  const Vec3 vel = e.linear_velocity(v.chassis);
  float u = glm::dot(vel, f);
  if (throttle != 0 && !brake && !idle) {
    const std::array<float, 8> curve{b.thrust_ratios[0], b.thrust_ratios[1], b.thrust_ratios[2],
                                     b.thrust_ratios[3], b.thrust, b.reverse_thrust,
                                     b.reverse_speed, b.forward_drag};
    u += torque_ratio_at(curve, u, v.max_speed, throttle < 0) * throttle * dt * s;
  }
  // Throttle against the motion adds the brake drag on top of the reversed thrust.
  const bool braking = brake || idle || u * throttle < -0.5f;
  // Capped at 1, so drag can stop the boat but not throw it backwards.
  u *= 1 - std::min((b.forward_drag + (braking ? b.brake_drag : 0.0f)) * dt * s, 1.0f);
  if (throttle < 0 && !braking) u = std::max(u, -b.reverse_speed);

  // 3e: the new velocity and the turn.
  if (!e.is_dynamic(v.chassis)) return;
  const float lateral = glm::dot(vel, r);
  // The velocity is rebuilt from its parts along the heading, across it and upwards, each with its
  // own drag.
  const Vec3 nv = f * u + r * (lateral * (1 - std::min(b.side_drag * dt * s, 1.0f))) +
                  Vec3(0, vel.y * (1 - std::min(b.vertical_drag * dt * s, 1.0f)), 0);
  if (nv != vel) e.set_linear_velocity(v.chassis, nv);
  // How well the rudder bites. Nearly still, only throttle gives a weak turn; at speed 3 it is
  // 0.5, full from 6, and negative astern, which swaps the turning direction.
  const float k = std::fabs(u) < 0.9f ? throttle * 0.15f : std::clamp(u / 6, -1.0f, 1.0f);
  const Vec3 up = pose->rotation * Vec3(0, 1, 0);
  const Vec3 w = e.angular_velocity(v.chassis);
  float yaw = glm::dot(w, up);
  const Vec3 rest = (w - up * yaw) * (1 - std::min(2.5f * dt * s, 1.0f));
  // The yaw rate moves towards the commanded one, while pitch and roll rates in rest just die
  // away.
  yaw += (steering * 0.9f * k - yaw) * std::min(3 * dt * s, 1.0f);
  const Vec3 nw = up * yaw + rest;
  if (nw != w) e.set_angular_velocity(v.chassis, nw);
}

void fly_helicopter(PhysicsWorld& world, VehicleBody& v, float dt) {
  RigidEngine& e = *world.engine;
  // 4a: an engine that is off, or a wreck, falls.
  if (v.heli_state == 1 || v.wrecked) {
    if (e.gravity_scale(v.chassis) != 1) e.set_gravity_scale(v.chassis, 1);
    return;
  }
  // In flight the velocity is steered directly, so gravity is switched off and must be restored
  // above when the engine stops.
  if (e.gravity_scale(v.chassis) != 0) e.set_gravity_scale(v.chassis, 0);
  const auto pose = e.pose(v.chassis);
  if (!pose) return;
  const FlightTuning& t = v.helicopter;

  // 4b.
  const float fi = std::clamp(v.heli_input.forward, -1.0f, 1.0f);
  const float ti = std::clamp(v.heli_input.turn, -1.0f, 1.0f);
  const float ci = std::clamp(v.heli_input.climb, -1.0f, 1.0f);
  Vec3 heading = horizontal_forward(pose->rotation);
  // A vertical nose has no heading; a fixed one keeps the angle defined.
  if (heading == Vec3(0)) heading = Vec3(0, 0, 1);
  const float angle = std::atan2(heading.x, heading.z);
  // Shares of the gap closed in this step: at dt 1/60, 1 percent across and 2.5 percent in height.
  const float bh = std::min(0.6f * dt, 1.0f), bv = std::min(1.5f * dt, 1.0f);

  // 4c: velocity towards the commanded one.
  const Vec3 vel = e.linear_velocity(v.chassis);
  const Vec3 want_h = heading * (t.forward * fi);
  const Vec3 h(vel.x, 0, vel.z);
  const Vec3 nh = h + (want_h - h) * bh;
  const float ny = vel.y + (t.climb * ci - vel.y) * bv;
  const Vec3 nv(nh.x, ny, nh.z);
  if (nv != vel) e.set_linear_velocity(v.chassis, nv);
  // Bank grows with horizontal speed, so turning while hovering stays level.
  const float q = std::min(glm::length(nh) / std::max(t.bank_speed, 1.0f), 1.0f);

  // 4d: the attitude: heading, then pitch about x, then bank about z.
  const Quat target = glm::angleAxis(angle, Vec3(0, 1, 0)) *
                      glm::angleAxis(fi * t.pitch, Vec3(1, 0, 0)) *
                      glm::angleAxis(-ti * t.roll_bank * q, Vec3(0, 0, 1));
  // The rotation still missing, in world axes; its vector part is the axis times the sine of half
  // the angle.
  const Quat d = target * glm::conjugate(pose->rotation);
  const Vec3 vec(d.x, d.y, d.z);
  const float vlen = glm::length(vec);
  Vec3 err(0);
  if (vlen >= 1e-8f) {
    // d and -d are the same rotation. Taking the size of w and flipping the sign of the angle
    // picks the shorter way round.
    const float a = 2 * std::atan2(vlen, std::fabs(d.w));
    err = vec / vlen * (d.w < 0 ? -a : a);
  }
  const float stiffness = (t.pitch_accel + t.roll_accel) * 1.5f;
  // Only tilt follows the error. Yaw comes straight from the turn input, as the target is built on
  // the present heading.
  const Vec3 nw(err.x * stiffness, ti * t.yaw * 0.35f, err.z * stiffness);
  if (nw != e.angular_velocity(v.chassis)) e.set_angular_velocity(v.chassis, nw);
}

}  // namespace

// The dt stored here is what drive_vehicle reads on its next call.
void physics_step(PhysicsWorld& world, float dt) {
  RigidEngine& e = *world.engine;
  // 1.
  world.step_length = dt;
  // 2. Wheels, driven by our step rather than by the engine's.
  for (VehicleBody& v : world.vehicles) {
    if (!v.live) continue;
    // Recorded before the wheels or the engine change it, and for parked vehicles too.
    v.velocity_before_step = e.contains(v.chassis) ? e.linear_velocity(v.chassis) : Vec3(0);
    if (v.parked) continue;
    bool driven = false;
    for (std::size_t i = 0; i < e.wheel_count(v.controller); ++i) {
      driven = driven || e.wheel(v.controller, i).engine_force != 0;
    }
    if (driven) e.wake(v.chassis);  // Bullet does not wake a chassis for its engine
    e.update_vehicle(v.controller, dt);
  }
  // 3. Boats float only on a sea.
  if (world.sea_level) {
    for (VehicleBody& v : world.vehicles) {
      if (v.live && v.hull_points && !v.parked) float_boat(world, v, *world.sea_level, dt);
    }
  }
  // 4.
  for (VehicleBody& v : world.vehicles) {
    if (v.live && v.heli_state != 2 && !v.parked) fly_helicopter(world, v, dt);
  }
  // 5.
  e.step(dt);
  // 6.
  enforce_ragdoll_tethers(world);
  // 7. The newest 160 loose bodies stay simulated; the rest, and any that fell out of the
  // world, freeze where they lie.
  std::uint32_t count = 0;
  // Walks from the newest slot back, counting bodies that are still dynamic: with 162 of them the
  // two oldest freeze. Frozen ones no longer count in later steps.
  for (std::size_t i = world.dynamic_bodies.size(); i-- > 0;) {
    const DynamicBodySlot& slot = world.dynamic_bodies[i];
    if (slot.present != 1 || !e.is_dynamic(slot.body)) continue;
    ++count;
    const auto pose = e.pose(slot.body);
    if (count > kDynamicBodyBudget || (pose && pose->translation.y < kFreezeHeight)) {
      e.set_fixed(slot.body, true, false);
    }
  }
}

}  // namespace kq::engine
