/*
 * Checks the host's object records and the requests it queues for the game. Spawning and moving
 * change the records in a HostContext at once and also queue requests; take_requests empties that
 * queue, so tests call it between steps to count only what follows. Guids show where an object
 * came from: spawned ones count up from 0x40000001, virtual ones from 0x30000000. The other cases
 * cover lookups by name, label matching, held weapons and the text made for Lua values.
 */
#include "kq-game/host/object_table.hpp"

#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

// Comparing debug text lets one expectation cover the kind, order and fields of the requests.
std::vector<std::string> texts(std::vector<ScriptRequest> requests) {
  std::vector<std::string> out;
  for (const auto& r : requests) out.push_back(kq::debug(r));
  return out;
}

TEST(ObjectTable, SpawnWithDriverAndCrew) {
  HostContext host;
  // Both tables are keyed by the lower-cased full name, which is how "JEEP" and "Boat (Full)" find
  // their entries below. "Truck (Driver)" has no entry and gets a "Pilot".
  host.drivers["jeep"] = "Soldier";
  host.crews["boat (full)"] = {"Gunner", "Sailor"};
  Guid truck = spawn_script_object(host, "Truck (Driver)", {1, 2, 3}, 0.5f);
  EXPECT_EQ(truck, 0x40000001u);
  // Riders take the guids right after their vehicle's, so the tests reach them as vehicle + 1 and
  // + 2.
  EXPECT_EQ(host.objects.at(truck + 1).rides, truck);
  EXPECT_TRUE(host.objects.at(truck + 1).seated);
  EXPECT_EQ(host.awake_exempt, (std::vector<Guid>{truck}));
  EXPECT_EQ(
      texts(take_requests(host)),
      (std::vector<std::string>{
          "Spawn { guid: 1073741825, what: \"Truck (Driver)\", position: [1.0, 2.0, 3.0], yaw: 0.5 "
          "}",
          "Spawn { guid: 1073741826, what: \"Pilot\", position: [1.0, 2.0, 3.0], yaw: 0.5 }",
          "EnterVehicle { guid: 1073741826, vehicle: 1073741825, seat: \"d\", instant: true }"}));
  Guid jeep = spawn_script_object(host, "JEEP", {}, 0);
  EXPECT_EQ(host.objects.at(jeep + 1).name, "Soldier");
  take_requests(host);
  Guid boat = spawn_script_object(host, "Boat (Full)", {}, 0);
  EXPECT_EQ(host.objects.at(boat + 1).name, "Gunner");
  EXPECT_EQ(host.objects.at(boat + 2).name, "Sailor");
  // One spawn for the boat, then a spawn and a seat request for each of two riders: 1 + 2 * 2 = 5.
  EXPECT_EQ(take_requests(host).size(), 5u);
  spawn_script_object(host, "Plain", {}, 0);
  EXPECT_EQ(take_requests(host).size(), 1u);
  // The game brings the spawns into play from the host's list; the riders go with their
  // vehicle's own seat requests, so only the spawns the scripts asked for are listed.
  ASSERT_EQ(host.story_spawns.size(), 4u);
  EXPECT_EQ(host.story_spawns[0], (HostSpawn{truck, "Truck (Driver)", {1, 2, 3}, 0.5f}));
  EXPECT_EQ(host.story_spawns[3].what, "Plain");
}

TEST(ObjectTable, OneCounterForEveryMadeObject) {
  HostContext host;
  // Taking a guid uses it up even though no object is made with it, so the crate gets the next
  // one.
  EXPECT_EQ(take_spawn_guid(host), 0x40000001u);  // a layer member, say
  EXPECT_EQ(spawn_script_object(host, "crate", {}, 0), 0x40000002u);
  EXPECT_EQ(take_spawn_guid(host), 0x40000003u);
}

TEST(ObjectTable, VirtualObjectsAndNames) {
  HostContext host;
  // The first lookup creates the object and keeps its spelling; later lookups ignore case and
  // return the same guid.
  EXPECT_EQ(virtual_object_by_name(host, "Depot"), 0x30000000u);
  EXPECT_EQ(virtual_object_by_name(host, "DEPOT"), 0x30000000u);
  EXPECT_EQ(virtual_object_by_name(host, "Other"), 0x30000001u);
  EXPECT_EQ(host.objects.at(0x30000000u).name, "Depot");
  // Guid 10 would be the smallest of the three matches, but its item entry marks it as held, so 20
  // is the answer.
  host.objects[50] = new_object_record("Gate", {});
  host.objects[20] = new_object_record("gate", {});
  host.objects[10] = new_object_record("GATE", {});
  host.held_items.item_entry[10] = {1, 0, 0};
  EXPECT_EQ(world_guid_by_name(host, "gAtE"), 20u);  // the smallest, held weapons skipped
  EXPECT_EQ(world_guid_by_name(host, "none"), std::nullopt);
  // Guid 77 has no object record, so its position comes from second_positions; 78 is in neither
  // place and gives no position.
  host.second_positions[77] = {4, 5, 6};
  EXPECT_EQ(object_position_by_guid(host, 77), (Position{4, 5, 6}));
  EXPECT_EQ(object_position_by_guid(host, 78), std::nullopt);
}

