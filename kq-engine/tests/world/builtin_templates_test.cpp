/*
 * Exercises functions that complete a WorldTables by rule: naming seats from hashes, adding
 * supply-drop entities, giving the V22 its weapon couplings and borrowed vehicle values, walking
 * link chains and resolving the dumb bomb. The tables are filled by hand, largely through add,
 * because the rules start from recorded names and go on to ids and per-id maps. The registering
 * functions change the tables in place, so their tests read the same object back and also check
 * which missing inputs or existing data keep a row out.
 */
#include "kq-engine/world/builtin_templates.hpp"

#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace {

using namespace kq::engine;
using kq::assets::hash_name;

// Keeps the three name maps in step. The by-name map uses try_emplace on the lower-case name, so
// the first id with a given name keeps that entry. The move comes last because the name is still
// read before it.
void add(WorldTables& t, std::uint32_t id, std::string name, NameEntry entry = {}) {
  t.entry_by_id[id] = entry;
  t.entry_by_name.try_emplace(kq::ascii_lower(name), entry);
  t.name_by_id[id] = std::move(name);
}

TEST(SeatNames, KnownSeatsAndHexadecimal) {
  EXPECT_EQ(seat_name_of_hash(hash_name("seat_gunner_rightfront")), "seat_gunner_rightfront");
  EXPECT_EQ(seat_name_of_hash(hash_name("SEAT_PASSENGER")), "seat_passenger");
  // A hash with no known seat name comes back as eight hexadecimal digits, padded with zeros.
  EXPECT_EQ(seat_name_of_hash(0x1a), "0000001a");
}

// The sources and weapons of every supply drop but the given row's weapon.
WorldTables drop_tables(bool with_coilgun) {
  WorldTables t;
  NameEntry crate;
  crate.model_present = 1;
  crate.model_key = 0xC0;
  add(t, 10, "Supply Drop (Sniper RU)", crate);
  add(t, 11, "Supply Drop (CQB)", crate);
  add(t, 12, "Supply Drop (RPG)", crate);
  add(t, 13, "Supply Drop (Light MG)", crate);
  if (with_coilgun) add(t, 20, "Coilgun");
  add(t, 21, "Riot Gun");
  add(t, 22, "Cheat RPG");
  add(t, 23, "DLC_50cal");
  // Id 11 alone has a sound key and a prop value, so finding them on a new drop shows that it was
  // copied from this crate.
  t.sound_keys[11] = 0x5011;
  t.prop_templates[11] = 25.0f;
  return t;
}

TEST(SupplyDrops, RowsAndSkips) {
  WorldTables t = drop_tables(false);
  WeaponTemplate a, b, c;
  // These two models are replaced by fixed others, while weapon 3, which has no model, must stay
  // without one.
  a.model = 0x9221ac1c;
  b.model = 0x7ee94b4e;
  t.weapon_templates = {{1, a}, {2, b}, {3, c}};
  register_supply_drops(t);
  EXPECT_EQ(t.weapon_templates[1].model, 0xbb034506u);
  EXPECT_EQ(t.weapon_templates[2].model, 0xce77d4cbu);
  EXPECT_EQ(t.weapon_templates[3].model, std::nullopt);

  // Row 0 lacks its weapon; rows 1 to 3 still run.
  EXPECT_FALSE(t.name_by_id.contains(0xFEE00001));
  // New ids are 0xFEE00001 plus the row number, so a skipped row leaves a gap and does not shift
  // the later ids.
  EXPECT_EQ(t.name_by_id.at(0xFEE00002), "Supply Drop (Riot Gun)");
  EXPECT_EQ(t.name_by_id.at(0xFEE00004), "Supply Drop (50 Cal)");
  EXPECT_EQ(entity_id_by_name(t, "supply drop (riot gun)"), 0xFEE00002u);
  EXPECT_EQ(lookup_name_entry(t, "Supply Drop (Cheat RPG)")->model_key, 0xC0u);
  // The spawn list holds the id of the weapon found by name, here 21 for the Riot Gun.
  EXPECT_EQ(t.pickup_tables.spawn_lists.at(0xFEE00002), (std::vector<std::uint32_t>{21}));
  EXPECT_EQ(t.sound_keys.at(0xFEE00002), 0x5011u);
  EXPECT_EQ(t.prop_templates.at(0xFEE00002), 25.0f);
  EXPECT_FALSE(t.sound_keys.contains(0xFEE00003));
  // Values the source crate lacks are not invented for the copy.
  EXPECT_FALSE(t.health_templates.contains(0xFEE00002));
}

TEST(SupplyDrops, ExistingObjectsAreKept) {
  WorldTables t = drop_tables(true);
  // Two kinds of clash: row 0 finds its name in use under id 30, row 1 finds its id in use. Each
  // blocks its own row, and row 2 is still added.
  add(t, 30, "Supply Drop (Coilgun)");
  t.name_by_id[0xFEE00002] = "Taken";
  register_supply_drops(t);
  EXPECT_FALSE(t.name_by_id.contains(0xFEE00001));
  EXPECT_EQ(t.name_by_id.at(0xFEE00002), "Taken");
  EXPECT_TRUE(t.name_by_id.contains(0xFEE00003));
}

