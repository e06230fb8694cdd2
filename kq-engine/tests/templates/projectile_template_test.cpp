/*
 * Checks the path from component rows to blasts, projectile templates and the standalone
 * projectile and explosive entries. Most tests share one set of entities linked by id through
 * death spawns, timer responses and physical links. A ProjectileContext made from the database
 * serves the reads of a single blast or template, which follow those links and resolve the blasts.
 * read_projectile_templates instead builds whole maps whose entries keep the linked ids as lists.
 * The two paths treat fuse times differently, so a change to one rule must not be carried over to
 * the other.
 */
#include "kq-engine/templates/projectile_template.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq-engine/tests/templates/class_db.hpp"

namespace kq::engine {
namespace {

using testing::f;
using testing::h;
using testing::TestDb;

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Entities: 10 a rocket (death spawns 20, fuse of 3 s answered by 30); 20 a warhead with its
// own blast (radius 4, damage 100) linked to 21 (radius 6, damage 50); 30 a fuse response
// with no blast; 40 a bare projectile; 50 an explosive with a NaN damage; 60 a fuse of 0 s.
TestDb projectile_db() {
  // Further edge cases: 41 has physics with nothing but a last value of 3.0, 51 has a NaN radius,
  // 61 has a negative fuse time, and 20 links to 999, which has no rows at all.
  return TestDb({
      {"Explosive", {"Radius", "Damage", "MinDamage", "MaxForce"},
       {{20, {f(4.0f), f(100.0f), f(10.0f), f(1.0f)}},
        {21, {f(6.0f), f(50.0f), f(5.0f), f(2.0f)}},
        {50, {f(3.0f), f(kNan), f(1.0f), f(kInf)}},
        {51, {f(kNan), f(9.0f), 0, 0}}}},
      {"DamageKey", {"DamageKey"}, {{20, {h("Explosion")}}, {10, {h("Rocket")}}, {50, {0}}}},
      {"PhysicalLink", {0x54704554u}, {{20, {21}}, {20, {999}}, {51, {0}}}},
      {"SpawnOnDeath", {0x7461C0CDu}, {{10, {20}}, {40, {30}}}},
      {"TriggerOnTimer", {"time"}, {{10, {f(3.0f)}}, {60, {f(0.0f)}}, {61, {f(-1.0f)}}}},
      {"TimerResponse", {0x7461C0CDu}, {{10, {30}}, {60, {30}}}},
      {"ControllerVelocity", {"Velocity", "MaxVelocity", 0xF3F6F0A9u},
       {{10, {f(40.0f), f(120.0f), f(kNan)}}}},
      {"ProjectilePhysics",
       {"GravityScale", "Damage", 0x33F1FB12u, 0xE184B8A0u, 0x1D987340u, 0xD6988C68u, 0x085881B0u},
       {{10, {f(0.5f), f(80.0f), f(20.0f), f(50.0f), f(150.0f), f(0.5f), f(0.0f)}},
        {40, {0, f(10.0f), 0, 0, 0, f(kInf), f(-2.0f)}},
        {41, {0, 0, 0, 0, 0, 0, f(3.0f)}}}},
      {"HomingProjectile", {0xCEFBC415u, "MaxAngle"}, {{10, {f(2.0f), f(30.0f)}}, {40, {f(1.0f), f(kNan)}}}},
      {"Sticky", {"A"}, {{40, {0}}}},
      {"ModelName", {"model"}, {{10, {h("rocket.model")}}, {40, {0}}}},
      {"CameraShake", {"Amplitude", "duration"}, {{20, {f(0.3f), f(1.5f)}}, {21, {f(0.2f), f(kNan)}}}},
  });
}

TEST(ExplosiveTemplates, FirstRowsWithTheDamageKeyJoined) {
  TestDb db = projectile_db();
  auto t = read_explosive_templates(db);
  // Entity 51 is kept here with its NaN radius read as 0.0, whereas the explosive entries of
  // read_projectile_templates leave it out.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t.at(20), (ExplosiveTemplate{4.0f, 100.0f, 10.0f, h("Explosion")}));
  // "radius" and "Radius" are one field; a NaN damage reads 0.0.
  EXPECT_EQ(t.at(50), (ExplosiveTemplate{3.0f, 0.0f, 1.0f, 0}));
  EXPECT_EQ(t.at(51).radius, 0.0f);
  auto p = read_projectile_physics_templates(db);
  EXPECT_EQ(p.at(10), (ProjectilePhysicsTemplate{80.0f, h("Rocket")}));
  EXPECT_EQ(p.at(40), (ProjectilePhysicsTemplate{10.0f, 0}));
}

TEST(Blasts, OwnAndCombined) {
  TestDb db = projectile_db();
  const ProjectileContext ctx = projectile_context(db);
  EXPECT_EQ(read_blast(ctx, 20),
            (BlastTemplate{kBlastWithKey, h("Explosion"), 20, 4.0f, 100.0f, 10.0f, 1.0f}));
  EXPECT_EQ(read_blast(ctx, 50).state, kBlastWithoutKey);  // a damage key of 0
  // The stored force is infinite, and like a NaN damage it reads as 0.0 without costing the entity
  // its blast.
  EXPECT_EQ(read_blast(ctx, 50).max_force, 0.0f);
  EXPECT_EQ(read_blast(ctx, 51).state, kNoBlast);  // NaN radius
  EXPECT_EQ(read_blast(ctx, 30).state, kNoBlast);
  // The larger radius chooses the members, the greatest damage of all is kept, and the
  // entity's own damage key stays.
  EXPECT_EQ(read_combined_blast(ctx, 20),
            (BlastTemplate{kBlastWithKey, h("Explosion"), 20, 6.0f, 100.0f, 5.0f, 2.0f}));
  EXPECT_EQ(read_combined_blast(ctx, 30).state, kNoBlast);
}

TEST(Blasts, EqualRadiiTakeTheLaterCandidate) {
  // The entity's own blast is the first candidate and its links follow. Entities 3 and 4 link to
  // each other so that the two zeros are met in both orders. A plain >= would treat them as equal
  // and give entity 4 the later minimum damage of 7.
  TestDb db({{"Explosive", {"Radius", "Damage", "MinDamage"},
              {{1, {f(5.0f), f(10.0f), f(1.0f)}}, {2, {f(5.0f), f(20.0f), f(2.0f)}},
               {3, {f(-0.0f), f(1.0f), f(7.0f)}}, {4, {f(0.0f), f(1.0f), f(8.0f)}}}},
             {"PhysicalLink", {0x54704554u}, {{1, {2}}, {3, {4}}, {4, {3}}}}});
  const ProjectileContext ctx = projectile_context(db);
  EXPECT_EQ(read_combined_blast(ctx, 1).min_damage, 2.0f);
  EXPECT_EQ(read_combined_blast(ctx, 1).entity, 1u);
  EXPECT_EQ(read_combined_blast(ctx, 3).min_damage, 8.0f);  // +0.0 beats -0.0
  EXPECT_EQ(read_combined_blast(ctx, 4).min_damage, 8.0f);  // the own +0.0 beats a later -0.0
}

TEST(ProjectileTemplates, AmmunitionWithDeathFuseAndFlight) {
  TestDb db = projectile_db();
  const ProjectileContext ctx = projectile_context(db);
  // The death spawn 20 is read as a combined blast, so its radius is the 6.0 of the linked 21
  // while the entity remains 20. The fuse has a response, 30, but that entity has no blast, so the
  // fuse is set and on_timer is still empty.
  const ProjectileTemplate p = read_projectile_template(ctx, 10);
  EXPECT_EQ(p.entity, 10u);
  EXPECT_EQ(p.damage_key, h("Rocket"));
  EXPECT_EQ(p.homing, (HomingTurn{2.0f, 30.0f}));
  EXPECT_EQ(p.model, h("rocket.model"));
  EXPECT_EQ(p.on_death.radius, 6.0f);
  EXPECT_EQ(p.on_death.entity, 20u);
  EXPECT_EQ(p.fuse_state, kFuseWithResponse);
  EXPECT_EQ(p.fuse_time, 3.0f);
  EXPECT_EQ(p.fuse_response, 30u);
  EXPECT_EQ(p.on_timer.state, kNoBlast);
  EXPECT_EQ(p.velocity, 40.0f);
  EXPECT_EQ(p.max_velocity, 120.0f);
  EXPECT_EQ(p.human_boost, 1.0f);  // NaN
  EXPECT_EQ(p.gravity_scale, 0.5f);
  EXPECT_EQ(p.damage, 80.0f);
  EXPECT_EQ(p.min_damage, 20.0f);
  EXPECT_EQ(p.falloff_start, 50.0f);
  EXPECT_EQ(p.falloff_end, 150.0f);
  EXPECT_EQ(p.falloff_fraction, 0.5f);
  EXPECT_EQ(p.hero_multiplier, 1.0f);  // 0.0 is not taken
  EXPECT_EQ(p.sticky, 0);
}

TEST(ProjectileTemplates, DefaultsAndEdgeRules) {
  TestDb db = projectile_db();
  const ProjectileContext ctx = projectile_context(db);
  const ProjectileTemplate bare = read_projectile_template(ctx, 40);
  EXPECT_EQ(bare.velocity, 0.0f);
  EXPECT_EQ(bare.max_velocity, 0.0f);
  EXPECT_EQ(bare.human_boost, 1.0f);
  EXPECT_EQ(bare.falloff_fraction, 1.0f);  // infinite
  EXPECT_EQ(bare.hero_multiplier, 1.0f);   // -2.0
  EXPECT_FALSE(bare.homing);               // one value NaN
  EXPECT_FALSE(bare.model);                // model 0
  EXPECT_FALSE(bare.damage_key);
  // The "Sticky" row of entity 40 holds only a 0, so it is the presence of a row that sets this,
  // not its value.
  EXPECT_EQ(bare.sticky, 1);
  EXPECT_EQ(bare.on_death.state, kNoBlast);  // death entity without any blast
  EXPECT_EQ(bare.fuse_state, kNoFuse);
  // Together with the rejected 0.0 and -2.0 this shows that the multiplier must be positive to
  // replace the default of 1.0.
  EXPECT_EQ(read_projectile_template(ctx, 41).hero_multiplier, 3.0f);
  // A fuse of 0 s is no fuse for ammunition, even with a response.
  EXPECT_EQ(read_projectile_template(ctx, 60).fuse_state, kNoFuse);
  EXPECT_EQ(read_projectile_template(ctx, 61).fuse_state, kNoFuse);
  ProjectileTemplate none;
  // An entity without rows gives the default template, except that the requested id is still
  // written to it and to both of its blasts.
  none.entity = none.on_death.entity = none.on_timer.entity = 999;
  EXPECT_EQ(read_projectile_template(ctx, 999), none);
}

TEST(ProjectileEntries, StandaloneProjectilesAndExplosives) {
  TestDb db = projectile_db();
  auto [projectiles, explosives] = read_projectile_templates(db);
  // The three are 10, 40 and 41, those with a "ProjectilePhysics" row; 60 and 61 have only timer
  // rows and get no entry.
  ASSERT_EQ(projectiles.size(), 3u);
  const ProjectileEntry& rocket = projectiles.at(10);
  EXPECT_EQ(rocket.model, h("rocket.model"));
  EXPECT_EQ(rocket.homing, (HomingTurn{2.0f, 30.0f}));
  EXPECT_EQ(rocket.fuse, (Fuse{kFuseWithResponse, 3.0f, 30}));
  // The spawned ids are listed as they are here, not resolved into a blast.
  EXPECT_EQ(rocket.on_death, (std::vector<std::uint32_t>{20}));
  EXPECT_EQ(rocket.gravity_scale, 0.5f);
  const ProjectileEntry& bare = projectiles.at(41);
  // A stored gravity scale of 0.0 is kept; the default of 1.0 applies only when there is no value
  // to read.
  EXPECT_EQ(bare.gravity_scale, 0.0f);
  EXPECT_EQ(bare.velocity, 0.0f);

  ASSERT_EQ(explosives.size(), 3u);  // 51 has a NaN radius
  EXPECT_FALSE(explosives.contains(51));
  const ExplosiveEntry& warhead = explosives.at(20);
  EXPECT_EQ(warhead.camera_shake, (CameraShake{0.3f, 1.5f}));
  // The id 999 stays in the list although it has no explosive of its own; combining blasts passes
  // over it.
  EXPECT_EQ(warhead.linked, (std::vector<std::uint32_t>{21, 999}));
  EXPECT_EQ(warhead.fuse.state, kNoFuse);
  EXPECT_FALSE(explosives.at(21).camera_shake);  // no finite duration
  EXPECT_EQ(explosives.at(50).damage, 0.0f);
}

TEST(ProjectileEntries, GravityDefaultsAndZeroFuses) {
  // This class has no "GravityScale" field, so both entities get the default scale. Only entity 1
  // has a timer response, which separates the two fuse states.
  TestDb db({{"ProjectilePhysics", {"Damage"}, {{1, {f(5.0f)}}, {2, {0}}}},
             {"TriggerOnTimer", {"time"}, {{1, {f(0.0f)}}, {2, {f(-4.0f)}}}},
             {"TimerResponse", {0x7461C0CDu}, {{1, {77}}}},
             {"SpawnOnDeath", {0x7461C0CDu}, {{1, {7}}, {1, {0}}, {1, {9}}}}});
  auto [projectiles, explosives] = read_projectile_templates(db);
  EXPECT_TRUE(explosives.empty());
  EXPECT_EQ(projectiles.at(1).gravity_scale, 1.0f);
  // Any finite time makes a fuse here, 0.0 and negative ones included.
  EXPECT_EQ(projectiles.at(1).fuse, (Fuse{kFuseWithResponse, 0.0f, 77}));
  EXPECT_EQ(projectiles.at(2).fuse, (Fuse{kFuseWithoutResponse, -4.0f, 0}));
  // The 0 between the two spawns is skipped and the order of the rest is kept.
  EXPECT_EQ(projectiles.at(1).on_death, (std::vector<std::uint32_t>{7, 9}));
}

}  // namespace
}  // namespace kq::engine
