/*
 * Checks how explosions act on people, on her, on vehicles and on barrels, and what they queue for
 * later: delayed blasts, fires, sounds and visuals. The tests run from the shared
 * radius-and-damage blast, through the bombs with their own effects, to the grenade's damage law
 * and the wear of barrels by shots. Each sets up a CombatIsland, sets off a blast and reads back
 * the island's state. Several move her far away first so that she is out of the blast's reach.
 */
#include "kq-alpha/combat/blasts.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/combat/explosions.hpp"
#include "kq-alpha/tests/combat/combat_fixture.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::alpha::combat::testing::CombatIsland;
using kq::alpha::combat::testing::modifier_table;
using kq::engine::Vec3;

const BlastClass kPlain{"Explosion", 0.2f};

TEST(ApplyBlast, LineOfSightRadiusAndCorpses) {
  CombatIsland island;
  island.hero.body.position = {100, 0, 100};
  // People are measured from a point 1.3 m above their position, so y = -1.3 puts that point level
  // with the blast and the distance is simply the horizontal one.
  island.add_person({0.8f, -1.3f, 0});   // 0.8 m from the centre, behind the wall
  island.add_person({0, -1.3f, 5});      // 5 m, behind the wall
  island.add_person({0, -1.3f, -10});    // exactly at the radius
  island.add_person({0, -1.3f, -15}, false);  // 1.5 R: alerted only
  // This wall stands at x = 0.4, between the blast and the person at 0.8 m, who is hurt all the
  // same: so close to the centre, cover does not count. The second wall, at z = 2.5, does shield
  // the person at 5 m.
  island.add_wall(3, {0.4f, 0, 0}, {0.05f, 3, 3});
  island.add_wall(4, {0, 0, 2.5f}, {3, 3, 0.05f});
  auto ctx = island.ctx();
  apply_blast(island.combat, ctx, 10, 100, {0, 0, 0}, true, kPlain);
  EXPECT_LT(island.people[0].health, 100.0f);
  EXPECT_EQ(island.people[1].health, 100.0f);
  EXPECT_EQ(island.people[2].health, 100.0f);
  EXPECT_TRUE(island.people[3].flee);
  // With the line-of-sight flag off the second wall no longer helps: at 5 m of 10 the loss is 100
  // * (1 - 5 / 10) = 50.
  apply_blast(island.combat, ctx, 10, 100, {0, 0, 0}, false, kPlain);
  EXPECT_FLOAT_EQ(island.people[1].health, 50.0f);
  EXPECT_EQ(island.people[0].alive, 0);  // 0.92 + 0.92 of 100
  // A corpse is pushed by every blast; its pushes add up.
  const Vec3 push = *island.people[0].push;
  apply_blast(island.combat, ctx, 10, 100, {0, 0, 0}, false, kPlain);
  EXPECT_NEAR(island.people[0].push->x, 2 * push.x, 1e-4);
  EXPECT_EQ(island.combat.game_events.back(), kq::engine::VoiceReaction::Kill);
}

TEST(ApplyBlast, TheSmartBombOnHerLogsItsLine) {
  CombatIsland island;
  island.hero.body.position = {10, 1, -4.26f};  // her centre, 1 m above her feet, is 1 m from the point
  // The blast takes 125, more than the usual 100, so she starts at 200 to stay alive and end at
  // 75.
  island.combat.health = 200;
  auto ctx = island.ctx();
  kq::ScopedLogCapture log;
  blast_explosion_large(island.combat, ctx, {10, 2, -3.26f});
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "blast: at [10.0, 2.0, -3.3], she takes 125");
  EXPECT_FLOAT_EQ(island.combat.health, 75);
  // This blast leaves a blast point but does not add to the explosions counter.
  EXPECT_EQ(island.combat.explosions, 0u);
  EXPECT_EQ(island.combat.blast_points.size(), 1u);
}

TEST(ApplyBlast, SeatedSheTakesNothing) {
  CombatIsland island;
  island.hero.seat = kq::alpha::player::SeatRef{0, 0};
  auto ctx = island.ctx();
  // The blast is at her centre, 1 m above her feet, where it would hurt most on foot, so the seat
  // alone spares her.
  apply_blast(island.combat, ctx, 10, 100, {0, 1, 0}, false, kPlain);
  EXPECT_EQ(island.combat.health, 100.0f);
}

