#pragma once
// A point through a column-major 4 x 4 matrix with w = 1, in the models' exact order of
// operations (the world step, the hijack driver, the steering and the test runs all compare
// its answers, so they must come out bit for bit alike). The bottom row is not read.
#include "kq-engine/physics/physics_math.hpp"

namespace kq::engine {

// Each component r is ((m[r] px + m[4 + r] py) + m[8 + r] pz) + m[12 + r] in f32.
Vec3 transform_point(const Mat4& m, const Vec3& p);

}  // namespace kq::engine
