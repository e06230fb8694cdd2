// The prompts' texts and display names, and the vehicle she is offered to get into.
#include "kq-alpha/game/interaction_prompts.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/props/usable_kind.hpp"
#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::game {
namespace {

// Filling replaces every %s with the name and copies the rest as it stands. There is no printf
// escaping: in "%%s%" the first and last percent signs stay and the middle pair becomes "a". Since
// the output is not scanned again, a name that contains %s cannot be expanded.
TEST(PromptTexts, TemplatesFilledLiterallyInOnePass) {
  struct Case {
    const char* pattern;
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"Equip %s", "M4", "Equip M4"},
      {"%s and %s", "x", "x and x"},
      {"Use %s", "", "Use "},
      {"no marker", "x", "no marker"},
      {"Equip %s", "%s%d", "Equip %s%d"},  // the name is never read as a template
      {"%%s%", "a", "%a%"},
  };
  for (const Case& k : cases) EXPECT_EQ(fill_prompt_template(k.pattern, k.name), k.text) << k.pattern;

  assets::StringTable strings;
  strings.texts[kEquipText] = "Nimm %s";
  EXPECT_EQ(localized_prompt(&strings, kEquipText, "Equip %s"), "Nimm %s");
  // The table exists but has no text under this key, and that gives the same fallback as having no
  // table.
  EXPECT_EQ(localized_prompt(&strings, kUseText, "Use %s"), "Use %s");
  EXPECT_EQ(localized_prompt(nullptr, kEquipText, "Equip %s"), "Equip %s");
}

TEST(PromptTexts, DisplayNameFromTheScriptsElseTheRecordedNameElseTheId) {
  engine::WorldTables tables;
  tables.name_by_id[0x10] = "crate_ammo";
  tables.localized_name_keys[0x10] = 0x500;
  // 0x20 has a string key but no recorded name, so it can supply a name only while the scripts'
  // table is there. Without the table the result is the first id in hexadecimal, not the second.
  tables.localized_name_keys[0x20] = 0x600;
  assets::StringTable strings;
  strings.texts[0x500] = "Ammo Crate";
  strings.texts[0x600] = "Rifle";
  struct Case {
    ScriptStrings strings;
    std::uint32_t id;
    std::optional<std::uint32_t> second;
    const char* name;
  };
  const Case cases[] = {
      {&strings, 0x10, std::nullopt, "Ammo Crate"},
      {nullptr, 0x10, std::nullopt, "crate_ammo"},
      {&strings, 0x1a2b, 0x20, "Rifle"},  // the weapon's text for a pickup without one
      {nullptr, 0x1a2b, 0x20, "0x1a2b"},
      {&strings, 0x1a2b, std::nullopt, "0x1a2b"},
  };
  for (const Case& k : cases) EXPECT_EQ(object_display_name(tables, k.strings, k.id, k.second), k.name) << k.name;
}

// Adds drivable cars to the traffic island and asks which one she is offered. The two sets hold
// different keys: hidden has model keys, so one entry covers every car of that model, while
// blocked has the guids of single vehicles.
struct GetIn : ::testing::Test, traffic::testing::TrafficIsland {
  std::unordered_set<std::uint32_t> hidden, blocked;
  traffic::VehicleInPlay& car(engine::Vec3 at, std::uint32_t model = 0x77) {
    traffic::VehicleInPlay& v = add_vehicle(static_cast<std::uint32_t>(vehicles.size() + 1), at);
    auto rig = std::make_shared<engine::DrivableRig>();
    rig->model_key = model;
    v.rig = rig;
    v.guid = v.spawn->guid;
    // The box reaches 1 m to either side, so a car at x = 5 begins at x = 4. Distances are taken
    // to this box, not to the car's centre.
    v.model_box = {{-1, 0, -2}, {1, 1.5f, 2}};
    return v;
  }
  std::optional<std::uint32_t> offered(engine::Vec3 hero) {
    // The result is an index into vehicles, not an id or a guid, so the first car added is 0.
    return nearest_vehicle_with_driver_seat(vehicles, hidden, blocked, physics, hero, kGetInReach);
  }
};

TEST_F(GetIn, TheNearestVehicleSheCouldDriveTheEarlierOnATie) {
  car({-5, 0, 0});
  car({5, 0, 0});
  EXPECT_EQ(offered({0, 0.5f, 0}), 0u);  // 4 m from either box
  // 1.5 m from the second car's box and 5.5 m from the first, so the nearer one wins although it
  // was added later.
  EXPECT_EQ(offered({2.5f, 0.5f, 0}), 1u);
  EXPECT_EQ(offered({0, 0.5f, 30}), std::nullopt);
  EXPECT_EQ(offered({0.5f, 0.5f, 0}), 1u);
  vehicles[1].wrecked = true;
  // A wreck is passed over, and the car that remains is too far: 4 m was within reach above, 4.5 m
  // is not.
  EXPECT_EQ(offered({0.5f, 0.5f, 0}), std::nullopt);  // 4.5 m from the other
  // One step closer to the first car brings it to 3.5 m, so the empty result before came from the
  // distance. That makes the next check, with the same position and the car blocked, speak for the
  // block alone.
  EXPECT_EQ(offered({-0.5f, 0.5f, 0}), 0u);
  blocked.insert(*vehicles[0].guid);
  EXPECT_EQ(offered({-0.5f, 0.5f, 0}), std::nullopt);
}

