/*
 * Checks the on-foot combat step one tick at a time: choosing weapons, firing, reloading,
 * throwing, manned guns, bomb bays, target lock and her health. The tests write counters and
 * timers straight into the combat state, run the step helper with a CombatInput and read the same
 * state afterwards. Timers move on by dt within the step, so many starting values sit half a tick
 * from a limit to show on which side the change happens.
 */
#include "kq-alpha/combat/combat_step.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/combat/combat_fixture.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::alpha::combat::testing::CombatIsland;
using kq::engine::Vec3;

constexpr float kDt = 1.0f / 60;

// The context is rebuilt for each tick from the island, while everything that lasts between ticks
// lives in the island's combat state and hero.
void step(CombatIsland& island, const CombatInput& in, float dt = kDt) {
  auto ctx = island.ctx();
  step_on_foot_combat(island.combat, ctx, in, dt);
}

CombatInput fire() {
  CombatInput in;
  in.fire = 1;
  return in;
}

TEST(CombatInputOf, CopiesTheFirstTwelveFieldsOrNone) {
  kq::alpha::player::HeroControls k;
  k.fire = true;
  k.pda = true;
  k.weapon_slot = 1;
  // Sprint has no counterpart in CombatInput, so setting it must leave the result equal to
  // `expected`.
  k.sprint = true;
  CombatInput expected;
  expected.fire = 1;
  expected.pda = 1;
  expected.weapon_slot = 1;
  EXPECT_EQ(combat_input_of(k, false), expected);
  EXPECT_EQ(combat_input_of(k, true), CombatInput{});
  // 255 stands for no slot chosen; 0 could not, since it is a real slot.
  EXPECT_EQ(combat_input_of(k, true).weapon_slot, 255);
}

TEST(CombatStep, VisualsAgeAndLeaveInOrder) {
  CombatIsland island;
  // The smoke has half a tick left and goes in this step; the tracer behind it has a full second
  // and moves to the front.
  island.combat.effects = {{EffectKind::Smoke, {}, {}, 1, kDt / 2, 1}, {EffectKind::Tracer, {}, {}, 1, 1, 1}};
  step(island, {});
  ASSERT_EQ(island.combat.effects.size(), 1u);
  EXPECT_EQ(island.combat.effects[0].kind, EffectKind::Tracer);
}

TEST(CombatStep, WeaponChoice) {
  CombatIsland island;
  CombatInput in;
  in.weapon_slot = 1;
  step(island, in);
  EXPECT_EQ(island.combat.weapon, 1);
  EXPECT_TRUE(island.hero.launcher_ready);
  EXPECT_EQ(island.hero.held_hand, kq::alpha::player::Hand::Left);
  in.weapon_slot = 0;
  step(island, in);
  EXPECT_EQ(island.combat.weapon, 0);
  EXPECT_EQ(island.hero.held_weapon, kq::assets::hash_name("global_weapon_m4"));
  // With no second weapon, a request for slot 2 is ignored and the weapon in hand stays.
  island.combat.second_slot = kNoSecond;
  in.weapon_slot = 2;
  step(island, in);
  EXPECT_EQ(island.combat.weapon, 0);
}

TEST(CombatStep, SemiAutomaticNeedsARelease) {
  CombatIsland island;
  island.combat.held.semi_auto = true;
  // Holding fire for 30 ticks, half a second, gives one shot. The empty input after it is the
  // release that allows the next one.
  for (int i = 0; i < 30; ++i) step(island, fire());
  EXPECT_EQ(island.combat.rifle_shots, 1u);
  step(island, {});
  step(island, fire());
  EXPECT_EQ(island.combat.rifle_shots, 2u);
}

