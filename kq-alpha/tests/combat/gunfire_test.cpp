/*
 * Fires the hero's guns, launchers and throws and the soldiers' shots, and checks what each leaves
 * in HeroCombat: rounds, cooldown, effects, sounds, world hits and projectiles. A shot is traced
 * at once against people and walls, while rockets, grenades and charges are only added to the
 * projectile list. Many tests also compare the random state with a fresh one advanced by a known
 * number of draws, so adding, dropping or skipping a draw in the fire code breaks them.
 */
#include "kq-alpha/combat/gunfire.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/combat/launchers.hpp"
#include "kq-alpha/combat/people_fire.hpp"
#include "kq-alpha/npc/weapon_use.hpp"
#include "kq-alpha/tests/combat/combat_fixture.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::alpha::combat::testing::CombatIsland;
using kq::alpha::combat::testing::modifier_table;
using kq::engine::Vec3;

// She aims level along +z from 1.6 m up, her camera at her head.
CombatIsland level_island() {
  CombatIsland island;
  island.hero.camera_distance = 0;
  island.hero.pitch = -0.149f;
  return island;
}

std::size_t count_kind(const HeroCombat& c, EffectKind kind, float length) {
  std::size_t n = 0;
  for (const auto& e : c.effects) n += e.kind == kind && e.length == length;
  return n;
}

TEST(FireHeroGun, AnEmptyClipChangesNothing) {
  CombatIsland island = level_island();
  island.combat.rifle_rounds.clip = 0;
  // The whole state is copied before the shot, so that a refused shot can be shown to use no
  // random numbers and start no cooldown.
  const HeroCombat before = island.combat;
  auto ctx = island.ctx();
  fire_hero_gun(island.combat, ctx);
  EXPECT_EQ(island.combat.cooldown, before.cooldown);
  EXPECT_EQ(island.combat.rng.state(), before.rng.state());
  EXPECT_TRUE(island.combat.effects.empty());
}

TEST(FireHeroGun, OneBulletHitsTheSoldierAndAlarmsTheNear) {
  CombatIsland island = level_island();
  island.add_person({0, 0, 10});
  // One civilian on each side of the alarm's reach: the shot scares her at 39 but not at 41.
  island.add_person({39, 0, 0}, false);
  island.add_person({41, 0, 0}, false);
  auto ctx = island.ctx();
  fire_hero_gun(island.combat, ctx);
  HeroCombat& c = island.combat;
  EXPECT_FLOAT_EQ(island.people[0].health, 94);
  EXPECT_EQ(c.rifle_rounds.clip, 29u);
  EXPECT_EQ(c.cooldown[0], c.held.interval);
  EXPECT_EQ(c.aim_hold, 0.6f);
  EXPECT_EQ(count_kind(c, EffectKind::Tracer, 0.07f), 1u);
  EXPECT_EQ(c.sounds.size(), 1u);
  EXPECT_TRUE(island.people[1].flee);
  EXPECT_FALSE(island.people[2].flee);
  // A fresh state has the same seed, so two draws on it must land on the same state: one bullet
  // takes exactly two numbers.
  EXPECT_EQ(c.rng.state(), [] {
    HeroCombat fresh = new_combat_state();
    fresh.rng.next();
    fresh.rng.next();
    return fresh.rng.state();
  }());
}

TEST(FireHeroGun, AWallTakesAWorldHitAndAMissStillSounds) {
  CombatIsland island = level_island();
  island.add_wall(5, {0, 1.6f, 8}, {3, 3, 0.1f});
  auto ctx = island.ctx();
  fire_hero_gun(island.combat, ctx);
  ASSERT_EQ(island.combat.world_hits.size(), 1u);
  const WorldHit& hit = island.combat.world_hits[0];
  EXPECT_EQ(hit.damage_class, kq::assets::hash_name("Bullet"));
  // The force grows with the damage: 6 * 34 / 6 = 34 for this bullet.
  EXPECT_FLOAT_EQ(hit.force, 6 * 34.0f / 6);
  ASSERT_TRUE(hit.target);
  EXPECT_EQ(hit.target->v, decltype(hit.target->v){kq::engine::HitTarget::Object{5}});

  CombatIsland open = level_island();
  // Half a turn points her along -z, where nothing stands, so the tracer runs its full 400.
  open.hero.yaw = 3.14159f;
  auto octx = open.ctx();
  fire_hero_gun(open.combat, octx);
  EXPECT_TRUE(open.combat.world_hits.empty());
  ASSERT_EQ(open.combat.effects.size(), 2u);  // the tracer and the muzzle flash
  EXPECT_NEAR(glm::length(open.combat.effects[0].end - open.combat.effects[0].point), 400, 1.0f);
  EXPECT_EQ(open.combat.sounds.size(), 1u);
}

