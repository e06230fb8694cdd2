/*
 * Checks what the HUD is given from a running mission, from the session and its Lua state through
 * to the drawing request. Most tests build a session with running_session, plant values in the
 * session, the host's context or script globals, then call mission_hud_snapshot or one of the
 * narrower readers and compare the result. The last test starts from a hand-filled snapshot
 * instead and checks how copy_mission_snapshot merges it into a request that already holds data.
 * The Lua state is shared between test and reader, so values set by run_snippet must be in place
 * before the read.
 */
#include "kq-alpha/mission/hud_snapshot.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/mission/session_start.hpp"
#include "kq-alpha/tests/mission/mission_fixture.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::mission {
namespace {

TEST(HudSnapshot, CaptionAndBannerTimes) {
  struct Case {
    float caption_age;
    float contract_clock;
    bool caption;
    bool banner;
  };
  // Both limits are exclusive: a caption shows at age 5.9 and is gone at exactly 6.0, and the
  // contract banner shows at 9.9 and is gone at exactly 10.0.
  for (const Case& c : std::vector<Case>{{5.9f, 9.9f, true, true}, {6.0f, 10.0f, false, false}}) {
    auto s = testing::running_session();
    s.caption = Caption{3, "job_cpl", "second", "shown"};
    s.caption_age = c.caption_age;
    s.contract_done = true;
    s.contract_done_clock = c.contract_clock;
    const auto snap = mission_hud_snapshot(s);
    EXPECT_EQ(snap.caption.has_value(), c.caption) << c.caption_age;
    // The second case yields no caption, and dereferencing an empty optional is undefined, so the
    // fields are compared only when one exists.
    if (snap.caption) {
      EXPECT_EQ(*snap.caption, (SnapshotCaption{true, "shown", 3, "job_cpl", "second"}));
    }
    EXPECT_EQ(snap.contract_banner, c.banner);
    EXPECT_FALSE(snap.fanfare);
  }
  // The ending is matched by case: job_cpl above sets the flag, job_CPL does not.
  auto s = testing::running_session();
  s.caption = Caption{3, "job_CPL", "", ""};
  EXPECT_FALSE(mission_hud_snapshot(s).caption->ends_cpl);
}

TEST(HudSnapshot, ObjectivesMarkersAndGlobals) {
  auto s = testing::running_session();
  auto& c = *testing::host_of(s).context;
  testing::add_object(s, 0x40, "Crate", {1, 2, 3});
  // Keys a to d give Find it, Find it, Leave, Find it. Only neighbouring repeats collapse, so the
  // result is Find it, Leave, Find it, and the last one survives because Leave stands between. The
  // key ending in _PreMission is left out while other objectives exist.
  c.hud.pda_objectives["a"] = {std::nullopt, "Find it"};
  c.hud.pda_objectives["b"] = {std::nullopt, "Find it"};
  c.hud.pda_objectives["c"] = {std::nullopt, "Leave"};
  c.hud.pda_objectives["d"] = {std::nullopt, "Find it"};
  c.hud.pda_objectives["e_PreMission"] = {std::nullopt, "Before"};
  // Of the three blips only the first yields a marker: the second has no guid and the third names
  // an object the session doesn't know.
  c.hud.blips[1] = game::MarkerBlip{.guid = 0x40, .label = "x", .height_offset = 2};
  c.hud.blips[2] = game::MarkerBlip{.guid = std::nullopt, .label = "no guid"};
  c.hud.blips[3] = game::MarkerBlip{.guid = 0x41, .label = "unknown"};
  // A disc's own position wins over its object's, and the height offset is added to the second
  // coordinate: {9, 9, 9} with offset 1 becomes {9, 10, 9}.
  c.hud.discs[1] =
      game::MarkerDisc{.guid = 0x40, .position = Position{9, 9, 9}, .height_offset = 1};
  c.hud.discs[2] = game::MarkerDisc{.guid = 0x40, .position = std::nullopt};
  c.hud.discs[3] = game::MarkerDisc{.guid = 0x41, .position = std::nullopt};
  // Blips follow the live position, so {5, 5, 5} with offset 2 gives {5, 7, 5}. The disc without a
  // position of its own still lands on {1, 2, 3}, where the object was added.
  s.live_positions[0x40] = {5, 5, 5};
  auto snap = mission_hud_snapshot(s);
  EXPECT_EQ(snap.objectives, (std::vector<std::string>{"Find it", "Leave", "Find it"}));
  ASSERT_EQ(snap.blip_markers.size(), 1u);
  EXPECT_EQ(snap.blip_markers[0].position, (Position{5, 7, 5}));
  ASSERT_EQ(snap.disc_markers.size(), 2u);
  EXPECT_EQ(snap.disc_markers[0].position, (Position{9, 10, 9}));
  EXPECT_EQ(snap.disc_markers[1].position, (Position{1, 2, 3}));
  EXPECT_EQ(snap.trespass, TrespassState{});  // the glue never ran: no global, no error
  EXPECT_FALSE(snap.key_hints.empty());
  // Only pre-mission objectives: the PDA missions' first texts instead.
  c.hud.pda_objectives = {{"x_PreMission", {std::nullopt, "Before"}}};
  c.hud.pda_missions = {{"Mission one", "m1"}, {"Mission two", "m2"}};
  EXPECT_EQ(mission_hud_snapshot(s).objectives,
            (std::vector<std::string>{"Mission one", "Mission two"}));
  // The PDA's objectives go with the contract the scripts play; none named without one.
  EXPECT_EQ(mission_hud_snapshot(s).contract_name, "");
  // The name comes from these two script globals, and the trailing Mission is dropped, so
  // HarbourMission reads as Harbour.
  ASSERT_TRUE(game::run_snippet(testing::host_of(s), R"(
ZuvPlayState = { GetCurrentMission = function() return { GetName = function() return "HarbourMission" end } end }
SasMissionData = { GetMissionIndexFromId = function() return 3 end })",
                                "stand-in"));
  EXPECT_EQ(mission_hud_snapshot(s).contract_name, "Harbour");
  EXPECT_EQ(mission_hud_snapshot(s).pda_missions, c.hud.pda_missions);
}