TEST(ApplyBlast, WreckedVehiclesAreThrownSurvivorsAreNot) {
  CombatIsland island;
  // The three jeeps are one that the blast wrecks, one that takes damage and survives, and one
  // wrecked beforehand. Only the first gets an upward throw and an entry in wrecks; the last takes
  // no further damage.
  island.add_jeep({3, 0.5f, 0}).health = 10;
  island.add_jeep({-3, 0.5f, 0}).health = 1000;
  island.add_jeep({0, 0.5f, 4}).wrecked = true;
  auto ctx = island.ctx();
  apply_blast(island.combat, ctx, 10, 100, {0, 0.5f, 0}, false, kPlain);
  EXPECT_TRUE(island.vehicles[0].wrecked);
  EXPECT_GT(kq::engine::vehicle_velocity(island.physics, *island.vehicles[0].body).y, 0.5f);
  EXPECT_FALSE(island.vehicles[1].wrecked);
  EXPECT_GT(island.vehicles[1].damage, 0.0f);
  EXPECT_NEAR(kq::engine::vehicle_velocity(island.physics, *island.vehicles[1].body).y, 0, 1e-4);
  EXPECT_EQ(island.vehicles[2].damage, 0.0f);
  EXPECT_EQ(island.combat.wrecks.size(), 1u);
}

TEST(ApplyBlast, ARadiusOfNothingReachesNoVehicleEvenAtItsCentre) {
  CombatIsland island;
  auto& jeep = island.add_jeep({0, 0.5f, 0});
  jeep.health = 10;
  const auto m = kq::engine::vehicle_matrix(island.physics, *jeep.body);
  ASSERT_TRUE(m);
  // The middle of the jeep's box, half of its 1.4 m height up, carried into the world by the
  // body's matrix. The distance there is 0, so distance cannot rule the jeep out and the radius
  // has to.
  const Vec3 centre = Vec3(*m * glm::vec4(0, 0.7f, 0, 1.0f));
  auto ctx = island.ctx();
  for (const float radius : {0.0f, -1.0f}) {
    apply_blast(island.combat, ctx, radius, 100, centre, false, kPlain);
    EXPECT_EQ(island.vehicles[0].damage, 0.0f) << radius;
    EXPECT_FALSE(island.vehicles[0].wrecked) << radius;
  }
}

TEST(ApplyBlast, BarrelsGoOffOnceWithinReach) {
  CombatIsland island;
  // A barrel's own radius of 0.5 adds to the blast's 2, and the limit of 2.5 itself is outside:
  // 2.4 goes off and 2.5 does not.
  island.add_barrel({2.4f, 0, 0});
  island.add_barrel({0, 0, 2.5f});
  auto ctx = island.ctx();
  apply_blast(island.combat, ctx, 2, 10, {0, 0, 0}, false, kPlain);
  // The repeat must find the barrel already set off; otherwise there would be a second delayed
  // blast and a second fire below.
  apply_blast(island.combat, ctx, 2, 10, {0, 0, 0}, false, kPlain);
  EXPECT_TRUE(island.props[0].set_off);
  EXPECT_FALSE(island.props[1].set_off);
  ASSERT_EQ(island.combat.delayed_blasts.size(), 1u);
  EXPECT_EQ(island.combat.delayed_blasts[0].left, 0.3f);
  ASSERT_EQ(island.combat.fires.size(), 1u);
  EXPECT_EQ(island.combat.fires[0].time_left, 25.0f);
}

TEST(BombBlast, PuffsAndSoundsBySize) {
  struct Case {
    float radius;
    std::size_t smokes;
    std::uint32_t sound;
  } cases[] = {{5, 1, 4}, {40, 6, 8}, {-3, 1, 4}};
  for (const Case& k : cases) {
    CombatIsland island;
    auto ctx = island.ctx();
    bomb_blast(island.combat, ctx, {0, 50, 0}, k.radius, 10);
    std::size_t smokes = 0;
    for (const auto& e : island.combat.effects) smokes += e.kind == EffectKind::Smoke;
    EXPECT_EQ(smokes, k.smokes) << k.radius;
    EXPECT_EQ(island.combat.sounds[0].tag(), k.sound);
    EXPECT_EQ(island.combat.explosions, 1u);
  }
}