TEST(CombatStep, BloomRecoversFromAQuarterSecond) {
  CombatIsland island;
  HeroCombat& c = island.combat;
  c.spread_min = 1;
  c.spread_max = 3;
  c.bloom = 1;
  c.since_shot = 0;
  // since_shot moves on before it is compared, so it stands at one tick here, short of 0.25 s, and
  // bloom stays at 1.
  step(island, {});
  EXPECT_EQ(c.bloom, 1.0f);
  c.since_shot = 0;
  step(island, {}, 0.25f);  // exactly a quarter second since the shot
  EXPECT_FLOAT_EQ(c.bloom, 0.5f);
}

TEST(CombatStep, RegenerationAndTheEndOfTheDownTimer) {
  CombatIsland island;
  HeroCombat& c = island.combat;
  c.health = 50;
  // After the tick this is 4 s less half a tick, so no health comes back. Starting at exactly 4.0
  // the next tick passes the limit and gives 25 a second for one tick, about 0.42.
  c.since_damage = 4.0f - 1.5f * kDt;
  step(island, {});
  EXPECT_EQ(c.health, 50.0f);  // not yet more than 4 s
  c.since_damage = 4.0f;
  step(island, {});
  EXPECT_FLOAT_EQ(c.health, 50 + 25 * kDt);
  c.health = 0;
  // Half a tick is left, so the timer runs out within this step, which restores full health, sets
  // respawned and lets her move again.
  c.respawn_left = kDt / 2;
  island.hero.frozen = true;
  step(island, {});
  EXPECT_EQ(c.health, 100.0f);
  EXPECT_TRUE(c.respawned);
  EXPECT_FALSE(island.hero.frozen);
}

TEST(CombatStep, LauncherReloadCountsAClipOfZeroAsOne) {
  CombatIsland island;
  HeroCombat& c = island.combat;
  c.weapon = 1;
  c.second.clip_size = 0;
  // An empty clip with two in reserve: one round moves across, giving 1 and 1, because a clip size
  // of 0 would otherwise load nothing.
  c.launcher_rounds = Rounds{0, 2};
  CombatInput in;
  in.reload = 1;
  step(island, in);
  EXPECT_EQ(c.launcher_rounds, (Rounds{1, 1}));
  EXPECT_EQ(c.cooldown[0], 2.5f);
  c.cooldown[0] = 0;
  c.launcher_rounds = Rounds{0, 0};
  step(island, in);
  // The timer has merely run down by one tick from 0; a reload would have set it to 2.5.
  EXPECT_EQ(c.cooldown[0], -kDt);  // nothing to load: the cooldown stays
}

TEST(CombatStep, RifleReloadAndTheDesignator) {
  CombatIsland island;
  HeroCombat& c = island.combat;
  c.rifle_rounds = {10, 100};
  CombatInput in;
  in.reload = 1;
  step(island, in);
  EXPECT_TRUE(c.reloading);
  EXPECT_EQ(c.reload_left, 2.0f);
  ASSERT_EQ(c.sounds.size(), 1u);
  EXPECT_EQ(c.sounds[0].tag(), 6u);
  // A busy designator breaks off the reload. Rounds move only when a reload ends, so the clip
  // still holds 10.
  c.designator_busy = true;
  step(island, {});
  EXPECT_FALSE(c.reloading);
  EXPECT_EQ(c.rifle_rounds.clip, 10u);
  c.designator_busy = false;
  step(island, in);
  // 130 ticks are about 2.17 s, enough for the 2 s reload. The clip takes the 20 it lacks from the
  // reserve: 10 and 100 become 30 and 80.
  for (int i = 0; i < 130; ++i) step(island, {});
  EXPECT_EQ(c.rifle_rounds, (Rounds{30, 80}));
}

TEST(CombatStep, AnEmptyMannedGunDoesNothing) {
  CombatIsland island;
  // A default gun has no ammunition. Fire must not pass through to her rifle, so its shot count
  // and its clip of 30 stay as they were.
  island.combat.manned = MannedGun{};
  CombatInput in = fire();
  in.aim = 1;
  step(island, in);
  EXPECT_EQ(island.combat.rifle_shots, 0u);
  EXPECT_EQ(island.combat.rifle_rounds.clip, 30u);
  EXPECT_FALSE(island.hero.aiming);
}

