/*
 * Checks how a hit turns into lost health and what the struck person, her neighbours or the hero
 * do next. Factors and distance laws are tested as plain values. Most other tests build a
 * CombatIsland, change its people and its HeroCombat through the damage calls and read back
 * health, flags, tallies and markers. State carries over between the calls inside a test, so their
 * order matters there.
 */
#include "kq-alpha/combat/damage_rules.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/combat/hero_damage.hpp"
#include "kq-alpha/tests/combat/combat_fixture.hpp"
#include "kq-engine/templates/weapon_lookup.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::alpha::combat::testing::CombatIsland;
using kq::alpha::combat::testing::modifier_table;
using kq::assets::hash_name;
using kq::engine::Vec3;

// The values run row by row, so Soldier against Car is 2 and Human against Bullet is 3. The lookup
// tries her own row, then Human, and ends at 1; a stored 0 is a real factor and must not pass for
// a missing one.
TEST(PersonFactor, FallsBackToHumanThenOne) {
  const auto table = modifier_table({"Soldier", "Human"}, {"Bullet", "Explosion", "Car"},
                                    {0.5f, 0.0f, 2.0f,  //
                                     3.0f, 4.0f, 5.0f});
  const auto lonely = modifier_table({"Soldier"}, {"Bullet"}, {0.5f});
  kq::alpha::npc::PersonState soldier;
  soldier.damage_class = hash_name("Soldier");
  kq::alpha::npc::PersonState stranger;
  stranger.damage_class = hash_name("Nobody");
  struct Case {
    const kq::engine::ModifierTable* table;
    const kq::alpha::npc::PersonState* person;
    std::optional<std::uint32_t> hit;
    float factor;
  } cases[] = {
      {nullptr, &soldier, kBullet, 1.0f},
      {&table, &soldier, std::nullopt, 0.5f},      // no class: "Bullet"
      {&table, &soldier, 0u, 0.5f},                // a key of 0 is none
      {&table, &soldier, kExplosion, 0.0f},        // 0 makes her immune
      {&table, &stranger, kBullet, 3.0f},          // her row is missing: "Human"
      {&lonely, &stranger, kBullet, 1.0f},         // "Human" is missing too
      {&table, &stranger, hash_name("Fire"), 1.0f},  // the column is missing
  };
  for (const Case& c : cases) EXPECT_EQ(person_factor(c.table, *c.person, c.hit), c.factor);
}

TEST(DistanceLaws, FalloffAndBlastValues) {
  kq::engine::ProjectileTemplate p;
  p.damage = 40;
  p.min_damage = 10;
  p.falloff_start = 50;
  p.falloff_end = 100;
  p.falloff_fraction = 0.5f;
  EXPECT_FLOAT_EQ(kq::engine::damage_at_distance(p, 50), 40);
  // 75 is halfway from 50 to 100, so the factor is halfway from 1 to 0.5: 40 * 0.75 = 30. It then
  // stays at 40 * 0.5 = 20, above min_damage, so that 10 does not show here.
  EXPECT_FLOAT_EQ(kq::engine::damage_at_distance(p, 75), 30);
  EXPECT_FLOAT_EQ(kq::engine::damage_at_distance(p, 100), 20);
  EXPECT_FLOAT_EQ(kq::engine::damage_at_distance(p, 400), 20);
  kq::engine::BlastTemplate b;
  b.radius = 0;
  b.damage = 100;
  EXPECT_FLOAT_EQ(kq::engine::blast_value_at(b, 0), 100);  // radius 0 still hits at its centre
}

