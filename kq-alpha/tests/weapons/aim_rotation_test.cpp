#include "kq-alpha/weapons/aim_rotation.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kq::alpha::combat::rotation_between;
using kq::alpha::combat::scatter_direction;
using kq::engine::Vec3;

void expect_near(const Vec3& a, const Vec3& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(RotationBetween, LaysTheAxisAlongTheDirectionAndKeepsItUpright) {
  struct Case {
    Vec3 axis, direction;
  };
  const Case cases[] = {
      {{0, 0, 1}, {1, 0, 0}},     // a quarter turn
      {{0, 0, 1}, {0, 0, 1}},     // already there
      {{0, 0, 1}, {0, 0, -3}},    // opposite: the half-turn branch
      {{1, 0, 0}, {1, 1, 0}},     // tilted up
      {{0, 0, 1}, {0.3f, -2, 1}}, // steeply down
  };
  for (const auto& c : cases) {
    const auto q = rotation_between(c.axis, c.direction);
    ASSERT_TRUE(q);
    const Vec3 t = glm::normalize(c.direction);
    expect_near(*q * glm::normalize(c.axis), t);
    // The item's own up ends in the vertical plane through the direction, on the upper side.
    const Vec3 up = *q * Vec3{0, 1, 0};
    const Vec3 across = glm::cross(t, Vec3{0, 1, 0});
    if (glm::length(across) > 1e-4f) {
      EXPECT_NEAR(glm::dot(up, glm::normalize(across)), 0, 1e-5f);
      EXPECT_GT(up.y, 0);
    }
  }
}

TEST(RotationBetween, NoneForAZeroOrNonFiniteVector) {
  EXPECT_FALSE(rotation_between({0, 0, 0}, {1, 0, 0}));
  EXPECT_FALSE(rotation_between({1, 0, 0}, {0, 0, 0}));
  EXPECT_FALSE(rotation_between({1, 0, 0}, {NAN, 0, 0}));
}

TEST(ScatterDirection, TurnsByTheSpreadsAcrossTheDirection) {
  // No random offset: the direction itself, normalised.
  expect_near(scatter_direction({0, 0, 2}, 0.3f, 0.2f, 0, 0), {0, 0, 1});
  // Looking along +z, right is −x (direction × up) and up is +y.
  expect_near(scatter_direction({0, 0, 1}, 1, 0, 0.5f, 0), glm::normalize(Vec3{-0.5f, 0, 1}));
  expect_near(scatter_direction({0, 0, 1}, 0, 1, 0, -0.5f), glm::normalize(Vec3{0, -0.5f, 1}));
  // Straight down: right falls back to the x axis.
  expect_near(scatter_direction({0, -1, 0}, 1, 0, 0.5f, 0), glm::normalize(Vec3{0.5f, -1, 0}));
  // Nothing to normalise: the direction as given.
  expect_near(scatter_direction({0, 0, 0}, 1, 1, 0, 0), {0, 0, 0});
}

}  // namespace
