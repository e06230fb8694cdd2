/*
 * Road traffic is filled around a view point: the zone there sets how many vehicles are wanted,
 * and a pass about once a second orders the missing ones. An order names a guid and a place on a
 * lane and counts as pending until the vehicle appears or the order lapses. Random choices come
 * from one generator with a fixed seed, which makes places and draw counts repeatable. The small
 * functions for drawing, zones and names are tested first, then whole passes, and last the exact
 * distance limits with a single road point.
 */
#include "kq-alpha/traffic/road_traffic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::traffic {
namespace {

using namespace testing;

constexpr float kDt = 1.0f / 60.0f;

TEST(RoadTrafficDraws, GoldenXorshift32FromTheSeed) {
  std::uint32_t rng = kRoadTrafficSeed;
  // The draw takes the top 24 bits times 2^-24. A float holds 24 bits exactly, so the result
  // cannot round up to 1 and a pick stays below its count.
  const float r1 = traffic_draw(rng);
  EXPECT_EQ(rng, 0xe124b63au);
  EXPECT_EQ(r1, static_cast<float>(0xe124b63au >> 8) * 0x1p-24f);
  traffic_draw(rng);
  EXPECT_EQ(rng, 0x8b9a74abu);
  // 0x64e1b3ac: r = 0.39406890 picks index 1 of 3 and 0 of 2.
  std::uint32_t a = 0x8b9a74ab, b = 0x8b9a74ab;
  // 0.394 × 3 = 1.18 gives 1 and 0.394 × 2 = 0.79 gives 0, and each pick moves the generator by
  // one step.
  EXPECT_EQ(traffic_pick(a, 3), 1u);
  EXPECT_EQ(traffic_pick(b, 2), 0u);
  EXPECT_EQ(a, 0x64e1b3acu);
}

TEST(RoadTrafficZones, PriorityThenLowestIdThenListOrder) {
  std::vector<engine::TrafficZone> zones{square_zone(9, 100, 1, 1, 2), square_zone(7, 100, 2, 1, 2),
                                         square_zone(3, 50, 3, 1, 1), square_zone(7, 100, 4, 1, 2)};
  zones[3].layer_key = 2;
  auto all = zones_in_play(zones, std::nullopt);
  // Zone 3 has the lowest id but loses on priority, 1 against 2. Id 7 then beats 9, and of the two
  // zones with id 7 the earlier one, wanting 2, wins.
  EXPECT_EQ(zone_vehicle_count(*zone_for_point(all, 0, 0)), 2u);
  EXPECT_EQ(zone_for_point(all, 500, 0), nullptr);
  // A missing layer set lets every zone through, while an empty set lets none through.
  EXPECT_EQ(zones_in_play(zones, std::set<std::uint32_t>{2}).size(), 1u);
  EXPECT_TRUE(zones_in_play(zones, std::set<std::uint32_t>{}).empty());
}

TEST(RoadTrafficNames, KnownCarsOnlyAndLeftOutNamesSkipped) {
  engine::WorldTables t;
  add_name(t, 1, "Car", 0);
  add_name(t, 2, "Tank", 1);
  // The lookup ignores case, so "car" is kept beside "Car". Tank has another kind and Nobody is
  // not in the table. The left-out check does respect case: only "car" is skipped, and "Car"
  // remains as entry 0.
  const auto kept = keep_known_names({{"Car", 1}, {"Tank", 2}, {"Nobody", 3}, {"car", 4}}, t);
  EXPECT_EQ(kept, (std::vector<engine::SpawnerMember>{{"Car", 1}, {"car", 4}}));
  const auto picks = pickable_entries(kept, {"car"});
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].id, 0u);
}

class RoadTrafficTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A road north from the view and one east from its far end, meeting at a junction, and a
    // road without a forward lane beside them.
    island.world.roads.push_back(straight_road(0x100, {0, 0, 0}, {0, 0, 20}, 31));
    island.world.roads.push_back(straight_road(0x200, {0, 0, 600}, {20, 0, 0}, 31));
    island.world.roads.push_back(straight_road(0x300, {-200, 0, 0}, {0, 0, 20}, 31, false));
    engine::Junction j;
    j.links = {{0x100, {0, 0, 600}}, {0x200, {0, 0, 600}}};
    island.world.junctions.push_back(j);
    island.world.traffic_zones.push_back(square_zone(0x900, 2000, 3));
  }
  void step(float dt = kDt, engine::Vec3 view = {0, 0, 0}) {
    auto g = island.game();
    step_road_traffic(traffic, g, view, std::nullopt, dt);
  }
  TrafficIsland island;
  RoadTraffic traffic;
};