// The objectives and the tutorial line taken alone, as the runs' checks read them each tick,
// are the snapshot's own, with the scripts stopped and running.
TEST(HudSnapshot, ObjectivesAndTutorialAloneAreTheSnapshots) {
  // A default session has no scripts running, so its tutorial line gives nothing even though the
  // text is set.
  MissionSession stopped;
  stopped.tutorial_line = "Swim [ACTION_JUMP]";
  auto running = testing::running_session();
  auto& c = *testing::host_of(running).context;
  c.hud.pda_objectives["a"] = {std::nullopt, "Find it"};
  c.hud.pda_objectives["b_PreMission"] = {std::nullopt, "Before"};
  running.tutorial_line = "Swim [ACTION_JUMP]";
  for (MissionSession* s : {&stopped, &running}) {
    const auto snap = mission_hud_snapshot(*s);
    EXPECT_EQ(mission_hud_objectives(*s), snap.objectives);
    EXPECT_EQ(mission_hud_tutorial(*s), snap.tutorial);
  }
  // The loop above would also pass if both sides were empty, so these lines fix the actual values.
  EXPECT_EQ(mission_hud_objectives(running), std::vector<std::string>{"Find it"});
  EXPECT_TRUE(mission_hud_tutorial(running).has_value());
  EXPECT_FALSE(mission_hud_tutorial(stopped).has_value());
}

