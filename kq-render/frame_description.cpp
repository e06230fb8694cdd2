/*
 * Builds a frame's camera matrices and reads the eye and depths back from them.
 * set_view_projection joins the view from look_along with the projection, and the depth helpers
 * work from the stored view, near and far.
 */
#include "kq-render/frame_description.hpp"

#include <cmath>

namespace kq::render {

Mat4 look_along(const Vec3& e, const Vec3& f) {
  // Level right vector, f crossed with +y. If f is vertical and normalize gives none, s and u are
  // both zero and the view has no inverse.
  Vec3 s = normalize(Vec3{-f[2], 0.0f, f[0]}).value_or(Vec3{0, 0, 0});
  Vec3 u = cross(s, f);
  Mat4 v{};
  // Rows (s, -s.e), (u, -u.e), (-f, f.e), (0, 0, 0, 1), stored by column.
  for (int c = 0; c < 3; ++c) {
    v[c * 4 + 0] = s[c];
    v[c * 4 + 1] = u[c];
    v[c * 4 + 2] = -f[c];
    v[c * 4 + 3] = 0.0f;
  }
  v[12] = -dot(s, e);
  v[13] = -dot(u, e);
  v[14] = dot(f, e);
  v[15] = 1.0f;
  return v;
}

Mat4 reversed_perspective(float fov_y, float aspect, float near, float far) {
  float half = fov_y / 2.0f;
  float h = std::cos(half) / std::sin(half);
  Mat4 p{};
  p[0] = h / aspect;
  p[5] = h;
  // Near maps to 1 and far to 0: with near 1 and far 5, z = -1 gives (-0.25 + 1.25) / 1 = 1.
  p[10] = near / (far - near);
  p[11] = -1.0f;
  p[14] = near * far / (far - near);
  return p;
}

FrameDescription set_view_projection(const Vec3& eye, const Vec3& forward, float fov_y,
                                     float aspect, float near, float far) {
  FrameDescription d;
  d.view = look_along(eye, forward);
  d.projection = reversed_perspective(fov_y, aspect, near, far);
  d.near = near;
  d.far = far;
  return d;
}

Vec3 eye_position(const FrameDescription& d) {
  auto inv = inverse(d.view);
  if (!inv) return {0, 0, 0};
  return {(*inv)[12], (*inv)[13], (*inv)[14]};
}

float view_depth(const FrameDescription& d, const Vec3& p) {
  const Mat4& v = d.view;
  float z = at(v, 0, 2) * p[0] + at(v, 1, 2) * p[1] + at(v, 2, 2) * p[2] + at(v, 3, 2);
  return -z;
}

float view_depth01(const FrameDescription& d, const Vec3& p) {
  return (view_depth(d, p) - d.near) / (d.far - d.near);
}

}  // namespace kq::render