TEST(CombatStep, TheMannedGunKeepsWithinItsLimits) {
  CombatIsland island;
  MannedGun gun;
  gun.gun_ammo = 5;
  // One shot a minute is where the cooldown of 60 s below comes from; dividing by the 0 itself
  // would give no usable time.
  gun.gun.rate_of_fire = 0;  // counts as 1 a minute
  gun.yaw_min = -0.5f;
  gun.yaw_max = 0.5f;
  gun.pitch_min = -0.1f;
  gun.pitch_max = 0.1f;
  gun.pivot = {0, 1.5f, 0};
  island.combat.manned = gun;
  // Far past the gun's yaw limit, so the shot leaves at 0.5. Her pitch stays at 0, and the shot
  // still ends at the upper pitch limit of 0.1.
  island.hero.yaw = 2.0f;
  island.hero.camera_distance = 0;
  step(island, fire());
  EXPECT_EQ(island.combat.manned->gun_ammo, 4u);
  EXPECT_FLOAT_EQ(island.combat.cooldown[0], 60);
  const TimedEffect& tracer = island.combat.effects[0];
  const Vec3 d = glm::normalize(tracer.end - tracer.point);
  EXPECT_NEAR(std::atan2(d.x, d.z), 0.5f, 1e-4);
  EXPECT_NEAR(std::asin(d.y), 0.1f, 1e-4);
}

// The breech is told only where the gun vents: a breech point and a breech effect both.
TEST(CombatStep, TheMannedGunsShotLineNamesTheBreechOnlyWhereItVents) {
  struct Case {
    const char* what;
    MuzzleRecord record;
    std::optional<Vec3> breech;
    const char* line;
  };
  const Case cases[] = {
      {"vents", {false, 7, 0x1e4, std::nullopt}, Vec3{1, 2, 2.45f},
       "combat: the manned Post MG fired from muzzle [1.00, 2.00, 3.00], breech effect 000001e4 at [1.00, 2.00, 2.45]"},
      {"no breech point", {false, 7, 0x1e4, std::nullopt}, std::nullopt,
       "combat: the manned Post MG fired from muzzle [1.00, 2.00, 3.00], no breech effect"},
      {"no breech effect", {false, 7, std::nullopt, std::nullopt}, Vec3{1, 2, 2.45f},
       "combat: the manned Post MG fired from muzzle [1.00, 2.00, 3.00], no breech effect"},
      {"an empty record", {true, 7, 0x1e4, std::nullopt}, Vec3{1, 2, 2.45f},
       "combat: the manned Post MG fired from muzzle [1.00, 2.00, 3.00], no breech effect"},
  };
  // The first field of the record marks it as empty. In the last case it overrules the breech
  // effect and breech point, which are both given.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MannedGun gun;
    gun.gun.name = "Post MG";
    gun.muzzle = c.record;
    EXPECT_EQ(manned_shot_line(gun, {1, 2, 3}, c.breech), c.line);
  }
}

TEST(CombatStep, ThrowsCostAGrenadeOrTheFreeFlare) {
  CombatIsland island;
  HeroCombat& c = island.combat;
  CombatInput in;
  in.throw_ = 1;
  step(island, in);
  EXPECT_EQ(c.grenades, 8u);
  EXPECT_EQ(c.projectiles.size(), 1u);
  // Cleared so that the first throw's cooldown cannot hold back the second, which uses up the free
  // flare and leaves the grenades at 8.
  c.cooldown[0] = 0;
  c.free_flare = true;
  step(island, in);
  EXPECT_EQ(c.grenades, 8u);
  EXPECT_EQ(c.flares.size(), 1u);
}

