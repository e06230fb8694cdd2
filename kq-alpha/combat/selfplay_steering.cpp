/*
 * Computes driving and aiming decisions from the present state and hands them back, leaving nearly
 * all effects to the caller. The vehicle tests probe for room through a callback or through rays
 * cast from the vehicle's nose. The two gun tests turn the mount into world space and compare its
 * aim with the line to the target. The hero's aim step returns yaw and pitch changes without
 * applying them, while the homing turn rewrites the velocity it is given.
 */
#include "kq-alpha/combat/selfplay_steering.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "kq-alpha/combat/shots.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::combat {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The fallback covers a zero-length vector, such as a target exactly at the muzzle, so callers get
// a usable direction.
Vec3 unit_or(const Vec3& v, const Vec3& fallback) {
  const Vec3 u = engine::normalize_or_zero(v);
  return glm::dot(u, u) > 0 ? u : fallback;
}

// The world aim direction and muzzle of a mount.
std::pair<Vec3, Vec3> mount_in_world(const engine::Mat4& frame, const GunMount& mount) {
  // A w of 0 rotates the direction without moving it; a w of 1 also adds the vehicle's position to
  // the muzzle point.
  return {Vec3(frame * glm::vec4(mount.direction, 0.0f)), Vec3(frame * glm::vec4(mount.point, 1.0f))};
}

}  // namespace

float pick_steering(const SteeringClearance& clearance, float wanted, float speed) {
  // The room asked for grows with speed up to 25: at speed 10 it is 21, and from about 12.7 upward
  // it stays at 25.
  const float needed = std::min(std::fabs(speed) * 1.5f + 6.0f, 25.0f);
  const float w = std::fmin(std::fmax(wanted, -1.4f), 1.4f);
  if (clearance(w, needed) >= needed) return w;
  float best = w;
  float best_score = -std::numeric_limits<float>::infinity();
  bool first = true;
  // Tries offsets of 0.15 to 1.5 on both sides of the wanted angle. Each unit of deviation costs 4
  // of clearance, so 0.3 off with 12 clear scores 10.8 and beats 0.6 off with 13 clear, which
  // scores 10.6. On a tie the earlier candidate stays, meaning the smaller offset, then the
  // negative side.
  for (int k = 1; k <= 10; ++k) {
    for (const float sign : {-1.0f, 1.0f}) {
      const float a = std::fmin(std::fmax(w + sign * 0.15f * static_cast<float>(k), -1.4f), 1.4f);
      const float score = clearance(a, needed) - 4.0f * std::fabs(a - w);
      if (first || score > best_score) {
        best = a;
        best_score = score;
        first = false;
      }
    }
  }
  return best;
}

bool obstacle_ahead(const engine::PhysicsWorld& physics, std::uint32_t vehicle, const traffic::ModelBox& box,
                    float distance) {
  const auto m = engine::vehicle_matrix(physics, vehicle);
  if (!m) return false;
  const Vec3 forward = Vec3((*m)[2]);
  for (const float x : {box.min[0] + 0.1f, 0.0f, box.max[0] - 0.1f}) {
    for (const float y : {box.min[1] + 0.8f, box.min[1] + 1.5f}) {
      // Rays start 0.2 inside the front face, so something touching the nose is still met; the
      // cast adds the same 0.2 back to the distance.
      const Vec3 from = Vec3(*m * glm::vec4(x, y, box.max[2] - 0.2f, 1.0f));
      const auto hit = engine::ray_cast_excluding_vehicle(physics, from, forward, distance + 0.2f, vehicle);
      // A normal with y of 0.8 or more belongs to a surface tilted less than about 37 degrees,
      // which counts as ground to drive on, not as an obstacle.
      if (hit && hit->normal.y < 0.8f) return true;
    }
  }
  return false;
}

bool gun_aim_settled(const engine::Mat4& frame, const GunState& gun, const Vec3& target, const GunMount& mount) {
  // At a pitch stop the gun can come no closer in that direction, so it counts as settled;
  // otherwise a caller waiting on a target beyond the stop would wait forever.
  // target_beyond_pitch_limit tells that case apart.
  if (gun.pitch <= gun.min_pitch + 0.01f || gun.pitch >= gun.max_pitch - 0.01f) return true;
  const auto [aim, muzzle] = mount_in_world(frame, mount);
  const Vec3 a = engine::normalize_or_zero(aim);
  const Vec3 d = unit_or(target - muzzle, aim);
  return acos_approx(glm::dot(a, engine::normalize_or_zero(d))) < 0.05f;
}

