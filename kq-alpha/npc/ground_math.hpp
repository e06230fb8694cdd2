#pragma once
// The small geometry the player and the people share: a point as the text forms print it,
// headings wrapped the short way, distances and directions on the ground plane, and a clamp
// written as min and max so that crossing or NaN bounds are never undefined.
#include <algorithm>
#include <array>
#include <cmath>

#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha {

// "[x, y, z]" at "{:.1}".
inline std::array<float, 3> xyz(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

inline float clamp_to(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Into (-π, π].
inline float wrap_angle(float d) {
  constexpr float kPi = 3.14159265358979f, kTwoPi = 6.2831855f;
  d = std::fmod(d, kTwoPi);
  if (d < 0.0f) d += kTwoPi;
  if (d > kPi) d -= kTwoPi;
  return d;
}

inline float flat_distance(const engine::Vec3& a, const engine::Vec3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

// The (x, 0, z) unit direction from `from` to `to`; zero where they coincide.
inline engine::Vec3 flat_direction(const engine::Vec3& from, const engine::Vec3& to) {
  const float dx = to.x - from.x, dz = to.z - from.z;
  const float l = std::hypot(dx, dz);
  if (!(l > 0.0f)) return engine::Vec3(0);
  return engine::Vec3(dx / l, 0, dz / l);
}

}  // namespace kq::alpha
