/*
 * Converts between the props' flat 16-float matrices and the physics world's types, and builds the
 * transforms the other prop code relies on. Matrices are stored column by column, with the
 * translation in elements 12 to 14.
 */
#include "kq-alpha/props/prop_math.hpp"

#include <cstring>

namespace kq::alpha::props {

// The quaternion is x, y, z, w and must have unit length; it is not normalised here.
Mat4 prop_transform(const Quat& q, const Vec3& position) {
  const auto [x, y, z, w] = q;
  Mat4 m = render::identity_matrix();
  m[0] = 1 - 2 * (y * y + z * z);
  m[1] = 2 * (x * y + w * z);
  m[2] = 2 * (x * z - w * y);
  m[4] = 2 * (x * y - w * z);
  m[5] = 1 - 2 * (x * x + z * z);
  m[6] = 2 * (y * z + w * x);
  m[8] = 2 * (x * z + w * y);
  m[9] = 2 * (y * z - w * x);
  m[10] = 1 - 2 * (x * x + y * y);
  m[12] = position[0];
  m[13] = position[1];
  m[14] = position[2];
  return m;
}

Vec3 transform_point(const Mat4& m, const Vec3& p) {
  return {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
          m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
          m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
}

// A plain copy works because both types hold 16 floats in the same column order.
Mat4 from_glm(const engine::Mat4& m) {
  Mat4 out;
  std::memcpy(out.data(), &m[0][0], sizeof(float) * 16);
  return out;
}

engine::Mat4 to_glm(const Mat4& m) {
  engine::Mat4 out;
  std::memcpy(&out[0][0], m.data(), sizeof(float) * 16);
  return out;
}

engine::PieceShape piece_shape_of(const engine::ColliderPart& part) {
  engine::PieceShape s;
  s.kind = part.node ? 1 : 0;
  s.node = part.node.value_or(0);
  s.shape = part.shape;
  s.mass = part.share;
  // The physics side gets the inverse of the part's pose, or the identity if the pose cannot be
  // inverted.
  s.matrix = to_glm(render::inverse(part.pose).value_or(render::identity_matrix()));
  return s;
}

}  // namespace kq::alpha::props
