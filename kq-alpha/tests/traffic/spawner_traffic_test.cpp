/*
 * Runs spawner traffic on the fixture's small island and checks its orders, its log lines and the
 * state it keeps. spawn() makes one step, which may add to island.orders; nothing loads those
 * orders, so a test puts the vehicle in play itself before drive() can steer it. Both calls share
 * `traffic`, whose records are keyed by the spawner's entity, and the vehicle carries that same
 * number as its guid. An arrival is noticed only by the next spawn().
 */
#include "kq-alpha/traffic/spawner_traffic.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/physics_step.hpp"

namespace kq::alpha::traffic {
namespace {

using namespace testing;

// The default step; tests of delays pass 1 second instead, so that they can count steps as
// seconds.
constexpr float kDt = 1.0f / 60.0f;

// The list has a single entry, so what the spawner picks isn't left to chance.
engine::Spawner spawner(std::uint32_t id, engine::Vec3f at, float reach, std::vector<engine::RoutePoint> path = {},
                        std::string list = "Civilian Car") {
  engine::Spawner s;
  s.entity = id;
  s.name = "spawner " + std::to_string(id);
  s.position = at;
  s.active_radius = reach;
  s.seconds_per_cycle = 60;
  s.population = {{std::move(list), 1.0f}};
  s.route = std::move(path);
  s.layer_key = 1;
  return s;
}

// A path heading north from the spawner, a loop when its ends lie `gap` metres apart.
std::vector<engine::RoutePoint> path_from(engine::Vec3f at, float gap) {
  // Three sides of a rectangle: 40 m along +z, `gap` metres across and 40 m back, so the first and
  // last points are `gap` apart.
  return {{at[0], 0, at[2]}, {at[0], 0, at[2] + 40}, {at[0] + gap, 0, at[2] + 40}, {at[0] + gap, 0, at[2]}};
}

class SpawnerTrafficTest : public ::testing::Test {
 protected:
  // With no layer set given, a spawner's layer doesn't hold it back; most tests here rely on that.
  void spawn(engine::Vec3 hero = {0, 0, 0}, float dt = kDt, const LayersIn& layers = std::nullopt) {
    auto g = island.game();
    spawn_traffic(traffic, g, hero, layers, dt);
  }
  // `seated` is an index into island.vehicles, not a guid.
  void drive(std::optional<std::size_t> seated = std::nullopt) {
    drive_spawner_vehicles(traffic, island.physics, island.vehicles, seated);
  }
  // The vehicle of an order arrives as the loader would add it.
  void arrive(const VehicleOrder& o) {
    // Put in half a metre above the ordered place so that the body doesn't start in the ground.
    // The guid is what ties it to its spawner.
    island.add_vehicle(o.guid, {o.place[0], o.place[1] + 0.5f, o.place[2]}, o.yaw);
  }
  TrafficIsland island;
  SpawnerTraffic traffic;
};

TEST_F(SpawnerTrafficTest, APathlessSpawnerPlacesWhileANinthPathSpawnerHasNoRoom) {
  for (std::uint32_t i = 0; i < 9; ++i) {
    island.world.spawners.push_back(spawner(10 + i, {i * 30.0f, 0, 0}, 500, path_from({i * 30.0f, 0, 0}, 100)));
  }
  island.world.spawners.push_back(spawner(50, {-100, 0, 0}, 500));
  ScopedLogCapture log;
  spawn();
  EXPECT_EQ(log.lines().front(), "traffic: 10 spawners (9 with a path)");
  // Eight spawners with a path plus the pathless one: the limit of eight counts only those with a
  // path.
  ASSERT_EQ(island.orders.size(), 9u);
  // Nearest first: the spawner at the hero, then 30 m, ...; the pathless one at 100 m comes after 90 m.
  EXPECT_EQ(island.orders[0].guid, 10u);
  EXPECT_EQ(island.orders[4].guid, 50u);
  // Spawner 18 (0x12) is the ninth with a path and, at 240 m, the furthest, so it is the one left
  // without room.
  const std::string refused =
      "traffic 0x12 (spawner 18) in reach but not out: no room; list [(\"Civilian Car\", 1.0)]";
  EXPECT_EQ(log.lines().back(), refused);
  EXPECT_EQ(log.lines()[1], "traffic 0xa (spawner 10): Civilian Car as civ_car at (0, 0, 0), crew []");
  // The reason stays the same over ten more steps, so it must not be logged again.
  for (int i = 0; i < 10; ++i) spawn();
  int said = 0;
  for (const auto& l : log.lines()) said += l == refused;
  EXPECT_EQ(said, 1);
}

TEST_F(SpawnerTrafficTest, ReachZeroIsTheExactPointOnly) {
  island.world.spawners.push_back(spawner(7, {5, 0, 5}, 0));
  // A millimetre off in z is already out of reach. The height of 3 m doesn't count, as the next
  // call shows by placing at the same height.
  spawn({5, 3, 5.001f});
  EXPECT_TRUE(island.orders.empty());
  spawn({5, 3, 5});
  EXPECT_EQ(island.orders.size(), 1u);
}

TEST_F(SpawnerTrafficTest, AFallbackReachAndALayerThatIsNotIn) {
  auto s = spawner(7, {5, 0, 5}, 0);
  // With an active radius of 0, `value` serves as the reach: the hero is 7.07 m away, inside 10.
  s.value = 10.0f;
  s.layer_key = 4;
  island.world.spawners.push_back(s);
  ScopedLogCapture log;
  spawn({0, 0, 0}, kDt, std::set<std::uint32_t>{1});
  EXPECT_TRUE(island.orders.empty());
  EXPECT_EQ(log.lines().back(), "traffic 0x7 (spawner 7) in reach but not out: its layer isn't in; list [(\"Civilian Car\", 1.0)]");
  spawn({0, 0, 0}, kDt, std::set<std::uint32_t>{4});
  EXPECT_EQ(island.orders.size(), 1u);
}

TEST_F(SpawnerTrafficTest, ReasonsAreLoggedOnlyWhenTheyChange) {
  island.world.spawners.push_back(spawner(7, {0, 0, 0}, 50, {}, "Old Wreck"));
  ScopedLogCapture log;
  spawn();
  spawn();
  island.world.spawners[0].population.clear();
  // The traffic state holds spawners of its own, so the list is emptied there as well as in the
  // world.
  traffic.spawners.at(7).population.clear();
  spawn();
  spawn();
  std::vector<std::string> said;
  for (const auto& l : log.lines()) {
    // Keeps what follows the first colon, which is the reason and the list.
    if (l.find("not out") != std::string::npos) said.push_back(l.substr(l.find(": ") + 2));
  }
  EXPECT_EQ(said, (std::vector<std::string>{"no model for what it picked; list [(\"Old Wreck\", 1.0)]",
                                            "nothing on its list; list []"}));
}

TEST_F(SpawnerTrafficTest, AWreckWaitsOutTheRespawnDelay) {
  island.world.spawners.push_back(spawner(7, {0, 0, 0}, 50));
  spawn();
  ASSERT_EQ(island.orders.size(), 1u);
  arrive(island.orders[0]);
  // This step sees the arrival and ends the wait for the order; only then is the vehicle wrecked.
  spawn();
  island.vehicles[0].wrecked = true;
  // The delay is the spawner's seconds_per_cycle, 60: after 59 steps of a second there must be no
  // new order. The wreck stays in play with the same guid and doesn't block the next one.
  for (int i = 0; i < 59; ++i) spawn({0, 0, 0}, 1.0f);
  EXPECT_EQ(island.orders.size(), 1u);
  spawn({0, 0, 0}, 1.0f);
  spawn({0, 0, 0}, 1.0f);
  EXPECT_EQ(island.orders.size(), 2u);
  EXPECT_FALSE(traffic.cooldowns.contains(7));
}

TEST_F(SpawnerTrafficTest, AnOrderThatNeverArrivesIsGivenUp) {
  island.world.spawners.push_back(spawner(7, {0, 0, 0}, 50));
  ScopedLogCapture log;
  // The first step places the order and the rest wait in vain. Once given up, the spawner orders
  // nothing more, so the count stays at 1.
  for (int i = 0; i < 32; ++i) spawn({0, 0, 0}, 1.0f);
  EXPECT_EQ(island.orders.size(), 1u);
  EXPECT_TRUE(traffic.given_up.contains(7));
  EXPECT_EQ(log.lines()[2], "traffic 0x7: its vehicle never loaded; left be");
}

TEST_F(SpawnerTrafficTest, ALoopIsDrivenAgainAndAnOpenPathEndsIdle) {
  struct Case {
    float gap;
    bool loop;
  };
  // One gap on either side of the limit below which a path counts as a loop.
  for (const Case c : {Case{19, true}, Case{21, false}}) {
    island.vehicles.clear();
    traffic = {};
    island.world.spawners = {spawner(7, {0, 0, 0}, 50, path_from({0, 0, 0}, c.gap))};
    spawn();
    // Stand the vehicle on the path's last point: a loop wraps to the first, an open path ends.
    island.add_vehicle(7, {c.gap, 0.5f, 1});
    // Set by hand to point 3, the last of the four, to save driving the whole path.
    traffic.progress[7] = {3, false};
    drive();
    EXPECT_EQ(traffic.progress.at(7).done, !c.loop) << c.gap;
    EXPECT_EQ(traffic.progress.at(7).point, c.loop ? 0u : 3u) << c.gap;
  }
}

TEST_F(SpawnerTrafficTest, PlacedPastItsNearestPointItStartsForTheNext) {
  island.world.spawners = {spawner(7, {0, 0, 0}, 50, path_from({0, 0, 0}, 100))};
  spawn();
  // Point 0 is nearest, 3 m behind, but the vehicle is already on its way to point 1 at z = 40;
  // aiming for point 0 would turn it round.
  island.add_vehicle(7, {0, 0.5f, 3});
  drive();
  EXPECT_EQ(traffic.progress.at(7).point, 1u);
}

TEST_F(SpawnerTrafficTest, HerVehicleIsNoLongerDrivenNorCounted) {
  island.world.spawners = {spawner(7, {0, 0, 0}, 50, path_from({0, 0, 0}, 100))};
  spawn();
  arrive(island.orders[0]);
  // She sits in vehicle 0, so its guid goes into `hers` and its progress is dropped.
  drive(0);
  EXPECT_TRUE(traffic.hers.contains(7));
  EXPECT_FALSE(traffic.progress.contains(7));
  spawn();
  EXPECT_EQ(island.orders.size(), 2u);  // its spawner may place a new one
}

// Its replacement carries the spawner's guid too: it is live and driven, and the spawner
// orders no more while it is out.
TEST_F(SpawnerTrafficTest, TheReplacementForHerVehicleIsLiveAndDriven) {
  island.world.spawners = {spawner(7, {0, 0, 0}, 50, path_from({0, 0, 0}, 100))};
  spawn();
  arrive(island.orders[0]);
  drive(0);
  spawn();
  ASSERT_EQ(island.orders.size(), 2u);
  for (int i = 0; i < 5; ++i) spawn();  // the one she took is no arrival of the order
  ASSERT_EQ(island.orders.size(), 2u);
  // Her vehicle still carries guid 7, so a match on the guid alone would wrongly end the wait.
  EXPECT_TRUE(traffic.pending.contains(7));
  arrive(island.orders[1]);
  drive(0);
  EXPECT_TRUE(traffic.progress.contains(7));  // the new one is driven, hers is not
  // Both vehicles now have guid 7, so they are told apart by their index in the list.
  EXPECT_TRUE(taken_by_her(traffic, island.vehicles, 0));
  EXPECT_FALSE(taken_by_her(traffic, island.vehicles, 1));
  for (int i = 0; i < 5; ++i) spawn();
  EXPECT_EQ(island.orders.size(), 2u);
  EXPECT_TRUE(traffic.pending.empty());
}

TEST_F(SpawnerTrafficTest, ItDrivesItsPathOverBullet) {
  island.world.spawners = {spawner(7, {0, 0, 0}, 50, path_from({0, 0, 0}, 100))};
  spawn();
  arrive(island.orders[0]);
  // Up to 15 seconds of driving. Each drive() comes before the physics step that carries its
  // controls out.
  for (int i = 0; i < 900; ++i) {
    drive();
    engine::physics_step(island.physics, kDt);
  }
  // `point` is the one it is heading for, so 2 means that it has reached point 1, 40 m away.
  EXPECT_GE(traffic.progress.at(7).point, 2u);
}

}  // namespace
}  // namespace kq::alpha::traffic