TEST(DamagePerson, CorpsesGatherPushesAndKillsReplaceThem) {
  CombatIsland island;
  island.add_person({5, 0, 0});
  island.people[0].alive = 0;
  HeroCombat& c = island.combat;
  // A hit on a corpse returns false and costs no health, but it counts in people_hits and its push
  // adds up: 2 + 2 = 4 along x.
  EXPECT_FALSE(damage_person(island.people, 0, c, nullptr, 50, 1, std::nullopt, {2, 0, 0}));
  EXPECT_FALSE(damage_person(island.people, 0, c, nullptr, 50, 1, std::nullopt, {2, 0, 0}));
  EXPECT_EQ(island.people[0].push, Vec3(4, 0, 0));
  EXPECT_EQ(island.people[0].health, 100.0f);
  EXPECT_EQ(c.people_hits, 2u);

  island.add_person({6, 0, 0});
  // The leftover push tells replacing from adding: the killing hit must leave (0, 0, 1), not (9,
  // 9, 10).
  island.people[1].push = Vec3(9, 9, 9);
  EXPECT_TRUE(damage_person(island.people, 1, c, nullptr, 60, 2, std::nullopt, {0, 0, 1}));
  const auto& killed = island.people[1];
  EXPECT_EQ(killed.alive, 0);
  EXPECT_EQ(killed.fighting, 0);
  EXPECT_EQ(killed.just_died, 1);
  EXPECT_EQ(killed.push, Vec3(0, 0, 1));
  EXPECT_EQ(c.tally.soldier_hits, 1u);
  EXPECT_EQ(c.tally.soldiers_killed, 1u);
  // 60 times 2 is counted in full, although 100 was enough to kill.
  EXPECT_FLOAT_EQ(c.tally.soldier_damage, 120);

  // A civilian dies too, yet the result is false: true stands for a killed soldier, not for any
  // death.
  island.add_person({7, 0, 0}, false);
  EXPECT_FALSE(damage_person(island.people, 2, c, nullptr, 500, 1, std::nullopt, {}));
  EXPECT_EQ(island.people[2].alive, 0);
  EXPECT_EQ(c.tally.soldiers_killed, 1u);
  EXPECT_EQ(c.people_hits, 4u);
}

TEST(DamagePerson, AHostileHitFightsBack) {
  CombatIsland island;
  island.add_person({5, 0, 0});
  damage_person(island.people, 0, island.combat, nullptr, 10, 1, std::nullopt, {});
  EXPECT_EQ(island.people[0].fighting, 1);
  EXPECT_EQ(island.people[0].damaged, 1);
  EXPECT_EQ(island.people[0].under_fire, 1);
  EXPECT_FLOAT_EQ(island.people[0].health, 90);
}

TEST(AlertPerson, CiviliansFleeAndKeepTheirWay) {
  CombatIsland island;
  auto& p = island.add_person({0, 0, 0}, false);
  alert_person(p, 0, -10);  // a shot in the south: she runs north
  ASSERT_TRUE(p.flee);
  EXPECT_NEAR(p.flee->point.z, 30, 1e-4);
  EXPECT_EQ(p.flee->seconds, 6.0f);
  // The timer is cut to 1 to make the next alarm visible. Away from (7, -7) is about (-0.7, 0.7),
  // near enough to north that she keeps her goal and only the time rises to 3.
  p.flee->seconds = 1;
  alert_person(p, 7, -7);  // from the south-east: the dot product is about 0.7
  EXPECT_NEAR(p.flee->point.z, 30, 1e-4);
  EXPECT_EQ(p.flee->seconds, 3.0f);
  alert_person(p, 0, 10);  // from the north: a new flight south
  EXPECT_NEAR(p.flee->point.z, -30, 1e-4);

  kq::alpha::npc::PersonState story;
  story.story = 1;
  alert_person(story, 1, 0);
  kq::alpha::npc::PersonState member;
  member.faction = "Gur";
  alert_person(member, 1, 0);
  kq::alpha::npc::PersonState here;
  alert_person(here, 0, 0);
  EXPECT_FALSE(story.flee);
  EXPECT_FALSE(member.flee);
  ASSERT_TRUE(here.flee);
  EXPECT_NEAR(here.flee->point.x, 30, 1e-4);  // a danger at her feet: along +x
}

TEST(AlarmPeopleNear, HearingAndTheFortyMetreRule) {
  CombatIsland island;
  // The distances sit on both sides of the limits: a fighter reacts at 59 and not at 61, a
  // civilian at 39.9 and not at exactly 40.
  island.add_person({59, 0, 0});
  island.add_person({61, 0, 0});
  island.add_person({0, 0, 40}, false);
  island.add_person({0, 0, 39.9f}, false);
  island.add_person({10, 0, 0}).no_fight = 1;
  alarm_people_near(island.people, {0, 0, 0});
  EXPECT_EQ(island.people[0].fighting, 1);
  EXPECT_EQ(island.people[1].fighting, 0);
  EXPECT_FALSE(island.people[2].flee);
  EXPECT_TRUE(island.people[3].flee);
  EXPECT_EQ(island.people[4].fighting, 0);
}