TEST(HudSnapshot, ViewsOfTheScripts) {
  auto s = testing::running_session();
  auto& host = testing::host_of(s);
  // Numbers are fitted to 32 unsigned bits: 5e9 is clamped to 4294967295 rather than wrapped to
  // 705032704, 3.7 is cut to 3, and a negative number or text gives none.
  ASSERT_TRUE(game::run_snippet(host, "a = -1 b = 5e9 c = 3.7 d = 'text' e = Sys.StringToGuid('0x3100')",
                                "globals"));
  EXPECT_EQ(read_script_global(s, "a"), std::nullopt);
  EXPECT_EQ(read_script_global(s, "b"), 4294967295u);
  EXPECT_EQ(read_script_global(s, "c"), 3u);
  EXPECT_EQ(read_script_global(s, "d"), std::nullopt);
  EXPECT_EQ(read_script_global(s, "e"), 0x3100u);  // a guid, as the harness names its target
  EXPECT_EQ(read_script_global(s, "missing"), std::nullopt);
  alpha::testing::TempDir dir;
  s.log = std::make_unique<std::ofstream>(dir.path() / "m.log");
  kq::ScopedLogCapture log;
  // The callback receives its stored data first and the chosen option last, so answering box 7
  // with option 2 joins x and 2 into x2. The dialog flag is what makes the box count as pending.
  ASSERT_TRUE(game::run_snippet(
      host, R"(__kq_hud_callbacks = { [7] = { fCallback = function(a, b) picked = a .. b end,
                                           tCallbackData = { "x" }, dialog = true } })",
      "callbacks"));
  EXPECT_TRUE(scripts_dialog_pending(s));
  answer_hud_choice(s, 7, 2);
  answer_hud_choice(s, 8, 1);  // no entry: still picked, still a success
  EXPECT_FALSE(scripts_dialog_pending(s));
  // Closing the stream flushes it; otherwise the lines could still sit in its buffer when the file
  // is read below.
  s.log.reset();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"mission: dialog box 7: option 2 picked",
                                                   "mission: dialog box 8: option 1 picked"}));
  std::ifstream in(dir.path() / "m.log");
  std::string a, b;
  std::getline(in, a);
  std::getline(in, b);
  EXPECT_EQ(a, "hud choice 7: option 2");
  EXPECT_EQ(b, "hud choice 8: option 1");
  lua_getglobal(host.L(), "picked");
  EXPECT_EQ(std::string(lua_tostring(host.L(), -1)), "x2");
  lua_pop(host.L(), 1);
}

// The scripts' tables may raise on every read: the snapshot gives none for what fails and
// keeps what reads cleanly, where the process used to end on an unprotected error.
TEST(HudSnapshot, ScriptTablesWhoseReadsRaiseGiveNone) {
  struct Case {
    const char* setup;
    std::size_t regions;
    std::size_t calls;
    TrespassState trespass;
  };
  // The local bad is visible only within its own chunk, so this text is joined to each setup and
  // run as one snippet.
  const char* raising =
      "local bad = setmetatable({}, { __index = function() error('no', 0) end }) ";
  const std::vector<Case> cases = {
      {"__kq_radar_regions = { a = { nRed = 1 }, b = bad }"
       " __kq_hud_calls = { { seq = 1, group = 'G', method = 'M' }, bad }"
       " __kq_trespass = bad",
       1,
       1,
       {}},
      {"__kq_radar_regions = bad __kq_hud_calls = bad"
       " __kq_trespass = { bTrespassing = true, sFaction = 'Gur' }",
       0,
       0,
       {true, "Gur"}},
      {"setmetatable(_G, { __index = function() error('no global', 0) end })", 0, 0, {}},
      // A field that reads is kept beside one that raises.
      {"__kq_trespass = setmetatable({ bTrespassing = true }, getmetatable(bad))",
       0,
       0,
       {true, std::nullopt}},
  };
  for (const Case& c : cases) {
    auto s = testing::running_session();
    auto& host = testing::host_of(s);
    ASSERT_TRUE(game::run_snippet(host, std::string(raising) + c.setup, "raising")) << c.setup;
    // A read that raises must not leave values behind on the Lua stack, so its height has to match
    // before and after the snapshot.
    const int top = lua_gettop(host.L());
    const auto snap = mission_hud_snapshot(s);
    EXPECT_EQ(lua_gettop(host.L()), top) << c.setup;
    EXPECT_EQ(snap.radar_regions.size(), c.regions) << c.setup;
    EXPECT_EQ(snap.hud_calls.size(), c.calls) << c.setup;
    EXPECT_EQ(snap.trespass, c.trespass) << c.setup;
  }
}

