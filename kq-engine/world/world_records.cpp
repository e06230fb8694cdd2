/*
 * Normalises stored quaternions and turns points by them; rotate_point never divides by the
 * length, so it needs a unit quaternion.
 */
#include "kq-engine/world/world_records.hpp"

#include <cmath>

namespace kq::engine {

QuatXyzw stored_rotation(const QuatXyzw& q) {
  for (float c : q) {
    if (!std::isfinite(c)) return kIdentityRotation;
  }
  const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // Finite components can still overflow when squared, as 1e20 does, hence the second finite test.
  // A length of 2 is scaled by 0.5.
  if (!(len > 0.5f) || !std::isfinite(len)) return kIdentityRotation;
  const float inv = 1.0f / len;
  return {q[0] * inv, q[1] * inv, q[2] * inv, q[3] * inv};
}

Vec3f rotate_point(const QuatXyzw& q, const Vec3f& v) {
  const auto [qx, qy, qz, qw] = q;
  const float cx = qy * v[2] - qz * v[1], cy = qz * v[0] - qx * v[2], cz = qx * v[1] - qy * v[0];
  const float dx = qy * cz - qz * cy, dy = qz * cx - qx * cz, dz = qx * cy - qy * cx;
  return {v[0] + 2.0f * (qw * cx + dx), v[1] + 2.0f * (qw * cy + dy), v[2] + 2.0f * (qw * cz + dz)};
}

}  // namespace kq::engine
