/*
 * Converts between matrices and rigid placements, and gives the finite checks that guard them. The
 * placement functions take rotations as unit quaternions; isometry_from_parts is where a raw one
 * is normalised.
 */
#include "kq-engine/physics/physics_math.hpp"

#include <cmath>

namespace kq::engine {

MatrixParts decompose_matrix(const Mat4& m) {
  const Vec3 c0(m[0]), c1(m[1]), c2(m[2]);
  const float det = glm::determinant(glm::mat3(c0, c1, c2));
  MatrixParts out;
  out.scale = Vec3(glm::length(c0), glm::length(c1), glm::length(c2));
  // Dividing the first column by a negative scale makes the basis right-handed, which quat_cast
  // needs. A mirror in y thus comes out as x scale -1 with a half turn about z.
  if (det < 0) out.scale.x = -out.scale.x;
  const glm::mat3 r(c0 / out.scale.x, c1 / out.scale.y, c2 / out.scale.z);
  out.rotation = glm::quat_cast(r);
  out.translation = Vec3(m[3]);
  return out;
}

Isometry isometry_from_parts(const Quat& rotation, const Vec3& translation) {
  return Isometry{glm::normalize(rotation), translation};
}

Mat4 isometry_matrix(const Isometry& iso) {
  Mat4 m = glm::mat4_cast(iso.rotation);
  m[3] = glm::vec4(iso.translation, 1.0f);
  return m;
}

Vec3 isometry_apply(const Isometry& iso, const Vec3& p) {
  return iso.rotation * p + iso.translation;
}

Isometry isometry_compose(const Isometry& a, const Isometry& b) {
  // Applying the result to a point equals applying b first and then a.
  return Isometry{a.rotation * b.rotation, a.rotation * b.translation + a.translation};
}

Isometry isometry_inverse(const Isometry& iso) {
  // The conjugate is the inverse only for a unit quaternion.
  const Quat inv = glm::conjugate(iso.rotation);
  return Isometry{inv, inv * -iso.translation};
}

Mat4 mat4_from_rows(const std::array<std::array<float, 4>, 4>& m) {
  Mat4 out;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) out[c][r] = m[c][r];
  return out;
}

bool all_finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool all_finite(const Quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}
bool all_finite(const Mat4& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m[c][r])) return false;
  return true;
}

Vec3 normalize_or_zero(const Vec3& v) {
  const float len = glm::length(v);
  // Written as a negation so that a NaN length, which fails every comparison, also gives zero.
  if (!(len > 0) || !std::isfinite(len)) return Vec3(0);
  return v / len;
}

}  // namespace kq::engine
