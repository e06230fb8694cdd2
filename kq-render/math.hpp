#pragma once
// The small matrix arithmetic of the renderer, in f32 and in a fixed order, so that uniform
// contents and sort keys repeat exactly. Matrices are column-major: m[c * 4 + r] is the element
// of column c and row r.
#include <array>
#include <optional>

namespace kq::render {

using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;
using Mat4 = std::array<float, 16>;

constexpr Mat4 identity_matrix() {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}
constexpr float at(const Mat4& m, int col, int row) { return m[col * 4 + row]; }
constexpr Mat4 translation_matrix(float x, float y, float z) {
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}
// A turn by `angle` radians about +y (x towards -z).
Mat4 rotation_y_matrix(float angle);

Mat4 mul(const Mat4& a, const Mat4& b);
Vec4 mul(const Mat4& m, const Vec4& v);
// General inverse by cofactors; none when the determinant is 0 or not finite.
std::optional<Mat4> inverse(const Mat4& m);

Vec3 cross(const Vec3& a, const Vec3& b);
float dot(const Vec3& a, const Vec3& b);
float length(const Vec3& v);
// The unit vector, or none when the length is 0 or not finite.
std::optional<Vec3> normalize(const Vec3& v);

}  // namespace kq::render
