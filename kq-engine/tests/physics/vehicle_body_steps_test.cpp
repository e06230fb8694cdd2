/*
 * Tests the small calculations behind building a vehicle body, with no physics world: wheel
 * positions sorted by axle, spring compression at rest, and the grid of buoyancy points under a
 * hull. Each takes plain values and gives a list, so the expected numbers can be worked out by
 * hand.
 */
#include "kq-engine/physics/vehicle_body_steps.hpp"

#include <gtest/gtest.h>

namespace kq::engine {
namespace {

// The last value marks the axle: 1 is front, 0 is rear.
RigWheel wheel(float z, std::uint8_t axle) { return {Vec3(0.8f, 0.35f, z), 0.35f, 0.2f, axle}; }

TEST(VehicleBodyStepsTest, AxleListsKeepEntryOrder) {
  const RigWheel wheels[] = {wheel(1.4f, 1), wheel(-1.4f, 0), wheel(1.5f, 1), wheel(-1.3f, 0)};
  EXPECT_EQ(vehicle_body_wheels(wheels, 1), (std::vector<float>{1.4f, 1.5f}));
  EXPECT_EQ(vehicle_body_wheels(wheels, 0), (std::vector<float>{-1.4f, -1.3f}));
  EXPECT_TRUE(vehicle_body_wheels(wheels, 2).empty());
}

TEST(VehicleBodyStepsTest, RestCompressionByAxleShareAndStrength) {
  Handling weak;
  weak.front_suspension_stiffness = 0.5f;  // counts as 1
  weak.rear_suspension_stiffness = 100;
  const RigWheel front = wheel(1.4f, 1), rear = wheel(-1.4f, 0);
  struct Case {
    const char* what;
    RigWheel w;
    float share;
    std::uint32_t nf, nr;
    const Handling* handling;
    float expected;
  };
  // The compression is share x 9.81 / (wheels x strength), with 1 - share for the rear and
  // strength 40 without a template. Front: 0.6 x 9.81 / (2 x 40) = 0.073575. With strength 1 it
  // would be 2.943, hence the cap at 1.
  const Case cases[] = {
      {"front, no template", front, 0.6f, 2, 2, nullptr, 0.073575f},
      {"rear, no template", rear, 0.6f, 2, 2, nullptr, 0.04905f},
      {"strength below 1 counts as 1, capped at 1", front, 0.6f, 2, 2, &weak, 1.0f},
      {"template rear strength", rear, 0.5f, 1, 1, &weak, 0.04905f},
      {"no rear wheels counted: one", rear, 0.6f, 2, 0, nullptr, 0.0981f},
  };
  for (const Case& c : cases) {
    std::vector<float> out{-1};  // appended to
    wheel_rest_compression(std::span(&c.w, 1), c.share, c.nf, c.nr, c.handling, out);
    ASSERT_EQ(out.size(), 2u) << c.what;
    EXPECT_NEAR(out[1], c.expected, 1e-6f) << c.what;
  }
}

TEST(VehicleBodyStepsTest, BuoyancyPointsWidthOutermost) {
  const RigBox hull{Vec3(-2, 1, -5), Vec3(2, 3, 5)};
  // Three by three points reach 0.8 of the way from the centre to the sides: x = -1.6, 0, 1.6 and
  // z = -4, 0, 4. Since z runs fastest, point 4 is the middle and point 8 the last corner.
  const auto pts = hull_buoyancy_points(hull, 0, 3);
  ASSERT_EQ(pts.size(), 9u);
  const Vec3 first[] = {Vec3(-1.6f, 0, -4), Vec3(-1.6f, 0, 0), Vec3(-1.6f, 0, 4)};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(pts[k].x, first[k].x, 1e-5f);
    EXPECT_EQ(pts[k].y, 0.0f);
    EXPECT_NEAR(pts[k].z, first[k].z, 1e-5f);
  }
  EXPECT_NEAR(pts[4].x, 0.0f, 1e-5f);
  EXPECT_NEAR(pts[8].x, 1.6f, 1e-5f);
  EXPECT_TRUE(hull_buoyancy_points(hull, 2, 2).empty());
}

}  // namespace
}  // namespace kq::engine
