/*
 * Checks boxes_overlap, which tells whether an object's box, placed by its matrix, meets a
 * vehicle's box, with cases for distance, touching faces, turned boxes and values that are not
 * finite.
 */
#include "kq-alpha/destruct/box_overlap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kq::alpha::destruct {
namespace {

// A turn about the vertical axis by yaw radians, then a move: elements 12 to 14 hold the
// translation.
Mat4 placed(float yaw, float x, float y, float z) {
  Mat4 m = render::rotation_y_matrix(yaw);
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}

TEST(BoxesOverlap, ApartTouchingTurnedAndNotFinite) {
  RammingVehicle car;
  car.transform = placed(0, 0, 0, 0);
  car.box_min = {-1, 0, -2};
  car.box_max = {1, 1.5f, 2};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Mat4 object;
    Vec3 lo, hi;
    bool overlap;
  };
  // The car spans -1 to 1 in x, 0 to 1.5 in y and -2 to 2 in z. Touching counts as overlap: 1.5 -
  // 0.5 is just 1. The square post ends at 1.9 - 0.8 = 1.1 and is clear; turned by 45 degrees its
  // corner reaches 0.8 times 1.414, or 1.13, and so comes in to 0.77.
  const Case cases[] = {
      {"apart along x", placed(0, 2.6f, 0, 0), {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, false},
      {"faces touching", placed(0, 1.5f, 0, 0), {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, true},
      {"inside", placed(0, 0, 0, 1), {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, true},
      {"above the roof", placed(0, 0, 1.6f, 0), {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, false},
      {"below the floor", placed(0, 0, -1.2f, 0), {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, false},
      // A post 2.3 m off the side: clear while square, its corner reaches in when turned.
      {"square post", placed(0, 1.9f, 0, 0), {-0.8f, 0, -0.8f}, {0.8f, 1, 0.8f}, false},
      {"turned post", placed(0.7853982f, 1.9f, 0, 0), {-0.8f, 0, -0.8f}, {0.8f, 1, 0.8f}, true},
      // A long thin beam turned at the car's front corner: clear only across its width.
      {"beam past the corner", placed(0.7853982f, 2.3f, 0, 2.9f), {-3, 0, -0.1f}, {3, 1, 0.1f}, false},
      {"beam across the corner", placed(-0.7853982f, 1.2f, 0, 2.2f), {-3, 0, -0.1f}, {3, 1, 0.1f}, true},
      {"not a number", placed(0, nan, 0, 0), {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, false},
      {"infinite box", placed(0, 0, 0, 0), {-0.5f, 0, -0.5f}, {std::numeric_limits<float>::infinity(), 1, 0.5f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(boxes_overlap(c.object, c.lo, c.hi, car), c.overlap) << c.what;
  car.velocity = {nan, 0, 0};  // the velocity plays no part
  EXPECT_TRUE(boxes_overlap(placed(0, 0, 0, 1), {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, car));
  // The same object overlapped a moment ago, so the false below comes from the car's broken matrix
  // alone.
  car.transform[5] = nan;
  EXPECT_FALSE(boxes_overlap(placed(0, 0, 0, 1), {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, car));
}

}  // namespace
}  // namespace kq::alpha::destruct