bool target_beyond_pitch_limit(const engine::Mat4& frame, const GunState& gun, const Vec3& target,
                               const GunMount& mount) {
  const auto [aim, muzzle] = mount_in_world(frame, mount);
  // Compares the y parts of unit directions, which are sines of elevation, so turning left or
  // right does not matter. A target at the muzzle takes the aim's own height and gives false.
  const float a = aim.y;
  const Vec3 to = engine::normalize_or_zero(target - muzzle);
  const float t = glm::dot(to, to) > 0 ? to.y : a;
  if (gun.pitch >= gun.max_pitch - 0.01f && t > a + 0.05f) return true;
  if (gun.pitch <= gun.min_pitch + 0.01f) return t < a - 0.05f;
  return false;
}

AimStep autoplay_aim_at(const player::HeroCharacter& hero, float dt, const Vec3& target) {
  const float yaw = hero.yaw, pitch = hero.pitch;
  const Vec3 back{std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
  // The eye position and the 0.149 offset must stay the same as in hero_aim_ray, or the aim
  // steered here would differ from the line her shots follow.
  const Vec3 c = hero.seat_camera ? hero.seat_camera->pivot - hero.seat_camera->distance * back
                                  : hero.body.position + Vec3(0, 1.6f, 0) - hero.camera_distance * back;
  const Vec3 u = unit_or(target - c, {0, 0, 1});
  const float o = hero.seat_camera ? hero.seat_pitch_offset : 0.149f;
  const float wanted_yaw = std::atan2(u.x, u.z);
  // The aim line sits above the camera pitch by the offset, so that is taken off: at pitch 0 with
  // a level target the wanted pitch is -0.149.
  const float wanted_pitch = std::asin(std::clamp(u.y, -1.0f, 1.0f)) -
                             (std::asin(std::sin(pitch + o)) - std::asin(std::sin(pitch)));
  // Wraps the turn into the half circle either side of zero, so she turns the short way: from yaw
  // 3.0 to -3.0 the raw -6.0 becomes about 0.28.
  float dy = std::fmod(wanted_yaw - yaw, 2 * kPi);
  if (dy < 0) dy += 2 * kPi;
  if (dy > kPi) dy -= 2 * kPi;
  const float limit = 5.0f * dt;
  AimStep step;
  step.yaw_change = std::clamp(dy, -limit, limit);
  step.pitch_change = std::clamp(wanted_pitch - pitch, -limit, limit);
  const float p = pitch + o;
  const Vec3 aim{std::cos(p) * std::sin(yaw), std::sin(p), std::cos(p) * std::cos(yaw)};
  // The error is measured from the present aim, before the returned changes are applied.
  step.error = acos_approx(glm::dot(u, aim));
  return step;
}

void turn_toward_point(Vec3& velocity, const Vec3& from, const Vec3& target, float cone_degrees, float rate_degrees,
                       float dt) {
  const Vec3 to = target - from;
  const float to_inv = 1.0f / glm::length(to);
  const float speed = glm::length(velocity);
  const float v_inv = 1.0f / speed;
  // A zero length gives an infinite inverse, which is not a normal number, so a target at the
  // starting point or a body at rest leaves the velocity alone.
  if (!std::isnormal(to_inv) || !std::isnormal(v_inv)) return;
  const Vec3 w = to * to_inv;
  const Vec3 v = velocity * v_inv;
  const float cos_theta = glm::dot(v, w);
  const float theta = acos_approx(cos_theta);
  if (theta * kDegreesPerRadian > cone_degrees) return;
  const float most = dt * rate_degrees * kRadiansPerDegree;
  // The share of the angle covered in this step: at 90 degrees per second and dt 0.1 the limit is
  // 0.157 rad, so an angle of 0.5 gives 0.314.
  const float f = theta <= most ? 1.0f : most / theta;
  Vec3 dir;
  // Near 0 or 180 degrees the sine below approaches zero and the division would blow up. Nearly
  // parallel directions are blended linearly; opposite ones turn about a perpendicular axis, with
  // X standing in for Y when the flight is vertical.
  if (std::fabs(cos_theta) >= 0.9999997f) {
    if (cos_theta > 0) {
      dir = v * (1 - f) + w * f;
    } else {
      Vec3 axis = engine::normalize_or_zero(glm::cross(v, Vec3(0, 1, 0)));
      if (glm::dot(axis, axis) == 0) axis = engine::normalize_or_zero(glm::cross(v, Vec3(1, 0, 0)));
      dir = glm::angleAxis(f * kPi, axis) * v;
    }
  } else {
    const float s = std::sin(theta);
    dir = v * (std::sin((1 - f) * theta) / s) + w * (std::sin(f * theta) / s);
  }
  velocity = unit_or(dir, v) * speed;
}

}  // namespace kq::alpha::combat