TEST(FireHeroGun, EightPelletsDrawSixteenNumbersAndEightTracers) {
  CombatIsland island = level_island();
  island.combat.held.bullets = 8;
  auto ctx = island.ctx();
  fire_hero_gun(island.combat, ctx);
  HeroCombat fresh = new_combat_state();
  // Two draws for each of the 8 pellets. The shot still uses a single call, so the order of the
  // draws inside it is fixed by the seed.
  for (int i = 0; i < 16; ++i) fresh.rng.next();
  EXPECT_EQ(island.combat.rng.state(), fresh.rng.state());
  EXPECT_EQ(count_kind(island.combat, EffectKind::Tracer, 0.05f), 8u);
}

TEST(FireHeroGun, BloomFromTheShotBeforeAndItsCap) {
  CombatIsland island = level_island();
  HeroCombat& c = island.combat;
  c.spread_min = 1;
  c.spread_max = 3;
  c.spread_per_shot = 0.5f;
  auto ctx = island.ctx();
  std::vector<float> bloom;
  // No time passes between the shots, so the bloom only grows, by 0.5 each, up to spread_max -
  // spread_min = 3 - 1 = 2. The calls also show that fire_hero_gun does not itself wait for the
  // cooldown.
  for (int i = 0; i < 6; ++i) {
    fire_hero_gun(c, ctx);
    bloom.push_back(c.bloom);
  }
  EXPECT_EQ(bloom, (std::vector<float>{0.5f, 1, 1.5f, 2, 2, 2}));
}

TEST(ShotFlashAndSound, SoldiersAreLoggedOncePerSoundSet) {
  CombatIsland island;
  HeroCombat& c = island.combat;
  MuzzleRecord rec{false, 11u, 12u, 0xabcu};
  kq::ScopedLogCapture log;
  shot_flash_and_sound(c, rec, 0.3f, {0, 0, 0}, Vec3(1, 1, 1), {0, 0, 1}, true, 4);
  // The same sound set again, so no second log line; without a muzzle point it also adds fewer
  // cues than the first call.
  shot_flash_and_sound(c, rec, 0.3f, {0, 0, 0}, std::nullopt, {0, 0, 1}, true, 4);
  shot_flash_and_sound(c, MuzzleRecord{}, 0.3f, {0, 0, 0}, Vec3(1, 1, 1), {0, 0, 1}, false, 0);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"combat: a soldier numbered 4 fires sound set 00000abc"}));
  EXPECT_EQ(c.cues.size(), 3u);  // breech and muzzle, then the muzzle alone
  EXPECT_EQ(c.effects.size(), 1u);  // the empty record's flash
  ASSERT_EQ(c.sounds.size(), 3u);
  EXPECT_EQ(c.sounds[0].tag(), 1u);
  EXPECT_EQ(c.sounds[2].tag(), 0u);
}

// One pellet takes 2 draws but three take 8, not 6, so the count is not simply two a pellet. Each
// pellet costs 2.25, so three leave her at 93.25.
TEST(PeopleFire, BurstDrawsInOrderAndHurtsHer) {
  struct Case {
    std::uint32_t pellets;
    int draws;
  } cases[] = {{1, 2}, {3, 8}};
  for (const Case& k : cases) {
    CombatIsland island;
    auto& soldier = island.add_person({0, 0, 10});
    // Full accuracy, so that every pellet hits and the loss can be worked out.
    soldier.accuracy = 1;
    kq::alpha::npc::WeaponUse use;
    use.pellets = k.pellets;
    soldier.weapon_use = use;
    soldier.shot = 1;
    auto ctx = island.ctx();
    kq::ScopedLogCapture log;
    fire_people_shots(island.combat, ctx);
    HeroCombat fresh = new_combat_state();
    for (int i = 0; i < k.draws; ++i) fresh.rng.next();
    EXPECT_EQ(island.combat.rng.state(), fresh.rng.state()) << k.pellets;
    EXPECT_EQ(island.people[0].shot, 0);
    EXPECT_FLOAT_EQ(island.combat.health, 100 - 2.25f * static_cast<float>(k.pellets));
    EXPECT_EQ(island.combat.hits_taken, k.pellets);
  }
}

