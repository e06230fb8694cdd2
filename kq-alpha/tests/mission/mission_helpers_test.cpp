/*
 * Checks small helpers of the mission code on literal input, then the text dump of a whole
 * session. The helper cases also fix which input is refused. The dump test needs a running session
 * and a fake world, because its lines join the scripts' objectives, the host's object records and
 * the people of the world by guid.
 */
#include "kq-alpha/mission/mission_helpers.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/gamehud/frontend_records.hpp"
#include "kq-alpha/mission/shots_and_tables.hpp"

namespace kq::alpha::mission {
namespace {

TEST(OverShoulderShot, SideFromTheNameAndTheFallbackDirection) {
  struct Case {
    std::string shot;
    Position target;
    Position camera;
  };
  // The target straight above gives the direction (0, 1) on the ground and p = (-1, 0, 0).
  const std::vector<Case> cases = {
      {"OverRight", {0, 10, 0}, {-0.45f, 1.65f, -1.1f}},
      {"Right", {0, 10, 0}, {-0.45f, 1.65f, -1.1f}},
      {"ight", {0, 10, 0}, {0.45f, 1.65f, -1.1f}},
      {"OverLeft", {0, 10, 0}, {0.45f, 1.65f, -1.1f}},
      {"OverLeft", {10, 0, 0}, {-1.1f, 1.65f, -0.45f}},
  };
  // For the target at (10, 0, 0) the direction is (1, 0) and p is (0, 0, 1). The camera goes 1.1
  // back along the direction, 1.65 up and, on the left side, 0.45 against p: (-1.1, 1.65, -0.45).
  // The right side takes 0.45 along p instead; "ight" lands on the left, as it lacks the whole
  // word Right.
  for (const Case& c : cases) {
    const auto [camera, look] = over_shoulder_shot(c.shot, {0, 0, 0}, c.target);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(camera[i], c.camera[i], 1e-6) << c.shot << " " << i;
    EXPECT_EQ(look, (Position{c.target[0], c.target[1] + 1.5f, c.target[2]}));
  }
}

TEST(KeyEventCode, FreshPressesAndReleasesOnly) {
  auto key = [](std::string_view name) { return *input::key_code_from_name(name); };
  // The third field marks a repeat of a held key, which answers nothing. A fresh press and the
  // release share one code and differ in the bool.
  EXPECT_EQ(key_event_code({key("KeyA"), true, true}), std::nullopt);
  EXPECT_EQ(key_event_code({key("KeyA"), true, false}), (std::pair<std::uint32_t, bool>{65, true}));
  EXPECT_EQ(key_event_code({key("KeyA"), false, false}),
            (std::pair<std::uint32_t, bool>{65, false}));
  EXPECT_EQ(key_event_code({key("Digit7"), true, false}),
            (std::pair<std::uint32_t, bool>{55, true}));
  EXPECT_EQ(key_event_code({key("Enter"), true, false}),
            (std::pair<std::uint32_t, bool>{13, true}));
  EXPECT_EQ(key_event_code({key("BracketRight"), true, false}),
            (std::pair<std::uint32_t, bool>{221, true}));
  EXPECT_EQ(key_event_code({key("F1"), true, false}), std::nullopt);
}

TEST(ParseHashIdText, TheDigitsBetweenTheMarks) {
  EXPECT_EQ(parse_hash_id_text("Crate [0x1f]"), 31u);
  EXPECT_EQ(parse_hash_id_text("x [0xDEADBEEF] y"), 0xdeadbeefu);
  // The text needs both brackets, at least one hex digit, no sign, and a value that fits 32 bits:
  // nine digits are refused, not cut short.
  EXPECT_EQ(parse_hash_id_text("[0x]"), std::nullopt);
  EXPECT_EQ(parse_hash_id_text("[0x1f"), std::nullopt);
  EXPECT_EQ(parse_hash_id_text("[0x+1]"), std::nullopt);
  EXPECT_EQ(parse_hash_id_text("[0x123456789]"), std::nullopt);
  EXPECT_EQ(parse_hash_id_text("0x1f]"), std::nullopt);
}

TEST(FrontEndRecords, DefaultSettingsInTheirDebugForm) {
  // Emptied so that the expected text can spell the key table as 24 equal rows; the default keys
  // are compared separately at the end.
  Settings s = default_settings_record();
  s.keys = {};
  s.saves = {SaveEntry{1, "t", 3, 10.5, 2, "1h", "c", true, 50}};
  s.modes = {Mode{800, 600, 60}};
  EXPECT_EQ(
      kq::debug(s),
      "Settings { profile: \"\", subtitles: true, tutorials: true, autosave: true, invert_mouse: "
      "false, "
      "mouse: 50.0, invert_pad: false, pad: 50.0, rumble: true, vsync: true, brightness: 50.0, "
      "view_distance: "
      "100.0, sfx: 100.0, music: 100.0, dialog: 100.0, wide: true, video: Video { width: 1600, "
      "height: 900, "
      "fullscreen: None }, modes: [Mode { width: 800, height: 600, hz: 60 }], saves: [SaveEntry { "
      "number: 1, "
      "timestamp: \"t\", character: 3, money: 10.5, fuel: 2.0, played: \"1h\", last_contract: "
      "\"c\", auto: "
      "true, percent: 50.0 }], keys: KeyTable([" +
          [] {
            std::string rows;
            for (int i = 0; i < 24; ++i) rows += std::string(i ? ", " : "") + "[255, 0, 255, 0]";
            return rows;
          }() +
          "]), detail: 2.0, advanced: [0.0, 3.0, 1.0, 1.0, 2.0, 2.0, 1.0, 1.0] }");
  EXPECT_EQ(default_settings_record().keys,
            input::keymap_table_from_bindings(input::default_key_bindings()));
}

}  // namespace
}  // namespace kq::alpha::mission