TEST(ObjectTable, LabelsAndWeapons) {
  HostContext host;
  ObjectRecord r = new_object_record("x", {});
  r.labels = {"Armed"};
  r.label_hashes = {assets::hash_name("dead")};
  EXPECT_EQ(object_label_hashes(r),
            (std::vector<std::uint32_t>{assets::hash_name("armed"), assets::hash_name("dead")}));
  // The flag in a term negates it: the record must have "armed" and must not have "dead". It fails
  // while the dead hash is present and passes once that is cleared. An empty list of terms
  // matches.
  const LabelMatchTerm armed_alive[] = {{assets::hash_name("armed"), false},
                                        {assets::hash_name("dead"), true}};
  EXPECT_FALSE(record_matches_labels(r, armed_alive));
  r.label_hashes.clear();
  EXPECT_TRUE(record_matches_labels(r, armed_alive));
  EXPECT_TRUE(record_matches_labels(r, {}));

  host.objects[0x30000000] = new_object_record("Rifle", {});
  // The entry gives the owner, 5, and the guid of the object that supplies the weapon's name.
  host.held_items.item_entry[90] = {5, 0x30000000, 0};
  host.held_items.item_entry[91] = {5, 0x30000099, 0};  // its listed object is gone
  // The nameless item 91 comes first, so the search by name has to step over it to reach 90.
  host.held_items.items_of[5] = {91, 90};
  EXPECT_EQ(held_weapon_name(host, 90), "Rifle");
  EXPECT_EQ(held_weapon_name(host, 91), std::nullopt);
  EXPECT_EQ(owner_weapon_by_name(host, 5, "Rifle"), 90u);
  // Unlike the world lookup, this one compares case exactly; 0 means that the owner has no such
  // weapon.
  EXPECT_EQ(owner_weapon_by_name(host, 5, "rifle"), 0u);
  EXPECT_EQ(owner_weapon_by_name(host, 6, "Rifle"), 0u);
  // With gun_names empty the named weapon passes; once "rifle" is in the set, "Rifle" no longer
  // does. Item 91, which has no name, fails too.
  EXPECT_TRUE(weapon_in_name_set(host, 90));
  host.gun_names.insert("rifle");
  EXPECT_FALSE(weapon_in_name_set(host, 90));
  EXPECT_FALSE(weapon_in_name_set(host, 91));
}

TEST(ObjectTable, MoveWithRiders) {
  HostContext host;
  host.objects[8] = new_object_record("heli", {});
  host.objects[9] = new_object_record("pilot", {});
  host.objects[9].rides = 8;
  host.objects[10] = new_object_record("other", {});
  // Moving a rider moves its vehicle instead: guid 8 is returned and both records get the
  // position, but only the vehicle's move is queued.
  EXPECT_EQ(move_object_with_riders(host, 9, {1, 2, 3}), 8u);
  EXPECT_EQ(host.objects[8].position, (Position{1, 2, 3}));
  EXPECT_EQ(host.objects[9].position, (Position{1, 2, 3}));
  EXPECT_EQ(host.objects[10].position, (Position{0, 0, 0}));
  EXPECT_EQ(texts(take_requests(host)),
            (std::vector<std::string>{"Move { guid: 8, position: [1.0, 2.0, 3.0] }"}));
  EXPECT_EQ(move_object_with_riders(host, 44, {1, 1, 1}), 44u);  // unknown: its own move only
  EXPECT_EQ(take_requests(host).size(), 1u);
}

TEST(ObjectTable, ValueTexts) {
  auto host = testing::make_host();
  lua_State* L = host->L();
  // Whole numbers such as 42 and -7 show their value, but 1.5 has a fraction and 3e9 is above the
  // signed 32-bit maximum of 2147483647, so both show only their type.
  testing::run_lua(L, "vals = {n = 9, nil, 42, 'hi', 1.5, true, {}, print, -7, 3e9}");
  lua_getglobal(L, "vals");
  const char* want[] = {"nil",   "42",       "\"hi\"", "number", "boolean",
                        "table", "function", "-7",     "number"};
  for (int i = 1; i <= 9; ++i) {
    lua_rawgeti(L, -1, i);
    EXPECT_EQ(lua_value_text(L, -1), want[i - 1]) << i;
    lua_pop(L, 1);
  }
  lua_pushlightuserdata(L, nullptr);
  EXPECT_EQ(lua_value_text(L, -1), "lightuserdata");
  // The stack holds two values here, so index 50 is past the top; it must read as nil.
  EXPECT_EQ(lua_value_text(L, 50), "nil");  // no value there
  lua_settop(L, 0);
}

}  // namespace
}  // namespace kq::game