TEST_F(RoadTrafficTest, WaitsForPhysicsAndCatalogue) {
  // Without the catalogue or the physics world the call returns before the set-up, and ready stays
  // false so that a later call can still do it.
  auto no_catalogue = island.game();
  no_catalogue.candidate_models = nullptr;
  step_road_traffic(traffic, no_catalogue, {0, 0, 0}, std::nullopt, kDt);
  auto no_physics = island.game();
  no_physics.physics = nullptr;
  step_road_traffic(traffic, no_physics, {0, 0, 0}, std::nullopt, kDt);
  EXPECT_FALSE(traffic.ready);
}

TEST_F(RoadTrafficTest, FirstPassOrdersWhatTheZoneWants) {
  ScopedLogCapture log;
  step();
  ASSERT_EQ(island.orders.size(), 3u);
  EXPECT_EQ(log.lines().front(), "road traffic: 3 roads, 1 junctions");
  EXPECT_EQ(traffic.road_junctions.at(0x200).size(), 1u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    const auto& o = island.orders[i];
    EXPECT_EQ(o.guid, kRoadTrafficGuids + i);
    const float d = flat_distance(o.place, {0, 0, 0});
    // The distance limits of 140 and 320 m apply to the road point, and the place is then moved 2
    // m sideways to the lane, so both bounds are widened a little.
    EXPECT_GE(d, 140 - 2.1f);  // the lane lies 2 m beside the road point
    EXPECT_LT(d, 320 + 2.1f);
    EXPECT_NE(o.place[0], -200 + 0.0f);  // never on the road without a lane
    EXPECT_TRUE(traffic.pending.contains(o.guid));
    for (std::uint32_t k = 0; k < i; ++k) {
      // Orders made in the same pass also keep 12 m from each other, although none of their
      // vehicles exists yet.
      EXPECT_GE(std::hypot(o.place[0] - island.orders[k].place[0], o.place[2] - island.orders[k].place[2]), 12.0f);
    }
  }
  EXPECT_EQ(traffic.spawned, 3u);
  const auto& lines = log.lines();
  // One line for the set-up and one for each of the three orders.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[1].starts_with("road traffic 0xf2000000: Civilian Car as civ_car at (")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("(zone wants 3), crew []")) << lines[1];
  // The next pass comes a second later, and the pending orders count.
  step(0.5f);
  step(0.6f);
  EXPECT_EQ(island.orders.size(), 3u);
  // Orders that never arrive stop counting after 30 s.
  for (int i = 0; i < 30; ++i) step(1.0f);
  EXPECT_EQ(island.orders.size(), 6u);
}

TEST_F(RoadTrafficTest, TwoLiveAndOnePendingIsEnoughUntilThePendingOneLapses) {
  step();
  ASSERT_EQ(island.orders.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    const auto& o = island.orders[i];
    // Once a vehicle with the ordered guid exists, its order is no longer pending and the vehicle
    // itself is counted, so the total stays at 2 + 1 = 3.
    island.add_vehicle(o.guid, {o.place[0], o.place[1] + 1, o.place[2]}, o.yaw);
  }
  for (int i = 0; i < 28; ++i) step(1.0f);
  EXPECT_EQ(island.orders.size(), 3u);
  EXPECT_EQ(traffic.pending.size(), 1u);
  // After 31 s the last order has lapsed, and exactly one replacement is made.
  for (int i = 0; i < 3; ++i) step(1.0f);
  EXPECT_EQ(island.orders.size(), 4u);
}

TEST_F(RoadTrafficTest, StuckFarVehiclesMoveAndNearOnesStay) {
  island.world.traffic_zones[0].properties[0] = 2;
  // The limit is 16 orders in total, so from here on the pass can only move vehicles that exist.
  traffic.spawned = 16;  // no more orders: only moves
  island.add_vehicle(kRoadTrafficGuids, {0, 1, 100});
  island.add_vehicle(kRoadTrafficGuids + 1, {0, 1, 70});
  // Both cars have been standing for 25 s. The one 100 m from the view is moved and the one at 70
  // m is left in place.
  traffic.drivers[kRoadTrafficGuids] = {0, 5, 0, 0, 25, true};
  traffic.drivers[kRoadTrafficGuids + 1] = {0, 4, 0, 0, 25, true};
  island.vehicles[0].wrecked = true;
  island.vehicles[0].damage = 300;
  step();
  const auto& moved = island.vehicles[0];
  // A moved vehicle loses its body and gets a new spawn place. Its damage, wreck state and
  // standing time are reset, so it starts again as a new car.
  EXPECT_FALSE(moved.body);
  EXPECT_FALSE(moved.wrecked);
  EXPECT_EQ(moved.damage, 0);
  const float d = flat_distance(moved.spawn->place, {0, 0, 0});
  EXPECT_GE(d, 138);
  EXPECT_LT(d, 322);
  EXPECT_EQ(traffic.drivers.at(kRoadTrafficGuids).stopped_for, 0);
  EXPECT_TRUE(island.vehicles[1].body);
  EXPECT_TRUE(island.orders.empty());
}

