/*
 * Computes matrix and vector results for 4x4 float matrices stored by column, so the element at a
 * given row and column sits at index column * 4 + row. Vectors are columns multiplied from the
 * right. Functions that divide return nothing when their divisor is zero or not finite, so callers
 * must check before using the result.
 */
#include "kq-render/math.hpp"

#include <cmath>

namespace kq::render {

// The product applies `b` first and then `a`, so swapping the arguments changes the transform.
Mat4 mul(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0.0f;
      // Row of `a` times column of `b`: r[4] (row 0, column 1) is a[0]*b[4] + a[4]*b[5] +
      // a[8]*b[6] + a[12]*b[7].
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  return r;
}

Vec4 mul(const Mat4& m, const Vec4& v) {
  Vec4 r{};
  for (int row = 0; row < 4; ++row) {
    float s = 0.0f;
    for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * v[k];
    r[row] = s;
  }
  return r;
}

// Builds the adjugate, the transposed matrix of signed 3x3 minors, and divides it by the
// determinant. It handles general matrices, including projections, not just rotations and
// translations.
std::optional<Mat4> inverse(const Mat4& m) {
  Mat4 inv{};
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
           m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
           m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
           m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
           m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
            m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
           m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
           m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
            m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
            m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
           m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
           m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
            m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
            m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Column 0 of `m` times row 0 of the adjugate gives the determinant, reusing minors already
  // computed.
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // NaN compares unequal to zero, so the finite check is what stops it.
  if (det == 0.0f || !std::isfinite(det)) return std::nullopt;
  float k = 1.0f / det;
  for (float& v : inv) v *= k;
  return inv;
}

// Follows the right-hand rule: (1,0,0) with (0,1,0) gives (0,0,1), and swapping the arguments
// flips the sign.
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(const Vec3& v) { return std::sqrt(dot(v, v)); }
std::optional<Vec3> normalize(const Vec3& v) {
  float l = length(v);
  // The negated comparison also catches NaN. Squaring can overflow for finite input: a component
  // of 1e20 gives an infinite length and no result.
  if (!(l > 0.0f) || !std::isfinite(l)) return std::nullopt;
  return Vec3{v[0] / l, v[1] / l, v[2] / l};
}

// The angle is in radians. A quarter turn takes +z to +x and +x to -z, as columns 2 and 0 show.
Mat4 rotation_y_matrix(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Mat4 m = identity_matrix();
  m[0] = c;
  m[2] = -s;
  m[8] = s;
  m[10] = c;
  return m;
}

}  // namespace kq::render