TEST(HurtHero, FloorMarkersAndDeath) {
  CombatIsland island;
  HeroCombat& c = island.combat;
  c.health_clamp = true;
  c.health = 0.5f;
  // Already below the floor of 1, she loses nothing and is not lifted up to it.
  EXPECT_EQ(hurt_hero(c, island.hero, 10, island.people, std::nullopt), 0.0f);
  EXPECT_EQ(c.health, 0.5f);
  c.health = 30;
  // The result is the health really lost, 30 - 1 = 29, not the 100 asked for.
  EXPECT_EQ(hurt_hero(c, island.hero, 100, island.people, std::nullopt), 29.0f);
  EXPECT_EQ(c.health, 1.0f);
  EXPECT_EQ(c.respawn_left, 0.0f);

  c.health_clamp = false;
  island.add_person({3, 0, 0}).fighting = 1;
  // Without the clamp she can die, and 5 damage returns the 1 she had left. Her death also calls
  // off the people fighting her.
  EXPECT_EQ(hurt_hero(c, island.hero, 5, island.people, Vec3(1, 2, 3)), 1.0f);
  EXPECT_EQ(c.respawn_left, 2.5f);
  EXPECT_TRUE(island.hero.frozen);
  EXPECT_EQ(island.people[0].fighting, 0);
  EXPECT_EQ(c.deaths, 1u);
  EXPECT_EQ(c.game_events.back(), kq::engine::VoiceReaction::Down);
  // Down, she takes nothing and no marker.
  const auto markers = c.hit_markers.size();
  EXPECT_EQ(hurt_hero(c, island.hero, 5, island.people, std::nullopt), 0.0f);
  EXPECT_EQ(c.hit_markers.size(), markers);
}

TEST(HurtHero, KeepsSixteenMarkers) {
  CombatIsland island;
  HeroCombat& c = island.combat;
  c.health = 1e6f;
  // Amounts 0 to 16 make 17 markers, so the oldest, 0, drops out and 1 leads. hurt_hero_from adds
  // to the same list, which then starts at 2.
  for (int i = 0; i < 17; ++i) hurt_hero(c, island.hero, static_cast<float>(i), island.people, std::nullopt);
  ASSERT_EQ(c.hit_markers.size(), 16u);
  EXPECT_EQ(c.hit_markers.front().amount, 1.0f);
  hurt_hero_from(c, 1e7f, {0, 0, 0});
  EXPECT_EQ(c.health, 1.0f);
  EXPECT_EQ(c.hit_markers.front().amount, 2.0f);
}

// The limit lies between 2.49 and 2.6. Both jeeps are at her place, but one call lets only one of
// them hurt her, for 2.6 * 1.4 = 3.64, and starts the cooldown.
TEST(RunOverHero, SpeedThresholdAndOneVehicleAStep) {
  struct Case {
    float speed;
    bool hurt;
  } cases[] = {{2.49f, false}, {2.6f, true}};
  for (const Case& k : cases) {
    CombatIsland island;
    island.add_jeep({0, 0.5f, 0});
    island.add_jeep({0, 0.5f, 0.5f});
    for (auto& v : island.vehicles) kq::engine::set_vehicle_velocity(island.physics, *v.body, {k.speed, 0, 0});
    kq::ScopedLogCapture log;
    run_over_hero(island.combat, island.physics, island.hero, island.people, island.vehicles, nullptr, 1.0f / 60);
    EXPECT_EQ(island.combat.run_over_count, k.hurt ? 1u : 0u) << k.speed;
    if (k.hurt) {
      EXPECT_NEAR(island.combat.health, 100 - k.speed * 1.4f, 1e-3);
      EXPECT_EQ(log.lines().size(), 1u);
      EXPECT_EQ(island.combat.run_over_cooldown, 1.0f);
    }
  }
}

}  // namespace
