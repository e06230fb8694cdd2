/*
 * Checks the decisions that come before a pickup is used: what kind of usable thing a template id
 * stands for, which lying pickup within reach is chosen, and whether she has a use for it. The
 * tables and pickups are built by hand, and the ranking and classification are passed in as
 * callbacks, so each rule can be tried without a running game.
 */
#include <gtest/gtest.h>

#include "kq-alpha/game/pickup_choice.hpp"
#include "kq-alpha/props/usable_kind.hpp"
#include "kq-assets/archive/hash.hpp"

namespace kq::alpha::game {
namespace {

// Id 1 qualifies both as a pickup and as an emplaced weapon, and the pickup wins.
TEST(UsableKind, PickupBeforeGunBeforeCrate) {
  engine::WorldTables t;
  auto& p = t.pickup_tables;
  const std::uint32_t tag = assets::hash_name("Emplacedweapon");
  p.pickups[1] = {};
  p.labels[1] = {tag};
  t.weapon_couplings[1] = {};
  p.labels[2] = {0x99, tag};
  t.weapon_couplings[2] = {};
  p.labels[3] = {tag};  // tagged but without its weapon record
  // A spawn list makes a crate only if it names a known pickup. List 4 holds id 1, which is one;
  // list 5 is empty, and neither 7 nor 8 in list 6 has a pickup entry.
  p.spawn_lists[4] = {7, 1};
  p.spawn_lists[5] = {};
  p.spawn_lists[6] = {7, 8};
  const std::pair<std::uint32_t, UsableKind> cases[] = {
      {1, UsableKind::Pickup},  {2, UsableKind::Emplaced}, {3, UsableKind::Nothing},
      {4, UsableKind::Crate},   {5, UsableKind::Nothing},  {6, UsableKind::Nothing},
      {9, UsableKind::Nothing},
  };
  for (const auto& [id, kind] : cases) EXPECT_EQ(usable_kind(t, id), kind) << id;
  // With no pickups left, id 1 in list 4 no longer counts, so the crate goes too.
  p.pickups.clear();
  EXPECT_EQ(usable_kind(t, 4), UsableKind::Nothing);
}

traffic::LoosePickup lying(float x, float y, float z, float reach = 1.5f) {
  traffic::LoosePickup p;
  p.position = engine::Vec3(x, y, z);
  p.leaves.reach = reach;
  return p;
}

TEST(PickupChoice, ReachHeightRankAndTies) {
  const std::vector<traffic::LoosePickup> pickups = {
      lying(1, 0, 0),      // 1 m
      lying(0, 0, -1),     // 1 m too: the earlier stays
      lying(0.5f, 1.9f, 0),  // nearer, 1.9 m up: counts
      lying(0.2f, 2.0f, 0),  // 2 m up: not
      lying(0, 0, 1.6f),   // beyond its reach
      lying(0, 0, 1.6f, 2.0f),
  };
  // Height only decides whether a pickup counts; the distance is measured on the ground. The one
  // at (0.5, 1.9, 0) is therefore 0.5 away and wins.
  const engine::Vec3 at(0, 0, 0);
  auto best = nearest_pickup_in_reach(pickups, at, 0.0f, std::nullopt);
  ASSERT_TRUE(best);
  EXPECT_EQ(best->pickup, &pickups[2]);
  EXPECT_FLOAT_EQ(best->distance, 0.5f);
  // The choice points into the list it was given, so the expected address is in this copy and not
  // in pickups.
  const std::vector<traffic::LoosePickup> two(pickups.begin(), pickups.begin() + 2);
  EXPECT_EQ(nearest_pickup_in_reach(two, at, 0.0f, std::nullopt)->pickup, &two[0]);
  // Unwanted ranks last, however near.
  const PickupRank rank = [&](const traffic::LoosePickup& p) -> std::uint8_t {
    // Comparing addresses works because the rank callback receives the list's own elements, not
    // copies.
    return &p == &pickups[2] ? 1 : 0;
  };
  best = best_pickup_in_reach(pickups, at, 0.0f, rank, std::nullopt);
  EXPECT_EQ(best->pickup, &pickups[0]);
  EXPECT_EQ(best->rank, 0);
  // A start that is already better stays.
  const PickupChoice start{&pickups[5], 0, 0.1f};
  EXPECT_EQ(best_pickup_in_reach(pickups, at, 0.0f, rank, start)->pickup, &pickups[5]);
  EXPECT_FALSE(nearest_pickup_in_reach({}, at, 0.0f, std::nullopt));
}

TEST(PickupUnwanted, WhatSheLacksThenTheClassification) {
  engine::WorldTables t;
  constexpr std::uint32_t kGrenadeBox = 0x70, kGrenade = 0x71;
  t.pickup_tables.pickups[kGrenadeBox].ammo = {{kGrenade, 3}};
  combat::HeroCombat c = combat::new_combat_state();
  c.explosives[0] = combat::ExplosiveSlot{kGrenade, "Grenade"};
  traffic::LoosePickup box = lying(0, 0, 0);
  box.leaves.template_key = kGrenadeBox;
  const combat::SlotMatches none = [](std::uint32_t, std::uint32_t, std::optional<std::uint32_t>) {
    return false;
  };
  PickupMode mode = PickupMode::TakeAmmo;
  // Captures mode by reference, so the assignments further down change its answer.
  const ClassifyPickup classify = [&](const traffic::LoosePickup&) { return mode; };
  c.health = c.health_max;
  // At 9 grenades there is no room for the box's 3; at 8 there is room for one, which is enough to
  // want it.
  c.grenades = 9;
  EXPECT_TRUE(pickup_unwanted(t, c, box, none, classify));
  c.grenades = 8;
  EXPECT_FALSE(pickup_unwanted(t, c, box, none, classify));
  c.grenades = 9;
  // Still at 9 grenades and full health, so only the classification makes the box wanted.
  mode = PickupMode::Equip;
  EXPECT_FALSE(pickup_unwanted(t, c, box, none, classify));
  mode = PickupMode::Walk;
  box.leaves.fuel = 5;  // fuel is always wanted
  EXPECT_FALSE(pickup_unwanted(t, c, box, none, classify));
  box.leaves.fuel = 0;
  box.leaves.health = 25;  // health while she is hurt
  EXPECT_TRUE(pickup_unwanted(t, c, box, none, classify));
  c.health = c.health_max - 1;
  EXPECT_FALSE(pickup_unwanted(t, c, box, none, classify));
  // A weapon pickup reads the template's weapon list, which gives no grenades here.
  c.health = c.health_max;
  // Room for a grenade again, so the box would be wanted if its ammo list were still read.
  c.grenades = 8;
  box.leaves.health = 0;
  box.leaves.weapon = combat::WeaponSlot::Rifle;
  EXPECT_TRUE(pickup_items(t, box).empty());
  EXPECT_TRUE(pickup_unwanted(t, c, box, none, classify));
}

}  // namespace
}  // namespace kq::alpha::game