TEST(LandAirstrikeBomb, FiresFromTheFixedSeed) {
  CombatIsland island;
  auto ctx = island.ctx();
  island.hero.body.position = {500, 0, 500};
  land_airstrike_bomb(island.combat, ctx, {0, 0, 0});
  ASSERT_EQ(island.combat.fires.size(), 5u);
  // The first fire from r1 = 0.49774408, r2 = 0.89235073, r3 = 0.20738661 (worked by hand).
  const float a = 0.49774408f - 0.5f;
  const float q = ((0.89235073f - 0.5f) * 0.6f + 0.7f) * 9;
  EXPECT_NEAR(island.combat.fires[0].point.x, q * std::sin(a), 1e-3);
  EXPECT_NEAR(island.combat.fires[0].point.z, q * std::cos(a), 1e-3);
  EXPECT_NEAR(island.combat.fires[0].point.y, 1.2f, 1e-3);
  EXPECT_NEAR(island.combat.fires[0].time_left, 0.20738661f * 2 + 4, 1e-4);
  EXPECT_EQ(island.combat.cues[0].effect, EffectRef{std::string("Explosion (Airstike Bomb)")});
  EXPECT_EQ(island.combat.effects.size(), 1u + 16u + 5u);
}

TEST(ExplodeExplosive, GrenadeLawTable) {
  struct Case {
    float distance;
    float health;
  } cases[] = {{3.9f, -900}, {4.0f, 100 - 100 * (1 - 4.0f / 9)}, {8.9f, 100 - 100 * (1 - 8.9f / 9)}, {9.0f, 100}};
  for (const Case& k : cases) {
    CombatIsland island;
    island.hero.body.position = {500, 0, 500};
    island.add_person({k.distance, -1.3f, 0}, false);
    auto ctx = island.ctx();
    explode_explosive(ctx, island.combat, {0, 0, 0}, default_blast(), std::nullopt);
    EXPECT_NEAR(island.people[0].health, k.health, 1e-3) << k.distance;
    // Whoever lives flees, even at 9 m where no health is lost; the dead are given no flee.
    EXPECT_EQ(island.people[0].flee.has_value(), k.health > 0) << k.distance;
  }
}

TEST(ExplodeExplosive, SmallTemplatePushesWithoutDamage) {
  CombatIsland island;
  island.hero.body.position = {500, 0, 500};
  // At 0.3 m the person is outside the template's 0.2 m radius, so health stays at 100 while the
  // damaged mark is still set.
  island.add_person({0.3f, -1.3f, 0});
  Blast b;
  b.state = kq::engine::kBlastWithoutKey;
  b.radius = 0.2f;
  b.damage = 100;
  auto ctx = island.ctx();
  explode_explosive(ctx, island.combat, {0, 0, 0}, b, std::nullopt);
  EXPECT_EQ(island.people[0].health, 100.0f);
  EXPECT_EQ(island.people[0].damaged, 1);
}

TEST(ExplodeExplosive, BarrelChainGoesOffAFifthApart) {
  CombatIsland island;
  island.hero.body.position = {500, 0, 500};
  island.add_barrel({4.4f, 0, 0});
  // The same blast reaches people out to 9 m, but a barrel at 5 m is already too far to be set
  // off.
  island.add_barrel({0, 0, 5.0f});
  auto ctx = island.ctx();
  explode_explosive(ctx, island.combat, {0, 0, 0}, default_blast(), std::nullopt);
  EXPECT_TRUE(island.props[0].set_off);
  EXPECT_FALSE(island.props[1].set_off);
}

TEST(DamageBarrelsAt, ShotsWearThemDown) {
  CombatIsland island;
  island.add_barrel({0, 0, 0});
  damage_barrels_at(island.combat, island.props, 60, {1.1f, 0, 0});
  EXPECT_EQ(island.props[0].health, 100.0f);  // beyond radius + 0.5
  // Two hits of 60 make 120 against a health of 100, so the second sets the barrel off, and only
  // one delayed blast is queued.
  damage_barrels_at(island.combat, island.props, 60, {0.5f, 0, 0});
  damage_barrels_at(island.combat, island.props, 60, {0.5f, 0, 0});
  EXPECT_TRUE(island.props[0].set_off);
  EXPECT_EQ(island.combat.delayed_blasts.size(), 1u);
}

}  // namespace
