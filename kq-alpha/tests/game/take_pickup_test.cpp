/*
 * Runs take_pickup on a small hand-built world and checks her combat state, the pickups left lying
 * and the log text. The fixture owns that state, and its context refers to it, so what a test
 * changes just before the call is what the call sees, and results are read straight from the
 * fixture. The last argument picks the path: true takes ammo and health, false takes up the weapon
 * and may lay the old one down.
 */
#include "kq-alpha/game/take_pickup.hpp"

#include "kq-alpha/game/step_records.hpp"

#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::game {
namespace {

constexpr std::uint32_t kGrenadeBox = 0x70, kGrenade = 0x71, kRockets = 0x72, kLauncher = 0x90;

struct Taking : ::testing::Test {
  engine::WorldTables tables;
  traffic::DeliveryState pickups;
  combat::HeroCombat combat = combat::new_combat_state();
  player::HeroCharacter hero;
  // Rocket rounds serve the launcher template.
  combat::SlotMatches matches = [](std::uint32_t item, std::uint32_t weapon, std::optional<std::uint32_t>) {
    return item == kRockets && weapon == kLauncher;
  };
  // Declared before ctx because members are initialised in declaration order and ctx is built from
  // them.
  std::uint32_t extra = 0;
  TakingContext ctx{tables, pickups, combat, hero, matches, extra};
  kq::ScopedLogCapture log;

  void SetUp() override {
    tables.name_by_id[kGrenadeBox] = "Grenade Box";
    // One box offers 5 grenades and 2 rockets. The grenades count because explosive slot 0 holds
    // the same key, the rockets because matches pairs them with the launcher template set below.
    tables.pickup_tables.pickups[kGrenadeBox].ammo = {{kGrenade, 5}, {kRockets, 2}};
    combat.explosives[0] = combat::ExplosiveSlot{kGrenade, "Grenade"};
    combat.second.template_id = kLauncher;
  }
  traffic::LoosePickup box(std::uint32_t key = kGrenadeBox, float health = 0) const {
    traffic::LoosePickup p;
    p.leaves.template_key = key;
    p.leaves.health = health;
    p.position = engine::Vec3(1, 0, 2);
    return p;
  }
};

TEST_F(Taking, ForWhatItGivesWithinTheLimits) {
  // Each starting value sits just under its limit: 8 + 5 grenades stop at 9, 95 + 10 health at
  // 100, and 2 + 2 spare launcher rounds at 3. The log names the full amounts offered, not what
  // was kept.
  combat.grenades = 8;
  combat.health = 95;
  combat.launcher_rounds = combat::Rounds{1, 2};
  take_pickup(ctx, box(kGrenadeBox, 10), true);
  EXPECT_EQ(combat.grenades, 9u);  // stops at 9
  EXPECT_EQ(combat.health, 100.0f);
  EXPECT_EQ(combat.launcher_rounds->stored, 3u);  // the launcher's spare capacity
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "pickup: she takes Grenade Box (0x70) at [1.0, 0.0, 2.0]: 0 rounds for her "
                "Carbine, 2 for her RPG, 5 grenades, 10 health; she has 30+270, Some((1, 3)), 9 "
                "grenades"}));
}

TEST_F(Taking, LauncherRoundsGoWhereTheSlotSays) {
  // A rifle in the second slot: to the rifle's spare, up to its capacity.
  combat.second_slot = static_cast<std::uint8_t>(GunKind::Rifle);
  // One below the capacity of 270, so only one of the two rounds fits.
  combat.rifle_rounds.stored = 269;
  take_pickup(ctx, box(), true);
  EXPECT_EQ(combat.rifle_rounds.stored, 270u);
  // A rocket launcher without rounds: to the extra count, without a limit.
  combat.second_slot = static_cast<std::uint8_t>(GunKind::Rpg);
  combat.launcher_rounds.reset();
  // Adding 2 would wrap to 0 in 32 bits.
  extra = 0xFFFFFFFE;
  take_pickup(ctx, box(), true);
  EXPECT_EQ(extra, 0xFFFFFFFFu);  // saturates
  // A grenade launcher without rounds: nowhere.
  combat.second_slot = static_cast<std::uint8_t>(GunKind::GrenadeLauncher);
  extra = 0;
  take_pickup(ctx, box(), true);
  EXPECT_EQ(extra, 0u);
}

TEST_F(Taking, APickupWithoutATemplateGivesOnlyItsHealth) {
  combat.health = 50;
  combat.grenades = 3;
  // No pickup entry has the key 0x99, so there is no ammo list to read, but the health travels
  // with the pickup itself: 50 + 20 = 70.
  take_pickup(ctx, box(0x99, 20), true);
  EXPECT_EQ(combat.health, 70.0f);
  EXPECT_EQ(combat.grenades, 3u);
  EXPECT_EQ(combat.rifle_rounds.stored, 270u);
}

TEST_F(Taking, EquippingLaysTheOldWeaponDownToHerLeft) {
  // With facing 0 her left is towards negative x, so the old weapon lies 0.6 from her at x 9.4
  // with z unchanged.
  hero.body.position = engine::Vec3(10, 0, 10);
  hero.facing = 0;
  traffic::LoosePickup rifle = box(0x80);
  rifle.leaves.weapon = combat::WeaponSlot::Rifle;
  rifle.leaves.gives = combat::SlotRounds{combat::WeaponSlot::Rifle, 40};
  take_pickup(ctx, rifle, false);
  EXPECT_EQ(log.lines().back(),
            "pickup: she takes up the Rifle (0x80) at [1.0, 0.0, 2.0] with 40 rounds, leaving her "
            "Carbine with 300 rounds");
  ASSERT_EQ(pickups.pickups.size(), 1u);
  const traffic::LoosePickup& down = pickups.pickups[0];
  EXPECT_NEAR(down.position.x, 9.4f, 1e-5f);
  EXPECT_EQ(down.position.z, 10.0f);
  EXPECT_EQ(down.yaw, 0.0f);
  EXPECT_EQ(down.leaves.weapon, combat::WeaponSlot::Rifle);
  // The laid-down weapon carries everything she had for it, 30 loaded and 270 spare, so none of
  // its rounds are lost in the swap.
  EXPECT_EQ(down.leaves.gives, (combat::SlotRounds{combat::WeaponSlot::Rifle, 300}));
  EXPECT_EQ(down.leaves.reach, 1.0f);  // no pickup template carries the key
  EXPECT_EQ(down.leaves.health, 0.0f);
  EXPECT_EQ(combat.sounds.back().tag(), combat::sound::kPickup);
}

TEST_F(Taking, EquippingWithEmptyHandsLaysNothingDown) {
  // The RPG goes to the second slot, which is empty here, so there is no weapon to replace.
  combat.second_slot = combat::kNoSecond;
  traffic::LoosePickup rpg = box(0x81);
  rpg.leaves.weapon = combat::WeaponSlot::Rpg;
  take_pickup(ctx, rpg, false);
  EXPECT_EQ(log.lines().back(), "pickup: she takes up the Rpg (0x81) at [1.0, 0.0, 2.0] with 0 rounds");
  EXPECT_TRUE(pickups.pickups.empty());
  EXPECT_EQ(combat.second_slot, static_cast<std::uint8_t>(GunKind::Rpg));
}

}  // namespace
}  // namespace kq::alpha::game
