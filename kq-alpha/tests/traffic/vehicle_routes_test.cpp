/*
 * Gives vehicles scripted routes with set_vehicle_route and checks how drive_scripted_routes
 * follows, logs and drops them. A route is stored under the vehicle's guid with its haste, its
 * next point and a count of ticks, and may be set before the vehicle is in play. The entry is
 * erased when the vehicle reaches the end, is wrecked or is taken by her, so an empty `routes` is
 * how the tests see that a route is over.
 */
#include "kq-alpha/traffic/vehicle_routes.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/physics_step.hpp"

namespace kq::alpha::traffic {
namespace {

using namespace testing;

constexpr float kDt = 1.0f / 60.0f;
constexpr std::uint32_t kGuid = 0x4d2;

TEST(VehicleRoutes, HasteIsClampedAndAnEmptyListChangesNothing) {
  struct Case {
    float given, stored;
  };
  // Haste is kept within 0.05 and 1. NaN has no order to clamp by and is stored as 1, while minus
  // infinity goes to the lower end.
  const Case cases[] = {{2, 1}, {0, 0.05f}, {0.5f, 0.5f}, {NAN, 1}, {-INFINITY, 0.05f}};
  for (const auto& c : cases) {
    VehicleRoutes routes;
    ASSERT_TRUE(set_vehicle_route(routes, 1, {{0, 0, 5}}, c.given));
    EXPECT_EQ(routes.at(1).haste, c.stored) << c.given;
  }
  VehicleRoutes routes;
  set_vehicle_route(routes, 1, {{0, 0, 5}, {0, 0, 9}}, 1);
  // Moved on by hand, so that a refused empty list can be seen to leave the progress alone as well
  // as the points.
  routes.at(1).next = 1;
  EXPECT_FALSE(set_vehicle_route(routes, 1, {}, 1));
  EXPECT_EQ(routes.at(1).points.size(), 2u);
  EXPECT_EQ(routes.at(1).next, 1u);
  // A new route replaces the old one from its start.
  set_vehicle_route(routes, 1, {{1, 0, 1}}, 1);
  EXPECT_EQ(routes.at(1).next, 0u);
}

TEST(VehicleRoutes, APointThatIsNotFiniteRefusesTheRoute) {
  VehicleRoutes routes;
  ScopedLogCapture log;
  // One bad point refuses the whole route; the good point before it isn't stored either.
  EXPECT_FALSE(set_vehicle_route(routes, 0x10, {{0, 0, 1}, {NAN, 0, 2}}, 1));
  EXPECT_TRUE(routes.empty());
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"paths: 0x10 route refused: a point is not finite"}));
}

class VehicleRoutesTest : public ::testing::Test {
 protected:
  // Takes away the spawn place that the fixture gives, so the vehicle is known by its own guid
  // alone. The reference points into island.vehicles and is lost if adding another vehicle makes
  // the vector grow.
  VehicleInPlay& scripted_car(engine::Vec3 at) {
    auto& v = island.add_vehicle(0, at);
    v.spawn.reset();
    v.guid = kGuid;
    return v;
  }
  void drive(std::optional<std::size_t> seated = std::nullopt) {
    drive_scripted_routes(routes, island.physics, island.vehicles, seated);
  }
  TrafficIsland island;
  VehicleRoutes routes;
};

TEST_F(VehicleRoutesTest, ARouteWaitsForItsVehicle) {
  set_vehicle_route(routes, kGuid, {{0, 0, 50}}, 1);
  drive();
  // A tick is counted only when there is a body to drive; until then the route is kept unchanged.
  EXPECT_EQ(routes.at(kGuid).ticks, 0u);
  island.vehicles.push_back({});
  island.vehicles.back().guid = kGuid;  // in play, no body yet
  drive();
  EXPECT_EQ(routes.at(kGuid).ticks, 0u);
}

TEST_F(VehicleRoutesTest, AOnePointRouteItStandsOnEndsAtOnce) {
  scripted_car({0, 0.5f, 0});
  // The point is 1.41 m from the vehicle, near enough to count as reached on the first tick.
  set_vehicle_route(routes, kGuid, {{1, 0, 1}}, 1);
  ScopedLogCapture log;
  drive();
  EXPECT_TRUE(routes.empty());
  ASSERT_EQ(log.lines().size(), 2u);
  // The check stops before the height, which depends on how the body sits.
  EXPECT_TRUE(log.lines()[0].starts_with("paths: 0x4d2 at point 1 of 1, [0.0, ")) << log.lines()[0];
  EXPECT_TRUE(log.lines()[1].starts_with("paths: 0x4d2 drove its path to the end, at [0.0, ")) << log.lines()[1];
}

TEST_F(VehicleRoutesTest, SheTakesItOrItIsWrecked) {
  scripted_car({0, 0.5f, 0});
  set_vehicle_route(routes, kGuid, {{0, 0, 50}}, 1);
  ScopedLogCapture log;
  drive(0);
  EXPECT_TRUE(routes.empty());
  // The first route was erased when she took the vehicle, so the wreck needs a new one.
  set_vehicle_route(routes, kGuid, {{0, 0, 50}}, 1);
  island.vehicles[0].wrecked = true;
  // A route whose vehicle has no body would otherwise wait, so being wrecked has to be tested
  // before the body is looked for.
  engine::remove_vehicle_body(island.physics, *island.vehicles[0].body);  // no matrix any more
  drive();
  EXPECT_TRUE(routes.empty());
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"paths: 0x4d2 leaves its path (she took it)",
                                                   "paths: 0x4d2 leaves its path (wrecked)"}));
}

TEST_F(VehicleRoutesTest, ProgressIsLoggedEveryThirtyTicks) {
  scripted_car({0, 0.5f, 0});
  set_vehicle_route(routes, kGuid, {{0, 0, 100}, {0, 0, 200}}, 0.5f);
  ScopedLogCapture log;
  // Ticks 0, 30 and 60 are logged, which makes three lines. No physics step runs, so the car stays
  // where it is.
  for (int i = 0; i < 61; ++i) drive();
  EXPECT_EQ(routes.at(kGuid).ticks, 61u);
  ASSERT_EQ(log.lines().size(), 3u);
  // Straight ahead: 20 m/s × 0.5, standing still; the angle's sign is turned, so 0 prints as −0.
  EXPECT_TRUE(log.lines()[0].starts_with("paths: 0x4d2 at [0.0, ")) << log.lines()[0];
  EXPECT_TRUE(log.lines()[0].ends_with(", 0.0 m/s (wants 10.0), for point 1 [0.0, 0.0, 100.0], -0 degrees off"))
      << log.lines()[0];
}

TEST_F(VehicleRoutesTest, ItDrivesToTheEndOverBullet) {
  scripted_car({0, 0.5f, 0});
  set_vehicle_route(routes, kGuid, {{0, 0, 20}, {0, 0, 40}}, 1);
  // Stops as soon as the route is erased; 900 steps, or 15 seconds, is the most it may take for 40
  // m.
  for (int i = 0; i < 900 && !routes.empty(); ++i) {
    drive();
    engine::physics_step(island.physics, kDt);
  }
  EXPECT_TRUE(routes.empty());
}

}  // namespace
}  // namespace kq::alpha::traffic
