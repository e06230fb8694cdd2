/*
 * Checks the close blow struck from the origin while facing along +z: whom it reaches, what it
 * does to people, and which overturned car it turns back. Every test builds its own CombatIsland,
 * calls melee_bash with that island's context and reads the result from the people, the vehicle
 * bodies, the combat state or the captured log.
 */
#include "kq-alpha/combat/bash.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/tests/combat/combat_fixture.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::alpha::combat::testing::CombatIsland;
using kq::engine::Vec3;

TEST(MeleeBash, StrikeTable) {
  // 61 degrees off her facing at 2 m, a distance that strikes straight ahead, so the angle alone
  // makes this case miss.
  const float r61 = 61 * 3.14159265f / 180;
  struct Case {
    Vec3 at;
    bool struck;
  } cases[] = {{{0, 0, 2.0f}, true},
               {{0, 0, 2.2f}, false},
               {{0, -1.6f, 2.0f}, false},
               {{2.0f * std::sin(r61), 0, 2.0f * std::cos(r61)}, false},
               {{0, 0, 0}, false}};
  for (const Case& k : cases) {
    CombatIsland island;
    island.add_person(k.at);
    auto ctx = island.ctx();
    melee_bash(island.combat, ctx, 0);
    EXPECT_EQ(island.people[0].health < 100, k.struck) << k.at.x << " " << k.at.y << " " << k.at.z;
  }
}

TEST(MeleeBash, KnocksOverThenKills) {
  CombatIsland island;
  island.add_person({0, 0, 1.5f});
  island.add_person({0.5f, 0, 1.5f});
  island.people[1].health = 50;
  auto ctx = island.ctx();
  // One blow takes 60 from each person in reach: 100 falls to 40, and 50 falls below zero, which
  // kills.
  melee_bash(island.combat, ctx, 0);
  const auto& first = island.people[0];
  EXPECT_FLOAT_EQ(first.health, 40);
  EXPECT_EQ(first.ambient_step, 0);
  EXPECT_EQ(first.ambient_timer, 1.0f);
  EXPECT_EQ(first.knock_down, kq::alpha::npc::kKnockedDown);  // what the missions read
  EXPECT_EQ(island.people[1].alive, 0);
  EXPECT_EQ(island.combat.game_events.size(), 1u);
  // Adding a person may move the whole vector, so the reference `first` must not be used from here
  // on; the checks below index the list again.
  island.add_person({-0.5f, 0, 1.5f}).health = 10;
  melee_bash(island.combat, ctx, 0);
  EXPECT_EQ(island.people[0].alive, 0);  // 120 in all
  EXPECT_EQ(island.combat.game_events.size(), 3u);  // two hostile kills, two events
  EXPECT_EQ(island.people[0].push, Vec3(0, 1, 3));
  // Two people in each blow make 4; the one already dead from the first blow is not counted in the
  // second.
  EXPECT_EQ(island.combat.people_hits, 4u);
}

TEST(MeleeBash, RightsTheFirstOverturnedCarInFront) {
  CombatIsland island;
  const kq::engine::Quat roof = glm::angleAxis(3.14159265f, Vec3(0, 0, 1));
  const auto add = [&](Vec3 at, kq::engine::Quat q) {
    auto& v = island.add_jeep(at);
    // add_jeep can only turn a jeep by yaw. To lay one on its roof its body is replaced by one
    // built with the full rotation, and the old body is removed first so that it does not stay in
    // the physics world.
    kq::engine::remove_vehicle_body(island.physics, *v.body);
    v.body = kq::engine::build_vehicle_body(island.physics, kq::alpha::combat::testing::jeep_view(), at, q);
  };
  add({0, 2, 3}, kq::engine::Quat(1, 0, 0, 0));  // upright: left alone
  add({0.5f, 2, 3.5f}, roof);
  add({-0.5f, 2, 3.5f}, roof);
  add({0, 2, -3}, roof);  // behind her
  auto ctx = island.ctx();
  kq::ScopedLogCapture log;
  melee_bash(island.combat, ctx, 0);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "bash: she rights jeep (up -1.00)");
  // Column 1 of the matrix is the car's own up axis, so its y is 1 when upright and -1 on the
  // roof.
  const auto up = [&](std::size_t i) { return (*kq::engine::vehicle_matrix(island.physics, *island.vehicles[i].body))[1].y; };
  EXPECT_GT(up(1), 0.99f);
  // Cars 1 and 2 mirror each other at equal distance, so list order decides, and one blow rights
  // one car.
  EXPECT_LT(up(2), 0);
  EXPECT_LT(up(3), 0);
}

}  // namespace