TEST(HudSnapshot, VisibleObjectiveTexts) {
  auto s = testing::running_session();
  auto& c = *testing::host_of(s).context;
  testing::add_object(s, 0x40, "Crate", {1, 2, 3});
  testing::add_object(s, 0x41, "Truck");
  // The prefix is stripped repeatedly but only from the start: the doubled one leaves steal, while
  // the label beginning with x stays whole.
  c.hud.blips[1] = game::MarkerBlip{.guid = 0x40, .label = "HUD_objective_HUD_objective_steal"};
  c.hud.blips[2] =
      game::MarkerBlip{.guid = 0x41, .label = "xHUD_objective_steal", .name_12 = "Job3"};
  // This entry shares guid 0x40 with the first blip, and its 17 becomes that text's integer
  // reference. Guid 0x41 has only a radar objective, and there the reference is the blip's name_12
  // text, Job3.
  c.hud.pda_objectives["k"] = {0x40, "t", 0, 17};
  c.hud.radar_objectives["r"] = game::RadarObjective{.guid = 0x41};
  const auto got = visible_objective_texts(s);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].label, "steal");
  EXPECT_EQ(got[0].reference, ObjectiveReference{std::int64_t{17}});
  EXPECT_EQ(got[1].label, "xHUD_objective_steal");
  EXPECT_EQ(got[1].reference, ObjectiveReference{std::string("Job3")});
}

TEST(HudSnapshot, TheFrameCopiesItIntoTheHudRequest) {
  MissionHudSnapshot snap;
  snap.cash_fuel = std::pair{1250.0f, 30.0f};
  snap.trespass = {true, "Gur"};
  snap.disguise = std::pair{true, 0.5f};
  snap.vehicle_disguise = true;
  snap.radar_regions = {{"zone_a", 1.0, std::nullopt, 0.5, 1.0, true}};
  // A call's number is cut to a whole one, 4.7 to 4. It is always passed on as call, but as
  // sequence only when the last flag is true.
  snap.hud_calls = {{3, "Pda", "Open", game::gui::HudValue{}, true},
                    {4.7, "Hud", "Flash", game::gui::HudValue{}, false}};
  snap.pda_missions = {{"obj_find", "icon_a"}, {"obj_leave", "icon_b"}};
  snap.contract_name = "Harbour";
  gamehud::HudRequest request;
  // The request starts with one call and one region to show the difference: calls are appended
  // after the existing one, whereas regions are replaced, leaving just zone_a.
  request.hud_calls.push_back({"Own", "Call", {}, std::nullopt, std::nullopt});
  request.values.regions.push_back({});
  copy_mission_snapshot(snap, request);
  EXPECT_EQ(request.values.cash, 1250.0);
  EXPECT_TRUE(request.values.trespassing);
  EXPECT_EQ(request.values.faction, "Gur");
  EXPECT_EQ(request.values.disguise_state, 1);
  EXPECT_EQ(request.values.disguise, 0.5f);
  EXPECT_TRUE(request.values.vehicle_disguise);
  EXPECT_EQ(request.values.regions,
            (std::vector<gamehud::RadarLineRegion>{{1.0, std::nullopt, 0.5, 1.0, "zone_a", true}}));
  EXPECT_EQ(request.contract_name, "Harbour");
  EXPECT_EQ(request.contract_objectives, snap.pda_missions);
  // The frame's own calls stay first; a call without a mission callback has no handle.
  ASSERT_EQ(request.hud_calls.size(), 3u);
  EXPECT_EQ(request.hud_calls[1].sequence, 3u);
  EXPECT_EQ(request.hud_calls[1].call, 3u);
  EXPECT_EQ(request.hud_calls[2].sequence, std::nullopt);
  EXPECT_EQ(request.hud_calls[2].call, 4u);

  // Without scripts' cash or a known disguise the request keeps its own.
  gamehud::HudRequest plain;
  // A nonzero amount is used so that overwriting it with a default zero would be noticed.
  plain.values.cash = 9.0;
  copy_mission_snapshot(MissionHudSnapshot{}, plain);
  EXPECT_EQ(plain.values.cash, 9.0);
  EXPECT_EQ(plain.values.disguise_state, 2);
}

}  // namespace
}  // namespace kq::alpha::mission