TEST_F(GetIn, DistanceToTheEntryPointWhenItHasOneElseToTheBox) {
  traffic::VehicleInPlay& v = car({0, 0, 0});
  const auto inside = vehicle_entry_distance(v, 0, physics, {0, 0.5f, 0}, kGetInReach);
  ASSERT_TRUE(inside);
  // She stands inside the box, where the distance is 0 and not negative. The second half of the
  // returned pair is the distance.
  EXPECT_EQ(inside->second, 0.0f);
  // With an entry point the box no longer counts: she is still inside it, but the distance is now
  // the 3 m along z to that point.
  v.seat_point = engine::Vec3(0, 0.5f, 3);
  const auto to_seat = vehicle_entry_distance(v, 0, physics, {0, 0.5f, 0}, kGetInReach);
  ASSERT_TRUE(to_seat);
  EXPECT_NEAR(to_seat->second, 3.0f, 0.01f);
  // A vehicle without a physics body has no distance at all, even though its entry point is still
  // set.
  v.body.reset();
  EXPECT_FALSE(vehicle_entry_distance(v, 0, physics, {0, 0.5f, 0}, kGetInReach));
}

TEST_F(GetIn, AHiddenModelWithADriversSeatIsNotOffered) {
  traffic::VehicleInPlay& v = car({0, 0, 0});
  // The driver is found in any crew entry by a part of its name, whatever the case: it is second
  // here, and "Front_DRIVER" matches.
  v.crew = {{"gunner", "a"}, {"Front_DRIVER", "b"}};
  EXPECT_TRUE(vehicle_offers_seat(hidden, v));
  hidden.insert(0x77);
  EXPECT_FALSE(vehicle_offers_seat(hidden, v));
  EXPECT_EQ(offered({0, 0.5f, 0}), std::nullopt);
  v.crew = {{"gunner", "a"}};
  // The model is still hidden, yet the seat is offered again: hiding rules a vehicle out when its
  // crew names a driver, and this crew has just a gunner.
  EXPECT_TRUE(vehicle_offers_seat(hidden, v));
}

}  // namespace
}  // namespace kq::alpha::game

namespace kq::alpha::game {
namespace {

TEST(VehicleDisplayName, ScriptTextElseTemplateNameElseItsOwnLoggedOnce) {
  engine::WorldTables tables;
  // The template object "Jeep Template" (id 5) uses model 0x77 and has string id 0x900.
  tables.name_by_id[5] = "Jeep Template";
  // The name is reached through the model: 0x77 leads to this entry, its lower-cased name to the
  // object with id 5, and that id to the string 0x900. If one link is missing, the vehicle falls
  // back to a plainer name.
  tables.entry_by_name["jeep template"] = engine::NameEntry{.model_present = 1, .model_key = 0x77};
  tables.localized_name_keys[5] = 0x900;
  traffic::VehicleInPlay jeep;
  jeep.name = "jeep_unique_name_for_this_test";
  auto rig = std::make_shared<engine::DrivableRig>();
  rig->model_key = 0x77;
  jeep.rig = rig;
  assets::StringTable strings;
  strings.texts[0x900] = "Jeep";

  kq::ScopedLogCapture log;
  EXPECT_EQ(vehicle_display_name(tables, nullptr, jeep), "Jeep Template");
  EXPECT_TRUE(log.lines().empty());  // no line without the scripts' table
  EXPECT_EQ(vehicle_display_name(tables, &strings, jeep), "Jeep");
  // The same vehicle asked for twice, as happens from frame to frame while she stands beside it;
  // the log below still holds one line.
  EXPECT_EQ(vehicle_display_name(tables, &strings, jeep), "Jeep");
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "vehicle: jeep_unique_name_for_this_test (model 00000077) is shown as Some(\"Jeep\") "
                             "(string Some(00000900)), its template Some(\"Jeep Template\"), to get in"});
  // The jeep shares this rig, so the change reaches it without assigning the rig again.
  rig->model_key = 0x78;  // nothing links to it
  EXPECT_EQ(vehicle_display_name(tables, nullptr, jeep), "jeep_unique_name_for_this_test");
}

TEST(TakenPickupProp, OnlyAPlacedPickupLosesItsProp) {
  engine::PhysicsWorld physics = engine::new_physics_world();
  props::PropsState props;
  for (std::uint32_t id : {5u, 6u, 7u}) props.placed[id] = {};
  // Both tests have to pass before anything is removed: the id must be registered, and its kind
  // must be a pickup. Id 6 fails the first and id 7 the second, and each keeps its prop.
  std::map<std::uint32_t, destruct::PlacedEntry> registry{
      {5, {0x50, static_cast<std::uint8_t>(UsableKind::Pickup)}},
      {7, {0x70, static_cast<std::uint8_t>(UsableKind::Crate)}}};
  drop_taken_pickup_prop(registry, 6, props, physics);  // not registered
  drop_taken_pickup_prop(registry, 7, props, physics);  // a crate, not a pickup
  EXPECT_TRUE(props.placed.contains(6));
  EXPECT_TRUE(props.placed.contains(7));
  EXPECT_TRUE(registry.contains(7));
  // The registry entry and the placed prop go together; if one stayed behind, the two records
  // would disagree about what still stands on the island.
  drop_taken_pickup_prop(registry, 5, props, physics);
  EXPECT_FALSE(registry.contains(5));
  EXPECT_FALSE(props.placed.contains(5));
}

}  // namespace
}  // namespace kq::alpha::game