// With no weapon use set, the shot falls back to 2.25 damage. The wall at z = 5 stands between her
// and the soldier at 10 and takes the whole shot.
TEST(PeopleFire, AWallShieldsHerAndTheDefaultDamageIsTwoAndAQuarter) {
  CombatIsland island;
  island.add_person({0, 0, 2}).shot = 1;
  auto ctx = island.ctx();
  fire_people_shots(island.combat, ctx);
  EXPECT_FLOAT_EQ(island.combat.health, 100 - 2.25f);
  EXPECT_FLOAT_EQ(island.combat.damage_taken, 2.25f);

  CombatIsland walled;
  walled.add_person({0, 0, 10}).shot = 1;
  walled.add_wall(1, {0, 1, 5}, {3, 3, 0.1f});
  auto wctx = walled.ctx();
  fire_people_shots(walled.combat, wctx);
  EXPECT_EQ(walled.combat.health, 100.0f);
}

TEST(PeopleFire, AGunsBurstTakesItsRoundsDamageTimesHerFactor) {
  // The weapon use a person template takes from its gun carries the gun's round.
  kq::engine::WeaponTemplate gun;
  gun.entity = 0x44;
  gun.rate_of_fire = 600;
  gun.projectile.damage = 8;
  struct Case {
    std::optional<std::uint32_t> damage_key;
    float expected;
  };
  for (const Case& k :
       {Case{std::nullopt, 4.0f}, Case{kq::assets::hash_name("BulletLarge"), 12.0f}}) {
    CombatIsland island;
    island.table = modifier_table({"Hero"}, {"Bullet", "BulletLarge"}, {0.5f, 1.5f});
    // The key must be set before weapon_use_of reads the gun. Without one the Bullet column
    // applies, 8 * 0.5 = 4; with BulletLarge it is 8 * 1.5 = 12.
    gun.projectile.damage_key = k.damage_key;
    auto& soldier = island.add_person({0, 0, 10});
    soldier.accuracy = 1;
    soldier.weapon_use = kq::alpha::npc::weapon_use_of(gun);
    soldier.shot = 1;
    auto ctx = island.ctx();
    fire_people_shots(island.combat, ctx);
    EXPECT_FLOAT_EQ(island.combat.health, 100 - k.expected);
  }
}

TEST(PeopleFire, RequestsClearWhileSheIsDownAndGrenadesStillFly) {
  CombatIsland island;
  // A running respawn time means she is down. Both shot requests are then cleared without drawing
  // a random number, so they cannot go off once she is back, but the grenade is still thrown.
  island.combat.respawn_left = 1;
  auto& p = island.add_person({0, 0, 10});
  p.shot = 1;
  p.gun_shot = 1;
  p.grenade_at = Vec3(0, 0, 0);
  auto ctx = island.ctx();
  kq::ScopedLogCapture log;
  fire_people_shots(island.combat, ctx);
  EXPECT_EQ(island.people[0].shot + island.people[0].gun_shot, 0);
  EXPECT_FALSE(island.people[0].grenade_at);
  ASSERT_EQ(island.combat.projectiles.size(), 1u);
  EXPECT_EQ(std::get<projectile::Grenade>(island.combat.projectiles[0]).fuse, 2.5f);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"grenade: a soldier throws from [0.0, 1.8, 10.0] at [0.0, 0.0, 0.0]"}));
  EXPECT_EQ(island.combat.rng.state(), new_combat_state().rng.state());
}

