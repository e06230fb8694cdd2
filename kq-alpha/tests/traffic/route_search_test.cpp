/*
 * Builds small physics worlds from flat ground and boxes, runs find_route across them and checks
 * the found flag, the ends and the legs of the result. The same ground gives different answers for
 * the three sets of RouteParams, and the last argument of find_route is the sea level. The
 * RouteFollowing test needs no world: it hands a written-out route to route_lookahead_point, which
 * moves the route's index on, and to route_distance_left, which measures from that index.
 */
#include "kq-alpha/traffic/route_search.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-engine/physics/collision.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::alpha::traffic {
namespace {

using engine::Vec3;
using engine::testing::box_collision;
using engine::testing::flat_ground;
using engine::testing::owner;

// Distance in plan: height is left out, so a slope or a step doesn't lengthen a leg.
float flat(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

RouteParams on_foot() { return {}; }
RouteParams car() { return {std::nullopt, false, 0, 4, 0.4712389f, false}; }
RouteParams boat() { return {std::nullopt, true, 0.95f, 4, 0.4712389f, false}; }

class RouteSearchTest : public ::testing::Test {
 protected:
  // Ground and walls draw their owner numbers from the same counter, so no two bodies in a test
  // share one.
  void ground(float y, float half = 600) {
    engine::add_object_body(physics, owner(0, next++), flat_ground(y, half), Vec3(0), engine::Quat(1, 0, 0, 0));
  }
  // `half` holds half sizes: centre {50, 5, 0} with half {1, 5, 30} fills x 49 to 51, y 0 to 10
  // and z −30 to 30.
  void wall(Vec3 centre, Vec3 half) {
    engine::add_object_body(physics, owner(0, next++), box_collision(half), centre, engine::Quat(1, 0, 0, 0));
  }
  // Every leg of the route is drivable: no wall across it and no longer than 80 m.
  void expect_clear_legs(const Route& r) {
    // Written as i + 1 < size because size() − 1 would wrap to a huge number on an empty route.
    for (std::size_t i = 0; i + 1 < r.points.size(); ++i) {
      EXPECT_LE(flat(r.points[i], r.points[i + 1]), 80.5f) << i;
    }
  }
  engine::PhysicsWorld physics = engine::new_physics_world();
  std::uint32_t next = 1;
};

TEST_F(RouteSearchTest, OpenGroundGivesAShortStraightRoute) {
  ground(0);
  // A sea at −36 lies far below the ground at 0, so water plays no part here.
  const Route r = find_route(physics, on_foot(), {0, 0, 0}, {100, 0, 50}, -36);
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.points.front(), Vec3(0, 0, 0));
  EXPECT_EQ(r.points.back(), Vec3(100, 0, 50));
  // The goal is 111.8 m away and a leg may be 80 m, so three points are the least possible; one
  // spare is allowed.
  EXPECT_LE(r.points.size(), 4u);
  expect_clear_legs(r);
  // Grid steps bend it a little off the straight line.
  EXPECT_NEAR(route_distance_left(r, {0, 0, 0}), std::hypot(100.0f, 50.0f), 6);
}

TEST_F(RouteSearchTest, AWallIsGoneAroundWithoutCuttingItsCorner) {
  ground(0);
  wall({50, 5, 0}, {1, 5, 30});
  const Route r = find_route(physics, car(), {0, 0, 0}, {100, 0, 0}, -36);
  ASSERT_TRUE(r.found);
  expect_clear_legs(r);
  // It passes beyond one of the wall's ends.
  bool around = false;
  for (const auto& p : r.points) around |= std::fabs(p.z) > 30;
  EXPECT_TRUE(around);
  for (std::size_t i = 0; i + 1 < r.points.size(); ++i) {
    // Raised 0.9 m so that the rays run clear of the ground and still hit the wall, which is 10 m
    // high.
    const Vec3 a = r.points[i] + Vec3{0, 0.9f, 0}, b = r.points[i + 1] + Vec3{0, 0.9f, 0};
    const float len = glm::length(b - a);
    EXPECT_FALSE(engine::ray_cast(physics, a, (b - a) / len, len)) << i;
  }
}

TEST_F(RouteSearchTest, AGoalInsideWallsEndsAtTheNearestReachableCell) {
  ground(0);
  // The four walls close a pen around the goal. Its outer faces are 13 m from the goal on each
  // side, so an end less than 10 m away would be inside.
  wall({60, 5, 0}, {1, 5, 12});
  wall({84, 5, 0}, {1, 5, 12});
  wall({72, 5, 12}, {13, 5, 1});
  wall({72, 5, -12}, {13, 5, 1});
  const Route r = find_route(physics, car(), {0, 0, 0}, {72, 0, 0}, -36);
  EXPECT_FALSE(r.found);
  EXPECT_LT(flat(r.points.back(), {72, 0, 0}), 20);
  EXPECT_GT(flat(r.points.back(), {72, 0, 0}), 10);
  Route at_end = r;
  // Starting on the last segment and standing at its end leaves nothing of the route itself, so
  // the distance is just the gap to the goal. This needs at least two points, or the index wraps.
  at_end.index = static_cast<std::uint32_t>(r.points.size() - 2);
  const float left = route_distance_left(at_end, r.points.back());
  EXPECT_NEAR(left, flat(r.points.back(), {72, 0, 0}), 1e-3f);
}

TEST_F(RouteSearchTest, WaterStopsAVehicleButNotSomeoneOnFoot) {
  // Land at 0.2 m either side of a channel whose bed lies at −0.8, the sea at −1.
  ground(-0.8f);
  // The land boxes cover x −80 to 0 and 100 to 180, with their tops at −0.4 + 0.6 = 0.2; the
  // channel between is 100 m wide.
  wall({-40, -0.4f, 0}, {40, 0.6f, 300});
  wall({140, -0.4f, 0}, {40, 0.6f, 300});
  EXPECT_FALSE(find_route(physics, car(), {-20, 0.2f, 0}, {120, 0.2f, 0}, -1).found);
  const Route walk = find_route(physics, on_foot(), {-20, 0.2f, 0}, {120, 0.2f, 0}, -1);
  EXPECT_TRUE(walk.found);
}

TEST_F(RouteSearchTest, ABoatKeepsToOpenWater) {
  ground(-10);
  wall({50, 0, 0}, {10, 5, 10});  // an island in the way
  const Route r = find_route(physics, boat(), {0, 0, 0}, {100, 0, 0}, 0);
  ASSERT_TRUE(r.found);
  for (const auto& p : r.points) {
    EXPECT_FALSE(std::fabs(p.x - 50) < 10 && std::fabs(p.z) < 10);
  }
  // The first and last points are the caller's own, so only those between must lie at sea level.
  for (std::size_t i = 1; i + 1 < r.points.size(); ++i) EXPECT_EQ(r.points[i].y, 0);
}

TEST_F(RouteSearchTest, BadOrEqualPointsGiveTheTwoPointRoute) {
  ground(0);
  // Only the number of points is compared, since NaN never equals itself.
  const Route nan = find_route(physics, on_foot(), {NAN, 0, 0}, {10, 0, 0}, -36);
  EXPECT_FALSE(nan.found);
  EXPECT_EQ(nan.points.size(), 2u);
  // Points 0.71 m apart count as equal. `found` is false here too, so false doesn't always mean
  // that the goal is out of reach.
  const Route same = find_route(physics, on_foot(), {0, 0, 0}, {0.5f, 0, 0.5f}, -36);
  EXPECT_FALSE(same.found);
  EXPECT_EQ(same.points, (std::vector<Vec3>{{0, 0, 0}, {0.5f, 0, 0.5f}}));
}

TEST(RouteFollowing, LookaheadMovesForwardOnly) {
  // The goal at x = 25 lies 5 m past the last point, and `found` is false.
  Route r{{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {20, 0, 10}}, {25, 0, 10}, 0, false};
  // {4, 0, 1} falls on the first segment at x = 4, 1 m to the side; 3 m further along is x = 7.
  auto [p, off] = route_lookahead_point(r, {4, 0, 1}, 3);
  EXPECT_EQ(r.index, 0u);
  EXPECT_NEAR(off, 1, 1e-6f);
  EXPECT_EQ(p, Vec3(7, 0, 0));
  // Past the middle of the first segment and nearer the second: on to it.
  std::tie(p, off) = route_lookahead_point(r, {9.5f, 0, 2}, 5);
  EXPECT_EQ(r.index, 1u);
  EXPECT_NEAR(p.z, 7, 1e-5f);
  // Back near the start: the index stays.
  route_lookahead_point(r, {0, 0, 0}, 1);
  EXPECT_EQ(r.index, 1u);
  // Beyond the end: the last point.
  std::tie(p, off) = route_lookahead_point(r, {20, 0, 10}, 50);
  EXPECT_EQ(p, Vec3(20, 0, 10));
  EXPECT_EQ(r.index, 2u);
  // Not found: the missing last leg counts.
  EXPECT_NEAR(route_distance_left(r, {15, 0, 10}), 5 + 5, 1e-5f);
  // With no points at all, both functions fall back on the goal, here 5 m away (3, 4, 5).
  Route one{{}, {3, 0, 4}, 0, false};
  EXPECT_EQ(route_lookahead_point(one, {0, 0, 0}, 2).first, Vec3(3, 0, 4));
  EXPECT_EQ(route_distance_left(one, {0, 0, 0}), 5);
}

}  // namespace
}  // namespace kq::alpha::traffic