#include "kq-alpha/tests/mission/fake_mission_world.hpp"
#include "kq-alpha/tests/mission/mission_fixture.hpp"

namespace kq::alpha::mission {
namespace {

TEST(DumpMissionPeople, MarkersStorySpawnsAndProps) {
  auto s = testing::running_session();
  testing::FakeMissionWorld world;
  world.her.present = true;
  auto& c = *testing::host_of(s).context;
  testing::add_object(s, 0x40, "Crate", {3, 0, 4});
  testing::add_object(s, 0x41, "Guard", {100, 0, 0});
  // The lines come out in byte order of these keys, capitals first, not in the order added here.
  // The prefix HUD_objective_ is dropped for the crate, whose object exists, and kept for the
  // missing 0x99.
  c.hud.pda_objectives["HUD_objective_gone"] = {0x99, "t"};
  c.hud.pda_objectives["HUD_objective_crate"] = {0x40, "t"};
  c.hud.pda_objectives["guard"] = {0x41, "t"};
  world.people_list = {
      PersonRecord{.guid = 0x41,
                   .position = {100, 0, 0},
                   .template_name = "soldier",
                   .behaviour = "at a post"},
      PersonRecord{.position = {101, 0, 0}, .template_name = "villager", .alive = false}};
  // An empty set, unlike no set, says that no layer is in, so Boss of the layer town prints as
  // out.
  world.loaded_layers.emplace();
  // Just Boss is printed: 449 m is near enough, 450 m is not, and a name with a space is left out
  // even at 1 m.
  world.spawns = {StorySpawn{0x50, "Boss", "boss", Position{0, 0, 449}, "town"},
                  StorySpawn{0x51, "Far", "boss", Position{0, 0, 450}, std::nullopt},
                  StorySpawn{0x52, "Two Words", "boss", Position{0, 0, 1}, std::nullopt}};
  EXPECT_EQ(dump_mission_people(s, world),
            (std::vector<std::string>{
                "state layers loaded: ",
                "marker crate on Crate (0x40) at [3.0, 0.0, 4.0], 5 m away, alive: nothing of the "
                "island's there",
                "marker HUD_objective_gone on 0x99: no such object",
                "marker guard on Guard (0x41) at [100.0, 0.0, 0.0], 100 m away, alive: soldier "
                "alive at [100.0, 0.0, "
                "0.0] (soldier, landed, at a post); near it: villager 1.0 m off (dead)",
                "story spawn Boss (00000050) at [0.0, 0.0, 449.0], 449 m away: not standing (its "
                "layer is out)",
                "props: 0 shown; their models: 0 loaded, 0 loading, 0 waiting within reach (0 in "
                "all), 0 failed"}));
}

}  // namespace
}  // namespace kq::alpha::mission