TEST_F(RoadTrafficTest, OutsideEveryZoneNothingIsWanted) {
  step(kDt, {5000, 0, 5000});
  EXPECT_TRUE(island.orders.empty());
}

TEST_F(RoadTrafficTest, TheSeventeenthOrderNeverHappens) {
  traffic.spawned = 16;
  step();
  EXPECT_TRUE(island.orders.empty());
}

TEST_F(RoadTrafficTest, ANameWithoutAModelIsLeftOutOnce) {
  // The wreck has five times the weight of the car but no model. Leaving its name out after the
  // first failure lets the pass still make all three orders and keeps the message from repeating.
  island.world.tables.population_tables.population_lists[kCarList] = {{kWreckId, 5.0f}, {kCarId, 1.0f}};
  ScopedLogCapture log;
  step();
  EXPECT_EQ(island.orders.size(), 3u);
  EXPECT_TRUE(traffic.left_out.contains("Old Wreck"));
  int left = 0;
  for (const auto& l : log.lines()) left += l == "road traffic: no model for Old Wreck; left out";
  EXPECT_EQ(left, 1);
}

// One road point in reach, a road of width 0 so that the place is the point itself.
class OnePointTest : public ::testing::Test {
 protected:
  void road_at(float z) {
    // The second point lies 500 m further on, beyond the 320 m limit, so every choice falls on the
    // point at z.
    island.world.roads.push_back(straight_road(0x100, {0, 0, z}, {0, 0, 500}, 2, true, 0));
    island.world.traffic_zones.push_back(square_zone(0x900, 2000, 1));
  }
  std::size_t orders_after_pass() {
    auto g = island.game();
    step_road_traffic(traffic, g, {0, 0, 0}, std::nullopt, kDt);
    return island.orders.size();
  }
  TrafficIsland island;
  RoadTraffic traffic;
};

TEST_F(OnePointTest, AtExactly140MetresItCounts) {
  // The near limit is inclusive and the far one, in the next test, is exclusive.
  road_at(140);
  EXPECT_EQ(orders_after_pass(), 1u);
}

TEST_F(OnePointTest, AtExactly320MetresItDoesNot) {
  road_at(320);
  EXPECT_EQ(orders_after_pass(), 0u);
}

TEST_F(OnePointTest, APlace11point9MetresFromAVehicleIsRefusedEightTimes) {
  road_at(200);
  island.add_vehicle(0x1234, {11.9f, 1, 200}, 0, false);
  ScopedLogCapture log;
  EXPECT_EQ(orders_after_pass(), 0u);
  // Eight draws of a candidate, a direction and a lane each: 24 draws from the seed.
  std::uint32_t rng = kRoadTrafficSeed;
  for (int i = 0; i < 24; ++i) traffic_draw(rng);
  // An equal generator state shows that exactly eight tries were made and that a refused try still
  // uses its three draws.
  EXPECT_EQ(traffic.rng, rng);
}

TEST_F(OnePointTest, APlace12MetresFromAVehicleIsTaken) {
  road_at(200);
  // Exactly 12 m is accepted, so only places closer than that are refused.
  island.add_vehicle(0x1234, {12.0f, 1, 200}, 0, false);
  EXPECT_EQ(orders_after_pass(), 1u);
}

TEST_F(OnePointTest, AgainstThePointOrderItFacesBackAndDrivesToThePointBehind) {
  road_at(200);
  // Draw 1 picks the candidate, draw 2 (0.545) says backward; draw 3 the lane.
  EXPECT_EQ(orders_after_pass(), 1u);
  const auto& o = island.orders[0];
  // Both pi and -pi face along -z, so the sign is ignored.
  EXPECT_NEAR(std::fabs(o.yaw), std::numbers::pi_v<float>, 1e-6f);
  const auto& d = traffic.drivers.at(o.guid);
  EXPECT_FALSE(d.forward);
  // The place is at point 0, the first of the road, so there is no lower index to aim for.
  EXPECT_EQ(d.point, 0u);
}

}  // namespace
}  // namespace kq::alpha::traffic