TEST(CombatStep, ExplosiveSlotsSkipEmptyOnes) {
  CombatIsland island;
  HeroCombat& c = island.combat;
  // The slots stand for grenades, C4 and mines in that order. With no C4 the choice goes from 0 to
  // 2, then wraps round to 0; with everything used up it stays where it is.
  c.explosives = {ExplosiveSlot{}, ExplosiveSlot{}, ExplosiveSlot{}};
  c.c4 = 0;
  c.mines = 2;
  CombatInput in;
  in.explosive = 1;
  step(island, in);
  EXPECT_EQ(c.slot, 2u);
  step(island, in);
  EXPECT_EQ(c.slot, 0u);
  c.grenades = 0;
  c.mines = 0;
  step(island, in);
  EXPECT_EQ(c.slot, 0u);
}

TEST(CombatStep, BombsOnlyFromABayThatCanDrop) {
  struct Case {
    std::int32_t bomb;
    bool wrecked;
    float cooldown;
    std::size_t dropped;
  } cases[] = {{3, false, 0, 1}, {-1, false, 0, 0}, {3, true, 0, 0}, {3, false, 1, 0}};
  for (const Case& k : cases) {
    CombatIsland island;
    auto& v = island.add_jeep({0, 0.5f, 0});
    v.bomb_bay.bomb = k.bomb;
    v.bomb_bay.interval = 2;
    v.bomb_bay.offset = {0, 5, 0};
    v.wrecked = k.wrecked;
    island.hero.seat = kq::alpha::player::SeatRef{0, 0};
    island.combat.bomb_cooldown = k.cooldown;
    CombatInput in;
    in.throw_ = 1;
    kq::ScopedLogCapture log;
    step(island, in);
    EXPECT_EQ(island.combat.projectiles.size(), k.dropped) << k.bomb << k.wrecked << k.cooldown;
    // A drop writes one line, and a refused one writes nothing.
    EXPECT_EQ(log.lines().size(), k.dropped);
  }
}

TEST(CombatStep, TheLockRestartsOnAnotherVehicle) {
  CombatIsland island;
  island.add_jeep({0, 0.5f, 20});
  island.add_jeep({10, 0.5f, 20});
  island.hero.camera_distance = 0;
  island.hero.pitch = -0.149f - 0.03f;
  HeroCombat& c = island.combat;
  c.weapon = 1;
  c.second.data.lock = kq::engine::HomingLock{1.0f, 0};
  island.hero.aiming = true;
  CombatInput in;
  in.aim = 1;
  step(island, in);
  ASSERT_TRUE(c.lock);
  EXPECT_EQ(c.lock->vehicle, *island.vehicles[0].body);
  // The step that finds the vehicle starts progress at 0, so after this second step it is one tick
  // and not two.
  step(island, in);
  EXPECT_FLOAT_EQ(c.lock->progress, kDt);
  // Turns her towards the second jeep, at x = 10 and z = 20. The lock moves to it and loses the
  // progress made on the first.
  island.hero.yaw = std::atan2(10.0f, 20.0f);
  step(island, in);
  EXPECT_EQ(c.lock->vehicle, *island.vehicles[1].body);
  EXPECT_EQ(c.lock->progress, 0.0f);
  // Almost a half turn, away from both jeeps, so the lock is dropped.
  island.hero.yaw = 3;
  step(island, in);
  EXPECT_FALSE(c.lock);
}

TEST(CombatStep, WithWeaponsAwayTheWorldStillRuns) {
  CombatIsland island;
  // The fuse has half a tick left, so the grenade bursts within this one step although the input
  // is empty: it leaves the list and is counted as an explosion.
  island.combat.projectiles.push_back(projectile::Grenade{default_blast(), {50, 5, 50}, {}, kDt / 2});
  island.add_person({0, 0, 10}).shot = 1;
  island.combat.health = 50;
  island.combat.since_damage = 10;
  CombatInput away;
  kq::ScopedLogCapture log;
  step(island, away);
  EXPECT_TRUE(island.combat.projectiles.empty());
  EXPECT_EQ(island.combat.explosions, 1u);
  EXPECT_EQ(island.people[0].shot, 0);
  EXPECT_LT(island.combat.health, 50 + 25 * kDt);  // hurt by the burst after regenerating
}

}  // namespace
