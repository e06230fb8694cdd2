/*
 * Builds the quaternion that lays an item's axis along a direction, and scatters aim directions.
 * Inputs go through unit_or_zero, whose zero result marks a vector without a usable direction.
 * That zero selects a fallback or an empty return.
 */
#include "kq-alpha/weapons/aim_rotation.hpp"

#include <cmath>

namespace kq::alpha::combat {

namespace {

constexpr float kStraight = 0.99999976f;  // 1 − 2^-22
const engine::Vec3 kUp{0, 1, 0};

// The vector over its length when the reciprocal of the length is a finite positive number.
engine::Vec3 unit_or_zero(const engine::Vec3& v) {
  const float inv = 1.0f / std::sqrt(glm::dot(v, v));
  if (!(std::isfinite(inv) && inv > 0.0f)) return {0, 0, 0};
  return v * inv;
}

bool is_zero(const engine::Vec3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// A half turn about a unit vector square to `a`.
engine::Quat half_turn_across(const engine::Vec3& a) {
  // Sharing the sign of a.z keeps s + a.z at least 1 in size, so the division holds for a = (0, 0,
  // -1) too.
  const float s = std::signbit(a.z) ? -1.0f : 1.0f;
  const float k = -1.0f / (s + a.z);
  const engine::Vec3 v{a.x * a.y * k, s + a.y * a.y * k, -a.y};
  return engine::Quat(std::cos(1.5707964f), v.x, v.y, v.z);
}

}  // namespace

std::optional<engine::Quat> rotation_between(const engine::Vec3& axis, const engine::Vec3& direction) {
  const engine::Vec3 t = unit_or_zero(direction);
  if (is_zero(t)) return std::nullopt;
  const engine::Vec3 a = unit_or_zero(axis);
  if (is_zero(a)) return std::nullopt;
  const float d = glm::dot(a, t);
  engine::Quat q0(1, 0, 0, 0);
  if (d < -kStraight) {
    q0 = half_turn_across(a);
  } else if (d <= kStraight) {
    const engine::Vec3 c = glm::cross(a, t);
    // For d = 0 this is (1, c) normalised, a 90 degree turn. Near d = -1 it would vanish, hence
    // the branch above.
    q0 = glm::normalize(engine::Quat(1.0f + d, c.x, c.y, c.z));
  }
  const engine::Vec3 u = q0 * kUp;
  const engine::Vec3 u_across = unit_or_zero(u - glm::dot(u, t) * t);
  const engine::Vec3 w_across = unit_or_zero(kUp - t.y * t);
  const float theta = std::atan2(glm::dot(glm::cross(u_across, w_across), t), glm::dot(u_across, w_across));
  const float s = std::sin(theta / 2);
  // Applied after q0 and about t, so the axis stays on t while the item rolls.
  return engine::Quat(std::cos(theta / 2), t.x * s, t.y * s, t.z * s) * q0;
}

engine::Vec3 scatter_direction(const engine::Vec3& direction, float a, float b, float c, float x) {
  engine::Vec3 right = unit_or_zero(glm::cross(direction, kUp));
  // A vertical direction has no cross product with kUp.
  if (is_zero(right)) right = {1, 0, 0};
  engine::Vec3 up = unit_or_zero(glm::cross(right, direction));
  if (is_zero(up)) up = kUp;
  const engine::Vec3 out = unit_or_zero(direction + right * (a * c) + up * (b * x));
  return is_zero(out) ? direction : out;
}

}  // namespace kq::alpha::combat
