/*
 * Checks what moving vehicles do to people and how the table's state is put into words.
 * run_over_people changes the records in place: people inside the box of a fast enough vehicle are
 * hit, those close ahead flee, and the return value counts hostile people killed. The report
 * functions read the same PeopleState and return text.
 */
#include "kq-alpha/npc/run_over.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/npc/people_reports.hpp"
#include "kq-assets/archive/hash.hpp"

namespace kq::alpha::npc {
namespace {

// A car 4 m long and 2 m wide at the origin, driving along +z.
MovingVehicle car(float speed) {
  // Length runs along z, so a person at z = 1 is inside the box, and one at x = 1.5 is 0.5 clear
  // of its side.
  MovingVehicle v;
  v.box_min = Vec3(-1, 0, -2);
  v.box_max = Vec3(1, 1.5f, 2);
  v.mass = 1000;
  v.velocity = Vec3(0, 0, speed);
  return v;
}

PersonState standing_at(Vec3 p) {
  PersonState s;
  s.position = p;
  s.landed = 1;
  return s;
}

TEST(RunOver, OnlyVehiclesAtWalkingPaceOrFasterHit) {
  for (const auto& [speed, hit] : {std::pair{2.5f, true}, std::pair{2.49f, false}}) {
    PeopleState s;
    s.people.push_back(standing_at(Vec3(0, 0, 1)));
    const MovingVehicle v = car(speed);
    run_over_people(s, {&v, 1}, nullptr);
    EXPECT_EQ(s.people[0].damaged, hit ? 1 : 0) << speed;
  }
}

TEST(RunOver, WithoutATableAHitKillsAndADeadHostileCountsOnce) {
  PeopleState s;
  s.people.push_back(standing_at(Vec3(0, 0, 1)));
  s.people[0].hostile = 1;
  s.people[0].faction = "Vza";
  const MovingVehicle v = car(10);
  EXPECT_EQ(run_over_people(s, {&v, 1}, nullptr), 1u);
  EXPECT_EQ(s.people[0].alive, 0);
  // The hit costs 1000, which leaves -900: health is not clamped at zero.
  EXPECT_FLOAT_EQ(s.people[0].health, 100 - 1000);
  EXPECT_EQ(s.people[0].push, Vec3(0, 0.15f * 10 + 2, 11));
  EXPECT_EQ(run_over_people(s, {&v, 1}, nullptr), 0u);  // dead: not hit again
}

TEST(RunOver, ASurvivingCivilianIsThrownAsideAndFleesThenIsSpareForASecond) {
  PeopleState s;
  s.people.push_back(standing_at(Vec3(0.5f, 0, 1)));
  engine::ModifierTable table;
  // The row is who is hit and the column what hits them. The value scales the damage down to
  // 0.015, which leaves 99.985 health.
  table.rows = {assets::hash_name("Human")};
  table.columns = {assets::hash_name("Car")};
  table.values = {0.001f};  // 1000 x 3 / 1000 x 5 x 0.001: a graze
  const MovingVehicle v = car(3);
  EXPECT_EQ(run_over_people(s, {&v, 1}, &table), 0u);
  const PersonState& p = s.people[0];
  EXPECT_EQ(p.alive, 1);
  EXPECT_NEAR(p.health, 100 - 0.015f, 1e-4f);
  // The person stands on the +x side of the car's centre, so the sideways throw goes towards +x;
  // half the car's speed, 1.5, goes along z.
  EXPECT_EQ(p.velocity, Vec3(4, 0, 0.5f * 3));
  EXPECT_EQ(p.countdown, 1.0f);
  ASSERT_TRUE(p.flee);
  EXPECT_EQ(p.flee->seconds, 6.0f);
  const float health = p.health;
  run_over_people(s, {&v, 1}, &table);
  EXPECT_EQ(p.health, health);
}

TEST(RunOver, BystandersAheadFleeSideways) {
  struct Case {
    float ahead;
    bool flees;
  };
  // At speed 5 the distances are 9.5 and 10.5, either side of the 10 the car covers in two
  // seconds.
  for (const Case c : {Case{1.9f * 5, true}, Case{2.1f * 5, false}}) {
    PeopleState s;
    s.people.push_back(standing_at(Vec3(1.5f, 0, c.ahead)));
    const MovingVehicle v = car(5);
    run_over_people(s, {&v, 1}, nullptr);
    ASSERT_EQ(s.people[0].flee.has_value(), c.flees) << c.ahead;
    if (c.flees) {
      EXPECT_EQ(s.people[0].flee->point, Vec3(31.5f, 0, c.ahead));
    }
  }
  // Already fleeing in a similar direction: the point stays and the time is raised to 3 s.
  PeopleState s;
  s.people.push_back(standing_at(Vec3(1.5f, 0, 5)));
  // Seen from (1.5, 0, 5) this point lies 18.5 along x and 5 along z, mostly the sideways
  // direction the car would give.
  s.people[0].flee = TimedPoint{Vec3(20, 0, 10), 1.0f};
  const MovingVehicle v = car(5);
  run_over_people(s, {&v, 1}, nullptr);
  EXPECT_EQ(s.people[0].flee, (TimedPoint{Vec3(20, 0, 10), 3.0f}));
}

TEST(PeopleReports, FightersByCombatStateInFirstSeenOrder) {
  PeopleState s;
  EXPECT_EQ(people_combat_report(s), "no soldier fighting");
  s.people.resize(5);
  for (auto& p : s.people) p.fighting = 1;
  s.people[1].unseen_time = 1;
  s.people[2].cover = TimedPoint{};
  s.people[2].unseen_time = 1;  // in cover wins over chasing
  s.people[4].alive = 0;
  // Persons 0 and 3 have neither cover nor unseen time and count as shooting; person 4 is dead and
  // is not counted.
  EXPECT_EQ(people_combat_report(s), "soldiers 2 shooting, 1 chasing, 1 in cover");
}

TEST(PeopleReports, ThePlacementRoles) {
  PeopleState s;
  engine::Walker w;
  w.entity = 9;
  w.name = "Mateo";
  w.model_flag = 1;
  w.model_key = 0x77;
  w.ai = engine::AiTemplate{};
  EXPECT_EQ(describe_people_roles(s, w, 0), "its own model 00000077 (not asked for yet)");
  s.story_requested.insert({0x77, "Mateo"});
  EXPECT_EQ(describe_people_roles(s, w, 0), "its own model 00000077 (asked for)");
  // The key is now in both sets, and missing outranks requested.
  s.story_missing.insert({0x77, "Mateo"});
  EXPECT_EQ(describe_people_roles(s, w, 0), "its own model 00000077 (won't do)");

  engine::Walker nameless;
  nameless.entity = 10;
  nameless.template_name = "crate";
  EXPECT_EQ(describe_people_roles(s, nameless, 0), "nobody");
  EXPECT_EQ(describe_people_roles(s, nameless, 3), "a spawner of 3 templates");
  s.targets.insert(10);
  EXPECT_EQ(describe_people_roles(s, nameless, 0), "the catalogue's vz_hum_soldier, by name");

  PersonTemplate t;
  t.name = "vz_hum_soldierelite";
  t.model_hash = 0xABCD;
  s.templates.push_back(t);
  // The template index keeps its default, which picks the one template at index 0. Id 10 is still
  // in targets, but the person's record outranks that entry.
  PersonState p;
  p.object_id = 10;
  p.hostile = 1;
  s.people.push_back(p);
  EXPECT_EQ(describe_people_roles(s, nameless, 0),
            "vz_hum_soldierelite (role, by name 0000abcd), fights");
}

}  // namespace
}  // namespace kq::alpha::npc