TEST(Launchers, TheLastRoundReloadsAtOnce) {
  CombatIsland island = level_island();
  HeroCombat& c = island.combat;
  c.launcher_rounds = Rounds{1, 3};
  auto ctx = island.ctx();
  fire_rocket_launcher(c, ctx);
  // Firing empties the clip of 1, and the reload in the same call takes one from the 3 stored.
  EXPECT_EQ(c.launcher_rounds, (Rounds{1, 2}));
  EXPECT_EQ(c.cooldown[0], 2.5f);
  ASSERT_EQ(c.projectiles.size(), 1u);
  EXPECT_FALSE(std::get<projectile::Rocket>(c.projectiles[0]).homing);
  EXPECT_NEAR(glm::length(std::get<projectile::Rocket>(c.projectiles[0]).velocity), 60, 1e-3);
  c.launcher_rounds = Rounds{0, 0};
  fire_rocket_launcher(c, ctx);
  EXPECT_EQ(c.projectiles.size(), 1u);
  // An empty clip with rounds in store only reloads: one round moves over, 5 becomes 4, and no
  // rocket leaves.
  c.launcher_rounds = Rounds{0, 5};
  c.second.clip_size = 0;  // counts as 1
  fire_rocket_launcher(c, ctx);
  EXPECT_EQ(c.launcher_rounds, (Rounds{1, 4}));
  EXPECT_EQ(c.projectiles.size(), 1u);
}

TEST(ThrowExplosive, ClampsStickyChargesAndDefaults) {
  CombatIsland island;
  island.hero.camera_distance = 0;
  // 1.5 radians is about 86 degrees, above the limit of 80 that the launch angle is checked
  // against below. The flat curve gives the same value, 10, at each of its angles.
  island.hero.pitch = 1.5f;  // almost straight up
  HeroCombat& c = island.combat;
  ExplosiveSlot c4;
  c4.sticks = true;
  c4.throw_curve = {{{-90, 10}, {0, 10}, {90, 10}}};
  c.explosives[1] = c4;
  c.slot = 1;
  throw_explosive(island.hero, c, std::nullopt);
  ASSERT_EQ(c.projectiles.size(), 1u);
  const auto& placed = std::get<projectile::Placed>(c.projectiles[0]);
  // A sticking charge has no timer, so its fuse is infinite.
  EXPECT_EQ(placed.fuse, std::numeric_limits<float>::infinity());
  EXPECT_FALSE(placed.mine);
  EXPECT_NEAR(std::asin(placed.velocity.y / glm::length(placed.velocity)), 80 * 3.14159265f / 180, 1e-4);
  c.slot = 2;  // an empty slot: the default grenade
  throw_explosive(island.hero, c, std::nullopt);
  EXPECT_EQ(std::get<projectile::Grenade>(c.projectiles[1]).fuse, 2.5f);
  // The flag turns just one throw into a flare and is cleared by it. The point passed in is where
  // the flare starts.
  c.throw_is_flare = true;
  throw_explosive(island.hero, c, Vec3(1, 2, 3));
  ASSERT_EQ(c.flares.size(), 1u);
  EXPECT_EQ(c.flares[0].position, Vec3(1, 2, 3));
  EXPECT_FALSE(c.throw_is_flare);
}

TEST(StartBash, KindFollowsWhatStandsInFront) {
  struct Case {
    float height;  // of the box in front
    float probe_y;
  } cases[] = {{0.6f, 0.45f}, {3.0f, 1.2f}};
  for (const Case& k : cases) {
    CombatIsland island;
    // The half height is also the centre's height, so the box stands on the ground. A low box of
    // 0.6 is struck at 0.45 and a tall one of 3 at 1.2; with nothing in front there is no hit.
    island.add_wall(1, {0, k.height / 2, 1.2f}, {1, k.height / 2, 0.2f});
    auto ctx = island.ctx();
    start_bash(island.combat, ctx);
    ASSERT_EQ(island.combat.world_hits.size(), 1u) << k.height;
    EXPECT_NEAR(island.combat.world_hits[0].point.y, k.probe_y, 1e-4);
    EXPECT_EQ(island.combat.world_hits[0].damage, 60.0f);
  }
  CombatIsland open;
  auto octx = open.ctx();
  start_bash(open.combat, octx);
  EXPECT_TRUE(open.combat.world_hits.empty());
}

}  // namespace
