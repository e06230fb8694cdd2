/*
 * Traffic cars are steered along road lanes, first through the plain helper functions and then
 * with a driver record per car. The fixture sets up roads and a junction, and one road traffic
 * step prepares the junction lookup that the drivers use. A car is then placed with a record of
 * its road, point, timers and direction, and drive() updates that record. In most tests physics is
 * not stepped, so the car stays where it was put and only the decisions change; the last test
 * alternates driving and physics.
 */
#include "kq-alpha/traffic/road_drivers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-alpha/traffic/drive_steps.hpp"
#include "kq-alpha/traffic/road_traffic.hpp"
#include "kq-engine/physics/physics_step.hpp"

namespace kq::alpha::traffic {
namespace {

using namespace testing;

constexpr float kDt = 1.0f / 60.0f;
// Taken from the start of the range that road traffic gives out, so the car is treated as traffic.
constexpr std::uint32_t kGuid = kRoadTrafficGuids;

TEST(DriveSteps, ThrottleSteeringAndBrakeTowardTheWantedSpeed) {
  struct Case {
    float wanted, speed, angle, margin;
    engine::DriveInput in;
  };
  // At 15 m/s with 10 wanted, the excess of 5 gives a throttle of -0.5, and the brake is on
  // because 15 is above 1.3 × 10 + 0.5. Steering has the opposite sign of the angle: 0.3 gives
  // -0.5, and -1.2 reaches the limit of 1.
  const Case cases[] = {
      {10, 0, 0, 0.5f, {1, 0, 0, 0}},
      {10, 15, 0.3f, 0.5f, {-0.5f, -0.5f, 1, 0}},
      // Rolling backward at 3 m/s with nothing wanted: full throttle, no brake.
      {0, -3, 0, 0.5f, {1, 0, 0, 0}},
      // 13.5 is above 1.3 × 10 but not above it plus the road traffic margin.
      {10, 13.5f, -1.2f, 0.5f, {-0.35f, 1, 0, 0}},
      {10, 13.5f, -1.2f, 0, {-0.35f, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    const auto in = drive_toward(c.wanted, c.speed, c.angle, c.margin);
    EXPECT_NEAR(in.throttle, c.in.throttle, 1e-6f);
    EXPECT_NEAR(in.steering, c.in.steering, 1e-6f);
    EXPECT_EQ(in.brake, c.in.brake);
    EXPECT_EQ(in.idle, 0);
  }
  // A bend of 108 degrees or more drives at 40 % of the top speed.
  EXPECT_NEAR(bend_speed(10, 108 * std::numbers::pi_v<float> / 180), 4, 1e-5f);
  // The size of the angle counts, not its sign: -3 rad is about 172 degrees and stays at the 40 %
  // floor.
  EXPECT_NEAR(bend_speed(10, -3), 4, 1e-5f);
  EXPECT_NEAR(bend_speed(10, 0), 10, 1e-6f);
}

TEST(RoadLanePoint, TheLaneBesideTheSegmentMirroredAgainstThePointOrder) {
  const auto road = straight_road(1, {0, 0, 0}, {0, 0, 10}, 3, true, 8);  // one lane, 2 m across
  // The lane centre lies a quarter of the width beside the road points: 2 m for a width of 8, and
  // 1 m for the width of 4 below. Driving along +z it is on the -x side, and against the point
  // order on the +x side.
  EXPECT_EQ(road_lane_point(road, 0, true, 0), (std::array<float, 3>{-2, 0, 0}));
  EXPECT_EQ(road_lane_point(road, 2, true, 0), (std::array<float, 3>{-2, 0, 20}));  // last segment
  EXPECT_EQ(road_lane_point(road, 1, false, 5), (std::array<float, 3>{2, 0, 10}));  // past the lanes: the last
  auto bare = straight_road(2, {0, 0, 0}, {0, 5, 0}, 2, false, 4);
  EXPECT_EQ(road_lane_point(bare, 0, true, 0), (std::array<float, 3>{-1, 0, 0}));  // no length: north
}

class RoadDriversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Road 0x100 has 11 points 20 m apart and ends at z = 200, where the other two begin. Road
    // 0x300 has no forward lane, so a car arriving from 0x100 cannot enter it there.
    island.world.roads.push_back(straight_road(0x100, {0, 0, 0}, {0, 0, 20}, 11));
    island.world.roads.push_back(straight_road(0x200, {0, 0, 200}, {20, 0, 0}, 11));
    island.world.roads.push_back(straight_road(0x300, {0, 0, 200}, {-20, 0, 0}, 11, false));
    engine::Junction j;
    j.links = {{0x100, {0, 0, 200}}, {0x200, {0, 0, 200}}, {0x300, {0, 0, 200}}};
    island.world.junctions.push_back(j);
    island.world.traffic_zones.push_back(square_zone(0x900, 2000, 0));
    auto g = island.game();
    // The zone wants 0 vehicles, so this prepares the junction lookup without ordering cars that
    // would disturb the tests.
    step_road_traffic(traffic, g, {0, 0, 0}, std::nullopt, kDt);  // the one-time set-up
  }
  // A traffic car on road 0 with its driver record.
  void car_at(engine::Vec3 at, TrafficDriver d, float yaw = 0) {
    island.add_vehicle(kGuid, at, yaw);
    traffic.drivers[kGuid] = d;
  }
  // Only the driver decisions run here. Without a physics step the car does not move, so distances
  // set by a test hold over many calls.
  void drive(std::optional<engine::Vec3> hero = std::nullopt, std::optional<std::size_t> seated = std::nullopt) {
    step_vehicle_drivers(traffic, island.physics, island.vehicles, island.world.roads, seated, hero, kDt);
  }
  const TrafficDriver& driver() { return traffic.drivers.at(kGuid); }
  TrafficIsland island;
  RoadTraffic traffic;
};

TEST_F(RoadDriversTest, ALanePointCloserThanSixMetresIsPassed) {
  // The lane point of road point 3 lies at (-2, 0, 60).
  car_at({-2, 1, 54.1f}, {0, 3, 0, 0, 0, true});
  // The car is 5.9 m from the lane point and goes on to the next one. At exactly 6 m, in the
  // second half, it keeps its point.
  drive();
  EXPECT_EQ(driver().point, 4u);
  island.vehicles.clear();
  car_at({-2, 1, 54.0f}, {0, 3, 0, 0, 0, true});
  drive();
  EXPECT_EQ(driver().point, 3u);
}

TEST_F(RoadDriversTest, AtTheJunctionItTakesTheOtherRoadWithALane) {
  // The car is 1 m from the last point of its road. The junction is at point 0 of road 1, so it
  // aims for point 1 there, and the 1.5 s it had been blocked are cleared.
  car_at({-2, 1, 199}, {0, 10, 0, 1.5f, 2, true});
  drive();
  EXPECT_EQ(driver().road, 1u);
  EXPECT_TRUE(driver().forward);
  EXPECT_EQ(driver().point, 1u);
  EXPECT_EQ(driver().blocked_for, 0);
}

TEST_F(RoadDriversTest, ADeadEndTurnsItAround) {
  // Driving backward at point 0 there is no junction to take, so the car turns on the same road
  // and heads for point 1.
  car_at({2, 1, 1}, {0, 0, 0, 0, 0, false}, std::numbers::pi_v<float>);
  drive();
  EXPECT_TRUE(driver().forward);
  EXPECT_EQ(driver().point, 1u);
  // On the way back it aims at the mirrored lane.
  EXPECT_EQ(road_lane_point(island.world.roads[0], 1, true, 0)[0], -2);
}

TEST_F(RoadDriversTest, BlockedOnlyByWhatStandsInItsLaneAhead) {
  struct Case {
    float ahead, side;
    bool blocked;
  };
  const Case cases[] = {{11.9f, 2.4f, true}, {12.0f, 0, false}, {5, 2.5f, false}, {1.0f, 0, false}, {5, -2.4f, true}};
  for (const auto& c : cases) {
    // A new car and record for each case keep the blocked time of one case from carrying over into
    // the next.
    island.vehicles.clear();
    car_at({-2, 1, 40}, {0, 4, 0, 0, 0, true});
    // An obstacle counts when it is more than 1 m and less than 12 m ahead and less than 2.5 m to
    // either side. The cases at exactly 1.0, 12.0 and 2.5 do not block.
    drive(engine::Vec3{-2 + c.side, 0, 40 + c.ahead});
    EXPECT_EQ(driver().blocked_for > 0, c.blocked) << c.ahead << " " << c.side;
  }
}

TEST_F(RoadDriversTest, ItWaitsThreeSecondsThenPassesAndStartsAgainAfterSix) {
  car_at({-2, 1, 40}, {0, 4, 0, 0, 0, true});
  const engine::Vec3 her{-2, 0, 45};
  for (int i = 0; i < 180; ++i) drive(her);
  EXPECT_NEAR(driver().blocked_for, 3, 1e-3f);
  // In total 361 ticks are just over 6 s, so the timer has passed its limit and started again near
  // 0.
  for (int i = 0; i < 181; ++i) drive(her);
  EXPECT_LT(driver().blocked_for, 0.1f);
}

TEST_F(RoadDriversTest, OnceSheTookItItIsNeverTrafficAgain) {
  car_at({-2, 1, 40}, {0, 4, 0, 0, 0, true});
  // The second argument is the index of the vehicle she sits in. Its guid is remembered as taken,
  // so the record stays frozen even in the next call, where nobody is seated.
  drive(std::nullopt, 0);
  EXPECT_TRUE(traffic.taken.contains(kGuid));
  const TrafficDriver before = driver();
  drive();
  EXPECT_EQ(driver(), before);
}

TEST_F(RoadDriversTest, AStandingCarCountsItsTimeAndAWreckIsLeftAlone) {
  car_at({-2, 1, 40}, {0, 4, 0, 0, 0, true});
  for (int i = 0; i < 30; ++i) drive();
  EXPECT_NEAR(driver().stopped_for, 0.5f, 1e-3f);
  island.vehicles[0].wrecked = true;
  drive();
  EXPECT_NEAR(driver().stopped_for, 0.5f, 1e-3f);
}

TEST_F(RoadDriversTest, ItDrivesDownItsLaneOverBullet) {
  car_at({-2, 0.5f, 10}, {0, 1, 0, 0, 0, true});
  // The controls are set before each physics step so that the step uses them. Over 10 s the car
  // has to get from z = 10 past z = 40 while staying within 1.5 m of its lane at x = -2.
  for (int i = 0; i < 600; ++i) {
    drive();
    engine::physics_step(island.physics, kDt);
  }
  const auto m = engine::vehicle_matrix(island.physics, *island.vehicles[0].body);
  ASSERT_TRUE(m);
  const engine::Vec3 at = engine::Vec3((*m)[3]);
  EXPECT_GT(at.z, 40);
  EXPECT_NEAR(at.x, -2, 1.5f);
  EXPECT_GT(driver().point, 2u);
}

}  // namespace
}  // namespace kq::alpha::traffic