TEST(TiltRotor, CouplingsAndBorrowedValues) {
  WorldTables t;
  // Ids 5 and 6 differ in letter case alone, and both must receive the couplings.
  add(t, 5, "V22 (Driver)");
  add(t, 6, "v22 (driver)");
  add(t, 7, "V22 (Delivery)");
  add(t, 8, "Ka29b (Driver)");
  add(t, 9, "Mounted AT Missile (1) (hp_barreltip_missileL_a)");
  add(t, 10, "Mounted Minigun (Remote) (AL)");
  VehiclePhysicsTemplate heli;
  heli.health = 900;
  heli.armor = 3;
  heli.modifier_key = 0x44;
  heli.mass = 5000;
  heli.bullet_factors = BulletFactors{0.5f, 0.25f};
  t.vehicle_templates[8] = heli;
  VehiclePhysicsTemplate own;
  // Mass and turret stay the aircraft's own, while the other values checked below come from the
  // helicopter, even where it has none: the 2.0 here ends up absent.
  own.mass = 12000;
  own.turret = TurretTemplate{};
  own.explosion_force_fudge = 2.0f;  // the helicopter has none: absent stays absent
  t.vehicle_templates[5] = own;
  t.health_values[8] = 900.0f;
  t.modifier_keys[8] = 0x44;
  register_builtin_templates(t);

  for (std::uint32_t id : {5u, 6u, 7u}) {
    ASSERT_TRUE(t.weapon_couplings.contains(id)) << id;
    const auto& set = t.weapon_couplings.at(id);
    ASSERT_EQ(set.part_links.size(), 4u);
    // The 9 and 10 in the links are the ids of the two mounted weapons, found by their names.
    EXPECT_EQ(set.part_links[0], (PartLink{hash_name("v22_missile_l"), 9, hash_name("v22_hp_missile_l")}));
    EXPECT_EQ(set.part_links[3], (PartLink{hash_name("v22_gun_r"), 10, hash_name("v22_hp_gun_r")}));
    EXPECT_EQ(set.parent_links[1], (ParentLink{hash_name("v22_gun_l"), hash_name("v22_gun_r")}));
    EXPECT_EQ(set.groups, (std::vector<PartGroup>{{hash_name("seat_driver"), {hash_name("v22_missile_l"), hash_name("v22_gun_l")}}}));
    EXPECT_EQ(t.vehicle_templates.at(id).health, 900.0f);
    EXPECT_EQ(t.health_values.at(id), 900.0f);
    EXPECT_EQ(t.modifier_keys.at(id), 0x44u);
  }
  const auto& v = t.vehicle_templates.at(5);
  EXPECT_EQ(v.mass, 12000.0f);
  EXPECT_TRUE(v.turret.has_value());
  EXPECT_EQ(v.armor, 3);
  EXPECT_EQ(v.explosion_force_fudge, std::nullopt);
  EXPECT_EQ(v.bullet_factors, (BulletFactors{0.5f, 0.25f}));
  EXPECT_EQ(t.vehicle_templates.at(7).mass, std::nullopt);  // an empty template took the values
}

TEST(TiltRotor, NothingWithoutTheWeaponsOrTheHelicopter) {
  WorldTables t;
  // One of the two weapons is present, which is not enough for couplings, and without the Ka29b
  // there is nothing to borrow.
  add(t, 5, "V22 (Driver)");
  add(t, 9, "Mounted AT Missile (1) (hp_barreltip_missileL_a)");
  register_builtin_templates(t);
  EXPECT_TRUE(t.weapon_couplings.empty());
  EXPECT_TRUE(t.vehicle_templates.empty());
}

TEST(LinkedChain, DepthFirstEachIdOnce) {
  // From 1 the walk goes to 2, then 4, skips the link back to 1, and ends with 3.
  const std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> links = {
      {1, {2, 3}}, {2, {4, 1}}, {3, {}}, {4, {}}};
  EXPECT_EQ(linked_entity_chain({}, links, 1), (std::vector<std::uint32_t>{1, 2, 4, 3}));
  // An id without its own entry in the links is left out, even as the start. That also drops 9 and
  // 8 from the next result, where the first map supplies 3 and 4 as further starting points.
  EXPECT_TRUE(linked_entity_chain({}, links, 9).empty());
  EXPECT_EQ(linked_entity_chain({{9, {3, 4, 8}}}, links, 9), (std::vector<std::uint32_t>{3, 4}));
}

TEST(DumbBomb, ThroughTheProjectileLinks) {
  WorldTables t;
  EXPECT_EQ(dumb_bomb_template(t), std::nullopt);
  add(t, 3, "Dumb Bomb Projectile");
  EXPECT_EQ(dumb_bomb_template(t), std::nullopt);  // no link chain
  t.projectile_links[3] = ProjectileEntry{};
  EXPECT_EQ(dumb_bomb_template(t), std::nullopt);  // no template
  ExplosiveEntry e;
  e.radius = 8, e.damage = 200, e.min_damage = 20, e.max_force = 1000;
  t.projectile_templates[3] = e;
  // The result pairs the projectile's id with radius, damage, least damage and greatest force, in
  // that order.
  EXPECT_EQ(dumb_bomb_template(t), (DumbBombValues{3, {8, 200, 20, 1000}}));
}

}  // namespace
