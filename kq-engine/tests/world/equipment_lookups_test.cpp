#include "kq-engine/world/equipment_lookups.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace kq::engine;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void name(WorldTables& t, std::uint32_t id, std::string recorded) {
  t.name_by_id[id] = std::move(recorded);
  t.entry_by_id[id] = NameEntry{};
}

TEST(PopulationMembers, KeysWithAndWithoutTopBit) {
  WorldTables t;
  name(t, 1, "Farmer");
  name(t, 2, "Fisher");
  name(t, 0x80000003u, "Trader");  // named only with the top bit set
  t.name_by_id[5] = "Ghost";       // a name without an entry gives no member
  auto& lists = t.population_tables.population_lists;
  lists[0x80000123u] = {{1, 0.5f}, {4, 1.0f}, {2, 0.25f}};
  lists[0x00000456u] = {{3, 2.0f}, {5, 1.0f}};
  lists[0x00000789u] = {{1, 1.0f}};
  lists[0x80000789u] = {{2, 1.0f}};

  const std::vector<SpawnerMember> farmers = {{"Farmer", 0.5f}, {"Fisher", 0.25f}};
  EXPECT_EQ(population_members_by_key(t, 0x00000123u), farmers);
  EXPECT_EQ(population_members_by_key(t, 0x80000123u), farmers);
  EXPECT_EQ(population_members_by_key(t, 0x80000456u), (std::vector<SpawnerMember>{{"Trader", 2.0f}}));
  // The key as given comes first.
  EXPECT_EQ(population_members_by_key(t, 0x80000789u), (std::vector<SpawnerMember>{{"Fisher", 1.0f}}));
  EXPECT_TRUE(population_members_by_key(t, 0x999u).empty());
}

// The equipment tests are read off the weapon template by member: selection flag =
// `automatic`, first value = `rate_of_fire`, the two optional parts = `equipment_class` and
// `homing`, second value = `spread`, carried template part = the template itself, key field =
// the ammunition's `damage_key`. The template has no link words and no carry flag: links count
// as 0, and the carry-flag conditions are left out.
WeaponTemplate weapon(std::uint32_t id, bool automatic, float rate, bool equipment, float spread,
                      std::uint32_t damage_key) {
  WeaponTemplate w;
  w.entity = id;
  w.automatic = automatic;
  w.rate_of_fire = rate;
  if (equipment) w.equipment_class = 9;
  w.spread = spread;
  w.projectile.damage_key = damage_key;
  w.projectile.damage = 12.5f;
  w.clip_size = 30;
  return w;
}

struct Armoury {
  WorldTables t;
  Armoury() {
    name(t, 100, "Bullet");
    name(t, 101, "Shell");
    WeaponStats single;
    single.entity = 20;
    single.model = 0xAB;
    single.damage_key = 100;
    t.weapon_projectile_templates[20] = single;
    WeaponStats no_model = single;
    no_model.entity = 21;
    no_model.model.reset();
    t.weapon_projectile_templates[21] = no_model;
    t.weapon_templates[30] = weapon(30, true, 600, false, 0.5f, 101);   // an automatic weapon
    t.weapon_templates[31] = weapon(31, true, 0, false, 0.5f, 101);     // no rate of fire
    t.weapon_templates[32] = weapon(32, false, 600, true, 0.0f, 101);   // carried
    t.weapon_templates[33] = weapon(33, true, 600, false, 0.0f, 999);   // its key has no name
    t.weapon_templates[34] = weapon(34, false, 600, true, kNaN, 101);   // NaN spread passes
    t.weapon_templates[35] = weapon(35, false, 600, true, 2.0f, 101);   // spread too wide
    t.equipment_links[1] = {21, 31, 20, 30};
    t.equipment_links[2] = {21, 31, 30, 32};
    t.equipment_links[3] = {33};
    t.equipment_links[4] = {35, 34};
    t.equipment_links[5] = {};
    name(t, 12, "Guard");
    name(t, 7, "Guard");
    t.equipment_links[12] = {20};
    t.equipment_links[7] = {30};
  }
};

TEST(EquipmentLookups, WeaponRecordById) {
  Armoury a;
  // The single-shot weapon with a model wins over an earlier automatic one.
  auto r1 = weapon_record_by_id(a.t, 1);
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1->weapon.entity, 20u);
  EXPECT_EQ(r1->key_name, "Bullet");

  auto r2 = weapon_record_by_id(a.t, 2);
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->weapon.entity, 30u);
  EXPECT_EQ(r2->weapon.rate_of_fire, 600.0f);
  EXPECT_EQ(r2->weapon.damage, 12.5f);
  EXPECT_EQ(r2->weapon.clip_size, 30u);
  EXPECT_EQ(r2->key_name, "Shell");

  EXPECT_FALSE(weapon_record_by_id(a.t, 3));  // the key has no recorded name
  EXPECT_FALSE(weapon_record_by_id(a.t, 4));  // carried templates are not weapon records
  EXPECT_FALSE(weapon_record_by_id(a.t, 5));
  EXPECT_FALSE(weapon_record_by_id(a.t, 99));

  // Without weapon templates only the first pass runs.
  a.t.weapon_templates.clear();
  EXPECT_FALSE(weapon_record_by_id(a.t, 2));
}

TEST(EquipmentLookups, WeaponRecordByNameAsksSmallestIdFirst) {
  Armoury a;
  auto r = weapon_record_by_name(a.t, "guard 3");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->weapon.entity, 30u);  // id 7's weapon, not id 12's
  a.t.equipment_links.erase(7);
  EXPECT_EQ(weapon_record_by_name(a.t, "Guard")->weapon.entity, 20u);
  EXPECT_FALSE(weapon_record_by_name(a.t, "Nobody"));
}

TEST(EquipmentLookups, CarriedWeaponTemplate) {
  Armoury a;
  EXPECT_EQ(carried_weapon_template_of(a.t, 2)->entity, 32u);
  EXPECT_EQ(carried_weapon_template_of(a.t, 4)->entity, 34u);
  EXPECT_FALSE(carried_weapon_template_of(a.t, 1));  // nothing with an optional part
  EXPECT_FALSE(carried_weapon_template_of(a.t, 99));
}

}  // namespace
