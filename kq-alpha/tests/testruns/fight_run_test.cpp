/*
 * Tests a staged fight, from its separate calculations up to complete runs. The smaller tests pin
 * down how a wait becomes ticks, where she is placed, which soldier or vehicle is picked and where
 * her aim starts. The two complete runs drive a FlatScenario and judge it mainly by the captured
 * log, where the order of the lines matters because they are read by index.
 */
#include "kq-alpha/testruns/fight_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;
using testing::FlatScenario;
using testing::lines_starting;

// Builds a person whom nearest_soldier accepts: hostile and landed are set, and alive keeps its
// default. The selection test then clears one of the three at a time.
npc::PersonState soldier(Vec3 at, std::uint32_t guid) {
  npc::PersonState p;
  p.position = at;
  p.object_id = guid;
  p.hostile = 1;
  p.landed = 1;
  return p;
}

// Sixty ticks make a second. Negative and NaN waits give 0, and 1e30 stops at the largest 32-bit
// value, since converting an out-of-range float to an integer is undefined in C++.
TEST(FightRun, WaitTicksSaturate) {
  struct Case {
    float seconds;
    std::uint32_t ticks;
  };
  const Case cases[] = {{0, 0},
                        {-1, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {1, 60},
                        {0.5f, 30},
                        {1e30f, 4294967295u}};
  for (const Case& c : cases) EXPECT_EQ(wait_ticks(c.seconds), c.ticks) << c.seconds;
}

// In the first case the view point is straight above, which leaves no horizontal direction, so +x
// is used: 10 + 25 = 35, and the height is 5 + 2 = 7. In the second its height of 3 is ignored and
// she goes the full 25 m along -z.
TEST(FightRun, SheStandsOffOnTheSideOfTheViewPoint) {
  EXPECT_EQ(stand_off_spot(Vec3(10, 5, 10), Vec3(10, 50, 10), 25, 2), Vec3(35, 7, 10));
  EXPECT_EQ(stand_off_spot(Vec3(0, 0, 0), Vec3(0, 3, -4), 25, 2), Vec3(0, 2, -25));
}

// The first three stand 5 m away, nearer than any valid soldier, and each fails exactly one
// condition, so ignoring one of the conditions would change the result.
TEST(FightRun, TheNearestSoldierWhoFightsLivesAndHasLanded) {
  std::vector<npc::PersonState> people;
  people.push_back(soldier(Vec3(5, 0, 0), 1));
  people[0].alive = 0;
  people.push_back(soldier(Vec3(0, 0, 5), 2));
  people[1].landed = 0;
  people.push_back(soldier(Vec3(-5, 0, 0), 3));
  people[2].hostile = 0;
  EXPECT_FALSE(nearest_soldier(people, Vec3(0)));
  people.push_back(soldier(Vec3(0, 0, -9), 4));
  people.push_back(soldier(Vec3(9, 0, 0), 5));  // as near: the earlier is taken
  people.push_back(soldier(Vec3(0, 0, 20), 6));
  // The result is an index into the list, not an object id: index 3 holds the soldier with id 4.
  EXPECT_EQ(nearest_soldier(people, Vec3(0)), 3u);
}

TEST(FightRun, TheRocketTakesTheNearestVehicleUnder80m) {
  testing::FlatGame flat;
  flat.vehicle("far", "car", Vec3(80, 1, 0));
  // A vehicle at exactly 80 m is already too far.
  EXPECT_FALSE(nearest_vehicle_to_rocket(flat.game, Vec3(0, 1, 0)));
  flat.vehicle("a", "car", Vec3(0, 1, 30));
  flat.vehicle("b", "car", Vec3(30, 1, 0));
  const auto t = nearest_vehicle_to_rocket(flat.game, Vec3(0, 1, 0));
  ASSERT_TRUE(t);
  // Vehicles 1 and 2 are both 30 m away, and the earlier one wins the tie.
  EXPECT_EQ(t->index, 1u);
}

TEST(FightRun, HisPlacePastTheListsEndIsGone) {
  testing::FlatGame flat;
  flat.game.scene.people.people.push_back(soldier(Vec3(0), 7));
  EXPECT_EQ(person_at(flat.game, 0), &flat.game.scene.people.people[0]);
  flat.game.scene.people.people.clear();
  // The place is looked up again on every call, so an index kept from before the list shrank gives
  // null instead of a stale person.
  EXPECT_EQ(person_at(flat.game, 0), nullptr);
}

TEST(FightRun, WithNobodyTheCensusSaysNoneAndTheWaitDraws) {
  FlatScenario s;
  s.flat.her_at(Vec3(0, 0.1f, 0));
  kq::ScopedLogCapture log;
  auto in = s.inputs();
  ASSERT_TRUE(run_fight_shot(in, 1.0f));
  const auto lines = lines_starting(log, "fight: ");
  ASSERT_EQ(lines.size(), 2u) << log.text();
  EXPECT_EQ(lines[0], "fight: no soldier near");
  // The grenade she threw is the one blast.
  EXPECT_EQ(lines[1], "fight: 0 hits, 1 blasts; player hp 100; 0 of 0 people dead (0 limp), 0 "
                      "soldiers alert");
  // A wait of 1 s: frames after ticks 0 and 30, then the last one.
  EXPECT_EQ(s.flat.frames.frames(), 3u);
}

TEST(FightRun, SheIsPutOffTheSoldierAndShootsHim) {
  FlatScenario s;
  s.flat.her_at(Vec3(0, 0.1f, 0));
  s.flat.game.scene.people.people.push_back(soldier(Vec3(0, 0, 40), 7));
  kq::ScopedLogCapture log;
  auto in = s.inputs();
  ASSERT_TRUE(run_fight_shot(in, 0));
  const auto lines = lines_starting(log, "fight: ");
  // Stops the test here if lines are lacking, because indices up to 8 are read below.
  ASSERT_GE(lines.size(), 9u) << log.text();
  EXPECT_TRUE(lines[0].starts_with("fight: shooting the soldier at [")) << lines[0];
  // His record has no AI block: the accuracy every person starts with.
  EXPECT_TRUE(lines[1].starts_with("fight: his accuracy 0.50; ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("fight: eye [")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("fight: aim hits ")) << lines[3];
  // Her rifle here has no model with a barrel tip: the shot leaves from the fallback.
  EXPECT_TRUE(lines[4].ends_with(", 1.40 m above her feet, at the fallback 1.4 m above her feet")) << lines[4];
  EXPECT_TRUE(lines[5].starts_with("fight: soldier alive ")) << lines[5];
  // He does not fire at her before the rifle kills him.
  EXPECT_EQ(lines[6], "fight: 0 of his rounds hit her for 0.00; her health 100.00 -> 100.00");
  // No vehicle: the rocket goes 2 m beside him.
  EXPECT_TRUE(lines[7].starts_with("fight: rocket at [")) << lines[7];
  EXPECT_TRUE(lines[8].starts_with("fight: ")) << lines[8];
  EXPECT_NE(lines[8].find(" hits, "), std::string::npos) << lines[8];
  // She was put down 25 m from him toward where she stood.
  const Vec3 her = s.flat.game.scene.hero->body.position;
  EXPECT_NEAR(her.x, 0, 0.5f);
  // He stands at z = 40, so 40 - 25 = 15; the tolerance leaves room for slight movement during the
  // run.
  EXPECT_NEAR(her.z, 15, 1.0f);
}

// With yaw 0 she faces +z, so a camera distance of 4 puts the eye at z = -4, 1.6 m up. Even at
// pitch 0 the line rises by 0.149 rad, which makes the y part of the direction about 0.148.
TEST(FightRun, AimLineEyeBehindHerHead) {
  player::HeroCharacter hero;
  hero.body.position = Vec3(0);
  hero.yaw = 0;
  hero.pitch = 0;
  hero.camera_distance = 4;
  const AimLine line = her_aim_line(hero);
  EXPECT_EQ(line.eye, Vec3(0, 1.6f, -4));
  EXPECT_FLOAT_EQ(line.direction.y, std::sin(0.149f));
}

}  // namespace
}  // namespace kq::alpha::testruns
