/*
 * Checks transform_point against plain matrix arithmetic: the identity, a translation, a changed
 * bottom row, and then bit equality with by_hand, which serves as the reference. Matrices are
 * stored column by column, so entry 4 * c + r is row r of column c, and entries 12 to 14 are the
 * translation.
 */
#include "kq-engine/physics/point_transform.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace kq::engine {
namespace {

// The stated order, written out with every step rounded to f32.
Vec3 by_hand(const float* m, const Vec3& p) {
  Vec3 out;
  for (int r = 0; r < 3; ++r) {
    // volatile makes each product and sum get stored as an f32. Without it the compiler could fuse
    // a multiply with an add or keep extra precision, and the last bit could differ.
    volatile float a = m[r] * p.x;
    volatile float b = m[4 + r] * p.y;
    volatile float c = m[8 + r] * p.z;
    volatile float ab = a + b;
    volatile float abc = ab + c;
    out[r] = abc + m[12 + r];
  }
  return out;
}

Mat4 from_entries(const float (&e)[16]) {
  Mat4 m;
  std::memcpy(&m[0][0], e, sizeof(e));
  return m;
}

TEST(TransformPoint, IdentityTranslationAndTheBottomRowIgnored) {
  const Vec3 p{1.5f, -2.25f, 7};
  EXPECT_EQ(transform_point(Mat4(1.0f), p), p);
  Mat4 moved(1.0f);
  moved[3] = glm::vec4(1, 2, 3, 1);
  EXPECT_EQ(transform_point(moved, p), p + Vec3(1, 2, 3));
  Mat4 odd_bottom = moved;
  // The bottom row becomes 5, 6, 7, 8, so a transform that divided by w would give another point.
  for (int c = 0; c < 4; ++c) odd_bottom[c][3] = 5.0f + static_cast<float>(c);
  EXPECT_EQ(transform_point(odd_bottom, p), transform_point(moved, p));
}

TEST(TransformPoint, BitForBitTheStatedOrder) {
  // Values whose sums round differently when grouped otherwise.
  const float e[16] = {1e8f,  0.3f, -0.7f, 9, 1.0f, 1e-3f, 3.1f,  9,
                       -1e8f, 2.2f, 1e7f,  9, 0.5f, 1e-7f, -1e7f, 9};
  const Mat4 m = from_entries(e);
  for (const Vec3 p : {Vec3(1, 1, 1), Vec3(0.1f, 3.3f, -0.9f), Vec3(-7, 1e-4f, 2.5f)}) {
    const Vec3 got = transform_point(m, p);
    const Vec3 want = by_hand(e, p);
    for (int r = 0; r < 3; ++r)
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got[r]), std::bit_cast<std::uint32_t>(want[r]))
          << "component " << r;
  }
}

}  // namespace
}  // namespace kq::engine
