#pragma once
// The vector types of the physics code (glm, f32) and the few matrix operations it shares:
// the split of an affine matrix into scale, rotation and translation, and rigid placements.
// Matrices are column-major with the translation in the fourth column; products read right
// to left, as glm's do.
#include <array>
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace kq::engine {

using Vec3 = glm::vec3;
using Quat = glm::quat;  // w, x, y, z in glm's order; built with Quat(w, x, y, z)
using Mat4 = glm::mat4;

// A rigid placement: rotate, then move.
struct Isometry {
  Quat rotation{1, 0, 0, 0};
  Vec3 translation{0, 0, 0};
  friend bool operator==(const Isometry&, const Isometry&) = default;
};

struct MatrixParts {
  Vec3 scale{1, 1, 1};
  Quat rotation{1, 0, 0, 0};
  Vec3 translation{0, 0, 0};
};

// Scale is the lengths of the first three columns, the x scale taking the sign of the upper
// 3x3 determinant (so a mirrored matrix still gives a proper rotation); the rotation comes from
// the columns divided by those scales. A zero scale gives values that are not finite, which
// callers test for.
MatrixParts decompose_matrix(const Mat4& m);

// A rigid placement with the quaternion normalised.
Isometry isometry_from_parts(const Quat& rotation, const Vec3& translation);

Mat4 isometry_matrix(const Isometry& iso);
Vec3 isometry_apply(const Isometry& iso, const Vec3& p);
Isometry isometry_compose(const Isometry& a, const Isometry& b);  // a after b
Isometry isometry_inverse(const Isometry& iso);

// The model readers' matrices are stored with the translation in the fourth row for row
// vectors, which is the same memory as a column-major matrix with it in the fourth column.
Mat4 mat4_from_rows(const std::array<std::array<float, 4>, 4>& m);

bool all_finite(const Vec3& v);
bool all_finite(const Quat& q);
bool all_finite(const Mat4& m);

// The unit vector, or zero when the length is zero or not finite.
Vec3 normalize_or_zero(const Vec3& v);

}  // namespace kq::engine
