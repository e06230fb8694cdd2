// The pickup rules over in-code world tables: what a dropped weapon offers her, the slot match,
// the record an entity leaves when it falls, the display names, and the game's forms of them.
#include "kq-alpha/game/weapon_pickups.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::mission {
namespace {

constexpr std::uint32_t kRifle = 0x100, kRifleAmmo = 0x101, kRiflePickup = 0x102;
constexpr std::uint32_t kHealth = 0x110, kCash = 0x111, kFuel = 0x112, kAk = 0x113, kM4 = 0x114;
constexpr std::uint32_t kOtherRifle = 0x120, kOtherAmmo = 0x121, kUnnamed = 0x777;

engine::PickupTemplate pickup(std::uint32_t kind, std::vector<engine::AmmoGrant> first,
                              std::vector<engine::AmmoGrant> second = {}, std::uint32_t value = 0) {
  engine::PickupTemplate p;
  p.kind = kind;
  p.radius = 1.5f;
  p.ammo = std::move(first);
  p.ammo_of_kind_1 = std::move(second);
  p.ammo_value = value;
  return p;
}

// A rifle with its ammunition and its dropped pickup, a health pickup, cash and fuel, the
// fallen's "ak47" without a template of its own (and the m4 it counts as), and a second rifle
// of the first one's class.
engine::WorldTables tables() {
  engine::WorldTables t;
  auto name = [&](std::uint32_t id, std::string n) {
    t.name_by_id[id] = n;
    t.entry_by_id[id] = engine::NameEntry{};
  };
  name(kRifle, "carbine");
  name(kRifleAmmo, "Carbine Ammo");
  name(kRiflePickup, "Carbine Pickup");
  name(kHealth, "Health Pickup");
  name(kCash, "Cash Pickup");
  name(kFuel, "Fuel Pickup");
  name(kAk, "global_weapon_ak47");
  name(kM4, "global_weapon_m4");
  name(kOtherRifle, "rifle2");
  engine::WeaponTemplate rifle;
  rifle.entity = kRifle;
  rifle.name = "carbine";
  rifle.clip_size = 30;
  rifle.pickup_ammo = kRifleAmmo;
  t.weapon_templates[kRifle] = rifle;
  engine::WeaponTemplate m4 = rifle;
  m4.entity = kM4;
  m4.name = "global_weapon_m4";
  t.weapon_templates[kM4] = m4;
  t.pickup_tables.pickups[kRifle] = pickup(1, {}, {{kRifleAmmo, 2}, {kUnnamed, 5}});
  t.pickup_tables.pickups[kRiflePickup] = pickup(1, {{kRifleAmmo, 2}, {kUnnamed, 1}});
  t.pickup_tables.pickups[kHealth] = pickup(1, {});
  t.pickup_tables.pickups[kCash] = pickup(5, {}, {}, 500);
  t.pickup_tables.pickups[kFuel] = pickup(6, {}, {}, 20);
  t.pickup_tables.pickups[kAk] = pickup(1, {});
  t.pickup_tables.weapon_ammo[kOtherRifle] = kOtherAmmo;
  t.pickup_tables.labels[kRifle] = {0xC1A55};
  t.pickup_tables.labels[kOtherRifle] = {0xC1A55};
  return t;
}

TEST(WeaponPickups, ClassifyingWhatADroppedRecordOffersHer) {
  const auto t = tables();
  auto weapon = [](std::uint32_t entity) {
    DroppedWeapon r;
    r.entity = entity;
    r.weapon_kind = 0;
    return r;
  };
  auto ammo = [](std::uint32_t entity, float value) {
    DroppedWeapon r;
    r.entity = entity;
    r.value = value;
    return r;
  };
  DroppedWeapon blocked = weapon(kRifle);
  blocked.block_b = 3;
  DroppedWeapon alternate = weapon(kAk);
  alternate.alternate = kM4;
  struct Case {
    const char* what;
    HeroSlots slots;
    DroppedWeapon record;
    std::uint8_t mode;
  };
  const std::vector<Case> cases = {
      {"a blocking value offers nothing even for her own weapon", {kRifle, {}}, blocked, 0},
      {"her primary weapon gives ammunition", {kRifle, {}}, weapon(kRifle), 1},
      {"her second slot alone is enough", {{}, kRifle}, weapon(kRifle), 1},
      {"another weapon is to equip", {kM4, {}}, weapon(kRifle), 2},
      {"the alternate template counts, not its own kind", {kM4, {}}, alternate, 1},
      {"ammunition without a template and no health", {}, ammo(0x999, 0), 1},
      {"ammunition without a template, health above 0", {}, ammo(0x999, 0.5f), 0},
      {"a template with a value of its own", {}, ammo(kCash, 0), 0},
      {"a template's pickup with health", {}, ammo(kHealth, 25), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(classify_weapon_pickup(c.slots, c.record, t), c.mode) << c.what;
}

TEST(WeaponPickups, SlotMatchesTheWeaponItsAmmunitionAndItsClass) {
  const auto t = tables();
  struct Case {
    std::optional<std::uint32_t> first, second;
    std::uint32_t candidate;
    bool matches;
  };
  const std::vector<Case> cases = {
      {kRifle, kRifleAmmo, kRifleAmmo, true},  // the second template itself
      {{}, kRifleAmmo, kRifle, false},         // no first, and not the second
      {kRifle, {}, kRifle, true},              // the first itself
      {kRiflePickup, {}, kUnnamed, true},      // an item of the first's pickup list
      {kRifle, {}, kOtherAmmo, true},          // the ammunition of a weapon of its class
      {kM4, {}, kOtherAmmo, false},            // the m4 has no class
      {kRifle, {}, 0x999, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(weapon_slot_matches(t, c.first, c.second, c.candidate), c.matches)
        << std::hex << c.candidate;
}

TEST(WeaponPickups, TheRecordAnEntityLeavesWhenItFalls) {
  const auto t = tables();
  EXPECT_FALSE(dropped_weapon_record(t, 0x999));  // no pickup template

  const auto cash = dropped_weapon_record(t, kCash);
  ASSERT_TRUE(cash);
  EXPECT_EQ(cash->weapon_kind, kNotHerWeapon);
  EXPECT_EQ(cash->block_a, 500u);
  EXPECT_EQ(cash->block_b, 0u);
  EXPECT_EQ(dropped_weapon_record(t, kFuel)->block_b, 20u);

  // Its own weapon template: the count of the matching pairs of its second list (the unnamed
  // item is none of the rifle's), times the clip.
  const auto rifle = dropped_weapon_record(t, kRifle);
  ASSERT_TRUE(rifle);
  EXPECT_EQ(rifle->weapon_kind, 0);
  EXPECT_EQ(rifle->count, 2u);
  EXPECT_EQ(rifle->rounds, 60u);
  ASSERT_TRUE(rifle->weapon);
  EXPECT_EQ(rifle->weapon->name, "carbine");
  ASSERT_TRUE(rifle->entry);
  EXPECT_EQ(rifle->entry->name, "carbine");

  // The fallen's ak47 with count 0 and no template: the m4 with 30 rounds.
  const auto ak = dropped_weapon_record(t, kAk);
  ASSERT_TRUE(ak);
  EXPECT_EQ(ak->weapon_kind, 0);
  EXPECT_EQ(ak->alternate, kM4);
  EXPECT_EQ(ak->rounds, 30u);

  const auto health = dropped_weapon_record(t, kHealth);
  ASSERT_TRUE(health);
  EXPECT_EQ(health->weapon_kind, kNotHerWeapon);
}

TEST(WeaponPickups, DisplayNamesAndNameLookups) {
  const auto t = tables();
  EXPECT_EQ(pickup_display_name(t, kRiflePickup), "[Carbine Ammo 2, 0x777 1]");
  EXPECT_EQ(pickup_display_name(t, kHealth), "[]");
  EXPECT_EQ(pickup_display_name(t, 0x999), "[]");
  EXPECT_EQ(pickups_of_named_entity(t, "Carbine Pickup"),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{kRifleAmmo, 2}, {kUnnamed, 1}}));
  EXPECT_TRUE(pickups_of_named_entity(t, "nobody").empty());
  EXPECT_TRUE(any_named_entity_marked(t, {kHealth}, "health pickup"));
  EXPECT_FALSE(any_named_entity_marked(t, {kCash}, "health pickup"));
}

TEST(WeaponPickups, TheGamesFormsOfTheRules) {
  const auto t = tables();
  // The pickup an entity leaves, as the crates, placed pickups and the fallen lay it out.
  const auto leaves = weapon_pickup_for()(t, kRifle);
  ASSERT_TRUE(leaves);
  EXPECT_EQ(leaves->template_key, kRifle);
  EXPECT_EQ(leaves->reach, 1.5f);
  EXPECT_EQ(leaves->weapon, combat::WeaponSlot::Rifle);
  EXPECT_EQ(leaves->gun, kRifle);
  EXPECT_EQ(leaves->gives, (combat::SlotRounds{combat::WeaponSlot::Rifle, 60}));
  EXPECT_FALSE(weapon_pickup_for()(t, 0x999));
  const auto money = weapon_pickup_for()(t, kCash);
  ASSERT_TRUE(money);
  EXPECT_EQ(money->cash, 500u);
  EXPECT_FALSE(money->weapon);

  // A loose rifle she holds offers ammunition; cash offers nothing but itself.
  combat::HeroCombat combat = combat::new_combat_state();
  combat.held.template_id = kRifle;
  traffic::LoosePickup rifle{*leaves, 0x70000001, {}, 0};
  EXPECT_EQ(classify_loose_pickup(t, combat, rifle), alpha::game::PickupMode::TakeAmmo);
  traffic::LoosePickup cash{*money, 0x70000002, {}, 0};
  EXPECT_EQ(classify_loose_pickup(t, combat, cash), alpha::game::PickupMode::Walk);
  combat.held.template_id = kM4;
  EXPECT_EQ(classify_loose_pickup(t, combat, rifle), alpha::game::PickupMode::Equip);

  const combat::SlotMatches matches = slot_matches(t);
  EXPECT_TRUE(matches(kRifleAmmo, kRifle, kRifleAmmo));
  EXPECT_FALSE(matches(0x999, kRifle, kRifleAmmo));
}

}  // namespace
}  // namespace kq::alpha::mission
