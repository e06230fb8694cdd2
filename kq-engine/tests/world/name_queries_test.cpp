/*
 * Runs the name, id and model lookups over small hand-built world tables. Each test fills its own
 * tables, mostly through one helper that keeps the id and name maps in step, then adds the side
 * table under test, such as health, templates or couplings. The queries read these tables and some
 * return pointers into them, so those results are compared by address. Shared rules recur across
 * the tests: names match in any case, lower ids come first, and an id may be stored with its top
 * bit set or clear.
 */
#include "kq-engine/world/name_queries.hpp"

#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"

namespace {

using namespace kq::engine;
using kq::assets::hash_name;

// Marks the model as present and leaves the remaining fields at their defaults, so a test sets
// just the extra flag it needs.
NameEntry model_entry(std::uint32_t model, std::uint8_t kind = kNoVehicleKind) {
  NameEntry e;
  e.model_present = 1;
  e.model_key = model;
  e.vehicle_kind = kind;
  return e;
}

// Objects added as the name index would hold them.
struct Tables {
  WorldTables t;
  // Passing std::nullopt records the name alone, which gives an object that has a name but no
  // entry. The name is moved in last because the lowered key is built from it first.
  void add(std::uint32_t id, std::string name, std::optional<NameEntry> entry = NameEntry{}) {
    if (entry) {
      t.entry_by_id[id] = *entry;
      // The first object added under a lowered name keeps the entry by name; later ones with the
      // same name still get their own entry by id.
      t.entry_by_name.try_emplace(kq::ascii_lower(name), *entry);
    }
    t.name_by_id[id] = std::move(name);
  }
};

TEST(NameQueries, IdsByName) {
  Tables s;
  s.add(12, "Rig");
  s.add(7, "RIG");
  s.add(30, "rig");
  s.add(40, "Rig 5");
  // The leading underscore and the " 0x2" suffix are dropped, leaving "rig". Ids 7, 12 and 30
  // match and the lowest is returned, although 12 was added first.
  EXPECT_EQ(entity_id_by_name(s.t, "_rig 0x2"), 7u);
  EXPECT_EQ(entity_ids_by_name(s.t, "Rig"), (std::vector<std::uint32_t>{7, 12, 30}));
  // The query name loses its suffix; the recorded "Rig 5" is never matched by a name.
  EXPECT_EQ(entity_ids_by_name(s.t, "Rig 5"), (std::vector<std::uint32_t>{7, 12, 30}));
  // Without a space the digit belongs to the name, so nothing is stripped and nothing matches.
  EXPECT_EQ(entity_id_by_name(s.t, "Rig5"), std::nullopt);
  EXPECT_TRUE(ids_with_name(s.t, "").empty());
}

TEST(NameQueries, EntriesByNameAndId) {
  Tables s;
  s.add(1, "Jeep", model_entry(0x10, 0));
  s.add(2, "Orphan", std::nullopt);
  s.add(3, "Stray", std::nullopt);
  // Written straight into the map by name, so object 3 has no entry under its id and is reached
  // through its lowered name.
  s.t.entry_by_name["stray"] = model_entry(0x30);
  EXPECT_EQ(lookup_name_entry(s.t, "__JEEP 4"), model_entry(0x10, 0));
  EXPECT_EQ(lookup_name_entry(s.t, "Car"), std::nullopt);
  EXPECT_EQ(name_and_entry_by_id(s.t, 1), (NamedEntry{"Jeep", model_entry(0x10, 0)}));
  EXPECT_EQ(name_and_entry_by_id(s.t, 2), std::nullopt);  // a name but no entry either way
  EXPECT_EQ(name_and_entry_by_id(s.t, 3), (NamedEntry{"Stray", model_entry(0x30)}));
  EXPECT_EQ(name_and_entry_by_id(s.t, 99), std::nullopt);

  // The list filters also try the id with its top bit set.
  NameEntry human = model_entry(0x40);
  human.is_human = 1;
  s.add(0x80000005, "Soldier", human);
  // Id 5 is stored as 0x80000005; the 9 passed in is handed back in the result.
  EXPECT_EQ(human_model_of_id(s.t, 5, 9), (HumanModel{"Soldier", 0x40, 9}));
  EXPECT_EQ(human_model_of_id(s.t, 1, 9), std::nullopt);
  // Vehicle kind 0 counts as a ground vehicle, while the soldier below keeps kNoVehicleKind and is
  // refused.
  EXPECT_EQ(ground_vehicle_name_of_id(s.t, 1, 4), (VehicleName{"Jeep", 4}));
  EXPECT_EQ(ground_vehicle_name_of_id(s.t, 5, 4), std::nullopt);
}

TEST(NameQueries, FirstObjectWithTheNameThatHasIt) {
  Tables s;
  s.add(8, "Guard");
  s.add(3, "guard");
  s.add(5, "GUARD");
  s.t.health_values[8] = 80.0f;
  s.t.health_values[5] = 50.0f;
  s.t.human_animation_sets[8] = {1, 2};
  EXPECT_EQ(named_object_u32(s.t, "Guard"), 50.0f);  // 3 has none, 5 is next
  // Ids 3 and 5 have no animation record, so the search goes on to 8; a match in the health table
  // plays no part here.
  EXPECT_EQ(named_object_pair(s.t, "guard 1"), (HumanAnimationRecord{1, 2}));
  EXPECT_EQ(named_object_point(s.t, "Guard"), std::nullopt);
}

TEST(NameQueries, VehicleTemplateByNameElseByModel) {
  Tables s;
  s.add(1, "Tank A", model_entry(0x77, 1));
  s.add(2, "tank b", model_entry(0x77, 1));
  s.add(3, "Tank C", model_entry(0x77, 1));
  s.add(4, "Other", model_entry(0x88));
  VehiclePhysicsTemplate plain, turret, main_turret;
  plain.mass = 1;
  turret.turret = TurretTemplate{};
  main_turret.turret = TurretTemplate{};
  main_turret.turret->main = true;
  s.t.vehicle_templates[1] = plain;
  s.t.vehicle_templates[2] = turret;
  EXPECT_EQ(named_object_record(s.t, "Missing", 0x77), &s.t.vehicle_templates[2]);  // a turret beats the first
  s.t.vehicle_templates[3] = main_turret;
  // A main turret beats an ordinary one even though its object has the higher id.
  EXPECT_EQ(named_object_record(s.t, "Missing", 0x77), &s.t.vehicle_templates[3]);
  // A name match wins outright: the plain template of object 1 is returned although the model has
  // better ones.
  EXPECT_EQ(named_object_record(s.t, "tank a", 0x77), &s.t.vehicle_templates[1]);
  EXPECT_EQ(named_object_record(s.t, "Missing", 0x99), nullptr);

  s.t.debris_templates[2] = DebrisTemplate{};
  // No name matches, so the model decides; object 1 shares it but has no debris, which leaves
  // object 2.
  EXPECT_EQ(debris_template_by_name(s.t, "Missing", 0x77), &s.t.debris_templates[2]);
  // Object 4 matches by name and is the sole object with model 0x88, yet it has no debris
  // template, so both routes end empty.
  EXPECT_EQ(debris_template_by_name(s.t, "Other", 0x88), nullptr);
}

TEST(NameQueries, WeaponCouplingsPreferADriverWithWeapons) {
  Tables s;
  s.add(1, "Heli A", model_entry(0x77, 3));
  s.add(2, "Heli B", model_entry(0x77, 3));
  s.add(3, "Heli C", model_entry(0x77, 3));
  const std::uint32_t driver = hash_name("seat_driver");
  WeaponCouplingSet empty_driver, armed_driver, only_links;
  empty_driver.groups = {{driver, {}}, {driver, {5}}};  // the first row for the seat decides
  empty_driver.part_links = {PartLink{}};
  armed_driver.groups = {{hash_name("seat_gunner"), {1}}, {driver, {6}}};
  only_links.part_links = {PartLink{}};
  s.t.weapon_couplings[1] = empty_driver;
  s.t.weapon_couplings[2] = only_links;
  // Neither candidate has an armed driver: object 1's first driver row is empty and object 2 has
  // links alone. The lowest id with couplings is taken.
  EXPECT_EQ(weapon_couplings_by_name(s.t, "x", 0x77), &s.t.weapon_couplings[1]);  // first with couplings
  s.t.weapon_couplings[3] = armed_driver;
  // The driver row need not be the first group; object 3 lists the gunner before it and still wins
  // over the lower ids.
  EXPECT_EQ(weapon_couplings_by_name(s.t, "x", 0x77), &s.t.weapon_couplings[3]);
  // The name match is kept even though it has no weapon groups and object 3 has an armed driver.
  EXPECT_EQ(weapon_couplings_by_name(s.t, "Heli B", 0x77), &s.t.weapon_couplings[2]);
}

TEST(NameQueries, SeatLinks) {
  Tables s;
  s.add(1, "Truck");
  s.add(0x80000009, "Driver Guy");
  s.add(10, "Gunner Guy");
  // Each row pairs a seat hash with a rider id. Rider 9 is found under its top bit, seat 0x1a has
  // no known name and prints as eight hex digits, and rider 11 has no recorded name, so its row is
  // dropped.
  s.t.population_tables.rider_rows[1] = {{hash_name("seat_driver"), 9}, {0x1a, 10}, {hash_name("seat_gunner"), 11}};
  EXPECT_EQ(seat_links_by_name(s.t, "Truck"),
            (std::vector<SeatLink>{{"seat_driver", "Driver Guy"}, {"0000001a", "Gunner Guy"}}));
  EXPECT_TRUE(seat_links_by_name(s.t, "Driver Guy").empty());
  // An id whose rows are stored under it with bit 31 cleared.
  s.add(0x80000002, "Boat");
  s.t.population_tables.rider_rows[2] = {{0x1b, 10}};
  EXPECT_EQ(seat_links_by_name(s.t, "Boat"), (std::vector<SeatLink>{{"0000001b", "Gunner Guy"}}));
}

TEST(NameQueries, PathById) {
  Tables s;
  s.add(21, "Car A");
  s.add(0x80000022, "Car B");
  auto& lists = s.t.population_tables.population_lists;
  // A member without a recorded name is passed over; one named under its top bit is found.
  lists[5] = {{21, 2.0f}, {99, 1.0f}, {0x22, 0.5f}};
  // The top bit is tried both ways for list keys too: this list is asked for as 6, and list 7 is
  // asked for as 0x80000007.
  lists[0x80000006] = {{21, 1.0f}};
  lists[7] = {{0x22, 3.0f}};
  EXPECT_EQ(path_by_id(s.t, 5), (std::vector<SpawnerMember>{{"Car A", 2.0f}, {"Car B", 0.5f}}));
  EXPECT_EQ(path_by_id(s.t, 6), (std::vector<SpawnerMember>{{"Car A", 1.0f}}));
  EXPECT_EQ(path_by_id(s.t, 0x80000007), (std::vector<SpawnerMember>{{"Car B", 3.0f}}));
  EXPECT_TRUE(path_by_id(s.t, 8).empty());
}

TEST(NameQueries, NamesKeysAndSoundsByModel) {
  Tables s;
  NameEntry with_sound = model_entry(0x50);
  with_sound.has_sound_effect = 1;
  auto sound = [&](std::uint32_t v) {
    NameEntry e = with_sound;
    e.sound_effect = v;
    return e;
  };
  s.add(1, "Bravo", sound(5));
  s.add(2, "alpha", sound(5));
  s.add(3, "Charlie", sound(3));
  s.add(4, "Delta", sound(3));
  s.add(5, "Echo", sound(9));
  s.add(6, "Lamp", model_entry(0x60));
  // Values 5 and 3 occur twice each and 9 once; the tie goes to the smaller value.
  EXPECT_EQ(most_common_sound_effect_for_model(s.t, 0x50), 3u);
  EXPECT_EQ(most_common_sound_effect_for_model(s.t, 0x60), std::nullopt);

  // Names sharing the model come lowered and sorted; the object matched by name follows in its
  // recorded spelling, not the query's.
  EXPECT_EQ(names_for_model_or_name(s.t, "LAMP", 0x50),
            (std::vector<std::string>{"alpha", "bravo", "charlie", "delta", "echo", "Lamp"}));
  s.t.localized_name_keys = {{1, 100}, {2, 100}, {3, 300}, {6, 600}};
  // Objects 1 and 2 share key 100, which is listed once; 600 comes from the name match, and
  // objects without a key add nothing.
  EXPECT_EQ(localized_name_keys_for(s.t, "Lamp", 0x50), (std::vector<std::uint32_t>{100, 300, 600}));
}

TEST(NameQueries, StartPointsAndSquares) {
  const std::vector<StartPoint> starts = {{"Camp01_Start1", {1, 2, 3}}, {"camp01_start1", {4, 5, 6}}};
  // Both records match once case is ignored, and the earlier one is returned. A mere prefix, as in
  // the next check, does not match.
  EXPECT_EQ(find_named_record(starts, "CAMP01_START1"), &starts[0]);
  EXPECT_EQ(find_named_record(starts, "Camp01_Start"), nullptr);

  EXPECT_EQ(nearest_square_value({}, 0, 0), 0.0f);
  // The middle number of each value is the one returned; the outer two are the square's centre in
  // x and z.
  const std::unordered_map<std::uint32_t, Vec3f> squares = {
      {7, {0, 10, 0}}, {3, {300, 30, 0}}, {9, {1000, 90, 1000}}};
  EXPECT_EQ(nearest_square_value(squares, 250, 0), 30.0f);  // inside both: the smaller key
  EXPECT_EQ(nearest_square_value(squares, -150, 0), 10.0f);
  // The point is 100 and 300 away from the centre of square 9 but 600 and 700 from that of square
  // 3.
  EXPECT_EQ(nearest_square_value(squares, 900, 700), 90.0f);
  EXPECT_EQ(nearest_square_value(squares, 200, 0), 30.0f);  // on 7's edge, inside 3
}

}  // namespace
