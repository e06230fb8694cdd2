/*
 * Drives the steps that act on a HUD request: folding several requests into one, PDA keys and
 * toggle, pause, satellite wheel, binoculars, support item, script options and layout. Where a
 * step talks to Lua, the test loads stub tables into a fixture, runs the step repeatedly with a
 * changing request, then compares the log and what the stubs recorded. The fixture's state carries
 * over from one call to the next, so the order and number of calls inside a test are part of what
 * it checks.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "kq-alpha/gamehud/draw_steps.hpp"
#include "kq-alpha/gamehud/hud_loop.hpp"
#include "kq-alpha/gamehud/hud_thread_request.hpp"
#include "kq-alpha/gamehud/pda_steps.hpp"
#include "kq-alpha/gamehud/satellite_steps.hpp"
#include "kq-alpha/gamehud/support_menu.hpp"
#include "kq-alpha/tests/gamehud/hud_fixture.hpp"

namespace kq::alpha::gamehud::testing {
namespace {

using Prompts = std::vector<std::pair<std::string, std::string>>;

TEST(HudRequestFolding, TimesAddListsJoinNewestPlainValuesWin) {
  // The requests are folded oldest first: a, then b, then c. Their times add up to 0.016 + 0.017 +
  // 0.018 = 0.051, so no time is lost when requests are merged.
  HudRequest a = plain_request(0.016), b = plain_request(0.017), c = plain_request(0.018);
  a.keyboard_table = {{1, 2}};
  c.keyboard_table = {{3, 4}, {5, 6}};
  a.key_events = {{87, 1}};
  b.key_events = {{83, 1}};
  c.key_events = {{87, 0}};
  a.host_texts = {"one"};
  c.host_texts = {"three"};
  // Only the oldest request is paused. A plain value follows the newest request, so the folded one
  // must end up not paused.
  a.paused = true;
  b.contract_name = "second";
  c.contract_name = "third";
  a.contract_objectives = Prompts{{"A.Obj.1", "icon_a"}};
  c.contract_objectives = Prompts{{"C.Obj.1", "icon_c"}};
  c.hero = 2;
  // The player's values: hits and messages are events and add up; prompts are a state, kept
  // over a request that leaves them unchanged.
  a.values.damage = {{1, 10}};
  // Set only in a and c, so the result shows that an empty list in between does not cut off the
  // earlier hits.
  c.values.damage = {{2, 20}};
  b.values.messages = {{1, 0, "go"}};
  a.values.prompts = Prompts{{"use", "Use"}};
  c.values.prompts = Prompts{{"jump", "Jump"}};
  HudRequest folded = std::move(a);
  // Both later requests are moved from and must not be used after their fold.
  fold_request(folded, std::move(b));
  // Looked at between the two folds, since b leaves the prompts unset: a's must survive here, and
  // are replaced only when c brings its own.
  EXPECT_EQ(folded.values.prompts, (Prompts{{"use", "Use"}}));
  fold_request(folded, std::move(c));
  EXPECT_DOUBLE_EQ(folded.frame_time, 0.051);
  // Order matters for keys: 87 goes down first and up last. Joined the other way round, it would
  // seem to be still held.
  EXPECT_EQ(folded.key_events, (std::vector<HudKeyEvent>{{87, 1}, {83, 1}, {87, 0}}));
  EXPECT_EQ(folded.host_texts, (std::vector<std::string>{"one", "three"}));
  EXPECT_FALSE(folded.paused);
  EXPECT_EQ(folded.contract_name, "third");
  EXPECT_EQ(folded.contract_objectives, (Prompts{{"C.Obj.1", "icon_c"}}));
  EXPECT_EQ(folded.hero, 2);
  // The keyboard table is a state, not an event, so c's table replaces a's {1, 2} instead of being
  // joined to it.
  EXPECT_EQ(folded.keyboard_table, (std::vector<std::array<std::uint8_t, 2>>{{3, 4}, {5, 6}}));
  EXPECT_EQ(folded.values.damage, (std::vector<std::pair<float, float>>{{1, 10}, {2, 20}}));
  EXPECT_EQ(folded.values.messages.size(), 1u);
  EXPECT_EQ(folded.values.prompts, (Prompts{{"jump", "Jump"}}));
}

TEST(PdaStick, HeldKeysTable) {
  struct Case {
    std::set<std::uint32_t> held;
    std::array<float, 2> stick;
  };
  // Opposite keys cancel, and two keys can push the same way: with {87, 38, 83} two push up and
  // one down, which leaves 1. No key held gives the centre, {0, 0}.
  const Case cases[] = {{{}, {0, 0}},         {{87}, {0, 1}},        {{87, 83}, {0, 0}},
                        {{87, 38, 83}, {0, 1}}, {{65, 39, 68}, {1, 0}}, {{37, 40}, {-1, -1}}};
  for (const auto& c : cases) EXPECT_EQ(pda_stick(c.held), c.stick);
}

// The input handler only writes down the stick values it receives, so a test can tell what reached
// the scripts and how often.
const std::string kPdaStubs = R"(
__inputs = {}
ZuvGuiPda = { _HandleInput = function(w, t) __inputs[#__inputs + 1] = t.LeftAnalogX .. "," .. t.LeftAnalogY end }
PdaHolder = { screen = { CustomData = { oMapFlash = 1 } } }
)";

TEST(PdaStick, ReleasingSendsOneZeroAndAClosedPdaForgetsKeys) {
  auto f = make_fixture(0, kPdaStubs);
  f->state.pda_shown = true;
  std::vector<std::string> log;
  auto request = plain_request();
  // A key event is a code and 1 for down or 0 for up; the held keys are remembered in the state
  // between calls.
  request.key_events = {{68, 1}};
  run_pda_keys(f->state, request, log);
  request.key_events = {{68, 0}};
  run_pda_keys(f->state, request, log);
  request.key_events = {};
  // The stick is already back at zero, so this third turn must neither log nor call the scripts
  // again.
  run_pda_keys(f->state, request, log);
  EXPECT_EQ(log, (std::vector<std::string>{"pda: stick 1 0 (true)", "pda: stick 0 0 (true)"}));
  EXPECT_EQ(lua_text(f->L(), "return table.concat(__inputs, ' ')"), "-1,0 -0,0");  // -x of the released stick is Lua's -0
  // The step also switches the PDA widget to map mode, on the widget it has stored in a Lua
  // global.
  EXPECT_EQ(lua_text(f->L(), "return tostring(__kq_pda_widget.CustomData.bMapMode)"), "true");
  // Held while the PDA closes: forgotten.
  request.key_events = {{87, 1}};
  // The key goes down while the PDA is open and no release is ever sent. The turn with the PDA
  // closed has to clear it, or the stick would be pushed as soon as the PDA opens again.
  run_pda_keys(f->state, request, log);
  f->state.pda_shown = false;
  request.key_events = {};
  run_pda_keys(f->state, request, log);
  f->state.pda_shown = true;
  // Drops the line logged by the earlier press, so that what remains can only come from the turn
  // after reopening.
  log.clear();
  run_pda_keys(f->state, request, log);
  EXPECT_EQ(log, std::vector<std::string>{});
}

TEST(PdaToggle, WaitsForTheTopBarAndThirtyTimedTurns) {
  auto f = make_fixture(0, "");
  auto request = plain_request();
  request.pda_wanted = true;
  std::vector<std::string> log;
  // Counts the requests to toggle by the start of their log line, which leaves other lines out of
  // the count.
  auto toggles = [&] {
    return std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("TogglePDA ("); });
  };
  for (int i = 0; i < 40; ++i) run_pda_and_pause(f->state, request, log);
  EXPECT_EQ(toggles(), 0);  // no top bar yet
  // The toggle needs a movie of this name in the state. The 40 turns before it did not count
  // either, or the 29 turns below would already be enough.
  f->state.movies[3] = named_movie("hud_topbar");
  auto still = plain_request(0);
  still.pda_wanted = true;
  for (int i = 0; i < 40; ++i) run_pda_and_pause(f->state, still, log);
  EXPECT_EQ(toggles(), 0);  // frame time 0 never counts
  for (int i = 0; i < 29; ++i) run_pda_and_pause(f->state, request, log);
  EXPECT_EQ(toggles(), 0);
  // The thirtieth turn with the top bar present and a frame time above 0 is the one that asks.
  run_pda_and_pause(f->state, request, log);
  EXPECT_EQ(toggles(), 1);
  for (int i = 0; i < 30; ++i) run_pda_and_pause(f->state, request, log);
  EXPECT_EQ(toggles(), 2);  // the scripts never open it: asked again every 30 turns
  // No script listens in this fixture, so the handler count is 0 and the PDA stays closed, which
  // is why it is asked for again.
  EXPECT_NE(std::find(log.begin(), log.end(), "TogglePDA (want true): 0 handlers"), log.end());
}

TEST(PdaToggle, OpeningOnAContractHandsItsObjectivesToThePdaScripts) {
  auto f = make_fixture(0, R"(
seen = {}
ZuvMissionFlow = { AddPdaMissionDetails = function(name, objectives)
  local parts = {}
  for _, o in ipairs(objectives) do parts[#parts + 1] = o[1] .. "/" .. o[2] end
  seen[#seen + 1] = name .. ": " .. table.concat(parts, ", ")
end })");
  f->state.movies[3] = named_movie("hud_topbar");
  auto request = plain_request();
  request.pda_wanted = true;
  request.contract_name = "first";
  request.contract_objectives = {{"Con.Obj.1", "icon_a"}, {"Con.Obj.2", "icon_b"}};
  std::vector<std::string> log;
  // Sixty turns cover two requests to open, at turns 30 and 60.
  for (int i = 0; i < 60; ++i) run_pda_and_pause(f->state, request, log);
  // Asked twice to open, handed over once: the contract did not change.
  EXPECT_EQ(lua_text(f->L(), "return table.concat(seen, '; ')"), "VzaCon001: Con.Obj.1/icon_a, Con.Obj.2/icon_b");
  request.contract_name = "second";
  // The new contract has no objectives. It must still be handed over, with an empty list, because
  // its name differs from the last one handed over.
  request.contract_objectives = {};
  for (int i = 0; i < 30; ++i) run_pda_and_pause(f->state, request, log);
  // The scripts are given the name VzaCon001 for both contracts; contract_name only serves to
  // notice the change.
  EXPECT_EQ(lua_text(f->L(), "return seen[2]"), "VzaCon001: ");
}

TEST(PdaToggle, PauseEdgesFireOnce) {
  auto f = make_fixture(0, "");
  std::vector<std::string> log;
  auto request = plain_request();
  request.paused = true;
  run_pda_and_pause(f->state, request, log);
  // The same paused request again: only a change from the previous turn fires an event, so this
  // call must add nothing to the log.
  run_pda_and_pause(f->state, request, log);
  request.paused = false;
  run_pda_and_pause(f->state, request, log);
  EXPECT_EQ(log, (std::vector<std::string>{"pause: game state Pause Enter (0 handlers)",
                                           "pause: game state Pause Exit (0 handlers)"}));
}

TEST(SatelliteWheel, WedgeInsideTable) {
  constexpr float pi = std::numbers::pi_v<float>;
  struct Case {
    float angle;
    std::optional<std::uint8_t> inside;
  };
  // The angles are radians and are brought into one turn first, so 2 pi counts as 0. The bounds
  // match the stub sectors below: 135 to 225 degrees is 1, -45 to 45 degrees is 2, and the gaps
  // give nothing. -3 pi / 4 is 225 degrees, an edge that belongs to the wedge, and 0.78 lies just
  // under pi / 4.
  const Case cases[] = {{pi, 1}, {0, 2}, {pi / 2, std::nullopt}, {-3 * pi / 4, 1}, {-pi, 1},
                        {0.78f, 2}, {2 * pi, 2}, {-pi / 2, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(wedge_inside(c.angle), c.inside) << c.angle;
}

// Stub widgets that write down the calls the test looks for and ignore the rest, such as Show and
// SetLocation. The ids 7 and 9 are the keys under which overlay and minigame are indexed, and they
// return in the log lines.
const std::string kSatelliteStubs = R"(
__calls = {}
local function note(s) __calls[#__calls + 1] = s end
Sys.StringToGuid = function(s) return s end
ZuvGuiManager = { SetSatelliteMinigameData = function(me, s) note("data " .. #s) end,
                  SetSatelliteCost = function(me, c) note("cost " .. c) end }
local function widget(name) return { name = name, Show = function() end, Hide = function() note("hide " .. name) end,
  SetLocation = function() end, SetColor = function(self, r, g, b) note(name .. " colour " .. r .. "," .. g .. "," .. b) end,
  SetRotation = function() end, SetTexture = function(self, t) note(name .. " texture " .. t) end,
  SetTranslucency = function() end, SetText = function(self, t) note("text " .. t) end, CustomData = {} } end
local minigame = widget("minigame")
minigame.CustomData = { nCenterX = 320, nCenterY = 240, oBg = widget("bg"), oButton = widget("button"),
  oFeedback = widget("feedback"), oCursor = widget("cursor"), tSectorWidgets = {}, tSectorData = { {135, 225}, {-45, 45} } }
local overlay = widget("overlay")
overlay.CustomData = { oMinigame = minigame }
local tutorial = widget("tutorial")
ZuvGuiBase = { WidgetIdIndex = { [7] = overlay, [9] = minigame } }
ZuvGui = { GetWidgetByNameAndOwner = function(name) if name == "tutorial" then return tutorial end return overlay end }
)";

TEST(SatelliteWheel, ReportAndTutorialTexts) {
  auto f = make_fixture(0, kSatelliteStubs);
  auto request = plain_request();
  // The run starts in phase 2, where the wheel is put away; the change to phase 0 further down
  // brings it up.
  request.satellite = SatelliteTargeting{.phase = 2};
  std::vector<std::string> log;
  run_satellite(f->state, request, 0.016, log);
  run_wheel(f->state, request, log);
  // Repeated with the same phase on purpose: the tutorial text must not be set a second time.
  run_satellite(f->state, request, 0.016, log);
  request.satellite->phase = 0;
  request.satellite->wheel_size = 0;
  run_satellite(f->state, request, 0.016, log);
  run_wheel(f->state, request, log);
  request.satellite->wheel_size = 1;
  // A mark of 1 is a hit: the background turns green and the feedback shows the success icon.
  request.satellite->mark = 1;
  run_wheel(f->state, request, log);
  // The wheel runs three times but logs only twice, because the marked turn leaves it posed and
  // changes nothing in this line.
  EXPECT_EQ(log, (std::vector<std::string>{"wheel: put away; overlay 7; minigame 9", "wheel: posed; overlay 7; minigame 9"}));
  const std::string calls = lua_text(f->L(), "return table.concat(__calls, '|')");
  // The stub notes the length of the sector list, so "data 2" stands for the two sectors of the
  // minigame, followed at once by the cost.
  EXPECT_NE(calls.find("data 2|cost 0"), std::string::npos) << calls;
  EXPECT_NE(calls.find("text [Tutorial.MoveCamera][n][SHELL.PCShell.Tutorial_ConfirmTarget_PC]|"), std::string::npos) << calls;
  // The first and the last place found are the same, so the text occurs once. That it occurs at
  // all is settled by the line above.
  EXPECT_EQ(calls.find("text [Tutorial.MoveCamera]"), calls.rfind("text [Tutorial.MoveCamera]"));  // shown once
  EXPECT_NE(calls.find("text [SHELL.PCShell.Tutorial_SatMinigame_PC]"), std::string::npos) << calls;
  EXPECT_NE(calls.find("bg colour 0,255,0"), std::string::npos) << calls;
  EXPECT_NE(calls.find("feedback texture icon_success"), std::string::npos) << calls;
  EXPECT_NE(calls.find("hide button"), std::string::npos) << calls;
  EXPECT_EQ(lua_text(f->L(), "return table.concat(__kq_hud_view, ',')"), "0,0,0");
  request.satellite.reset();
  run_satellite(f->state, request, 0.016, log);
  // Without a satellite request the step removes the global it had set, so scripts no longer find
  // a view that has ended.
  EXPECT_EQ(lua_text(f->L(), "return tostring(__kq_hud_view)"), "nil");
}

// Each binocular event carries the GUI event table: its kind and her guid, with its own fields.
TEST(Binoculars, OnAndOffFireEnterUpdateExit) {
  // The stub takes over event firing and returns 0, the number the log shows as handlers. It
  // writes down every field, so one that an event does not carry appears as nil.
  auto f = make_fixture(0, R"(
seen = {}
Event = { __kq_fire = function(name, t)
  seen[#seen + 1] = table.concat({name, tostring(t.EventType), type(t.uPlayerGuid),
                                  tostring(t.bSniper), tostring(t.nZoomLevel)}, " ")
  return 0
end })");
  std::vector<std::string> log;
  auto request = plain_request();
  // The heading of 12.25 lies exactly between two one-decimal values and is printed as 12.2,
  // because such ties go to the even digit.
  request.binoculars = {.state = 1, .heading = 12.25f, .pitch = -3.0f, .zoom = 4};
  run_binoculars(f->state, request, log);
  request.binoculars.state = 2;
  run_binoculars(f->state, request, log);
  run_binoculars(f->state, request, log);
  EXPECT_EQ(log, (std::vector<std::string>{"binoculars: up (0 handlers)",
                                           "binoculars: zoom 4x heading 12.2 pitch -3.0 (0 handlers): ",
                                           "binoculars: down (0 handlers)"}));
  // The player's guid is a userdata in all three events, while bSniper comes only with the enter
  // event and nZoomLevel only with the update.
  EXPECT_EQ(lua_text(f->L(), "return table.concat(seen, '; ')"),
            "BinocularsEnter BinocularsEnter userdata true nil; "
            "BinocularsUpdate BinocularsUpdate userdata nil 4; "
            "BinocularsExit BinocularsExit userdata nil nil");
}

// The bomb starts inactive, and the add and remove stubs switch bActive along with their note, so
// the table behaves like a real one between calls.
const std::string kSupportStubs = R"(
__calls = {}
local function note(s) __calls[#__calls + 1] = s end
local bomb = { bActive = false, sName = "bomb", oSupport = {} }
ZuvSupportData = { tFreebieData = { VzaCon01_SatBomb = bomb },
  AddFreebie = function(k, q) note("add " .. q) bomb.bActive = true end,
  RemoveFreebie = function(k) note("remove") bomb.bActive = false end }
ZuvPmc = { SetFreebieQty = function(n, q) note("qty " .. q) end }
Sys.StringToGuid = function(s) return s end
local menu = { Open = function() note("open") end, Close = function() note("close") end }
ZuvGuiInterface = { _GetWidgetsForPlayers = function() return { menu } end }
)";

TEST(SupportItem, MirroredOnChangesOnly) {
  auto f = make_fixture(0, kSupportStubs);
  std::vector<std::string> log;
  auto request = plain_request();
  // A name that does not match means there is no item, and the recorded calls contain neither an
  // add nor a remove for it.
  request.support_item = HudSupportItem{"Other Thing", 1, 1};
  EXPECT_TRUE(run_support(f->state, request, log));  // another name: none, the freebie removed once
  EXPECT_TRUE(run_support(f->state, request, log));
  request.support_item = HudSupportItem{"Satellite Guided Bomb", 3, 1};
  run_support(f->state, request, log);
  // Going from 3 to 2 while the bomb is active only sets the quantity; a second add would show up
  // in the calls.
  request.support_item->quantity = 2;
  run_support(f->state, request, log);
  // Nothing has changed since the last call, so this one must not reach the scripts.
  run_support(f->state, request, log);
  request.support_menu_open = 1;
  run_support(f->state, request, log);
  // The menu follows changes of the flag: one open and one close. The earlier turns with the menu
  // closed made no close call.
  request.support_menu_open = 0;
  run_support(f->state, request, log);
  EXPECT_EQ(log, std::vector<std::string>{});
  // The whole history in order. An extra call from any of the repeated turns would break this
  // comparison.
  EXPECT_EQ(lua_text(f->L(), "return table.concat(__calls, ' ')"), "add 3 qty 2 open close");
}

TEST(SupportItem, OptionsTextRunsInLua) {
  auto f = make_fixture(0, "");
  std::vector<std::string> log;
  auto request = plain_request();
  request.options = {.subtitles = false, .tutorials = true, .y_inverted = true, .rumble = false};
  run_script_options(f->state, request, log);
  EXPECT_EQ(log, std::vector<std::string>{});
  // Calls the functions from Lua, which shows that the generated text compiles and that each
  // option ends up behind the right name.
  EXPECT_EQ(lua_text(f->L(), "return tostring(Sys.RumbleEnabled()) .. ' ' .. tostring(Sys.YAxisInverted())"),
            "false true");
  // The text is compared character by character, including the spaces that start the second line.
  // rawset stores the functions directly in Sys, past any __newindex handler.
  EXPECT_EQ(options_text(true, false),
            "rawset(Sys, \"RumbleEnabled\", function() return true end)\n"
            "             rawset(Sys, \"YAxisInverted\", function() return false end)");
}

TEST(DrawSteps, KeepAspectLayoutAndProbeValues) {
  // Fitted at scale 1 and centred, so (1280 - 640) / 2 = 320 is left free on each side.
  EXPECT_EQ(fit_layout({0, 0, 1280, 480}, std::array<float, 2>{640, 480}), (std::array<std::int32_t, 4>{320, 0, 960, 480}));
  // Without a movie size the rectangle is only rounded to whole pixels, with halves going up: 0.5
  // gives 1 and 10.5 gives 11, where rounding to even would give 0 and 10.
  EXPECT_EQ(fit_layout({0.5f, 1.4f, 10.5f, 20}, std::nullopt), (std::array<std::int32_t, 4>{1, 1, 11, 20}));
  EXPECT_EQ(parse_probe_point("320,240"), (std::array<float, 2>{320, 240}));
  // A point needs two numbers with a comma between them; a missing or unreadable second part gives
  // no point instead of a default of 0.
  EXPECT_EQ(parse_probe_point("320"), std::nullopt);
  EXPECT_EQ(parse_probe_point("320,x"), std::nullopt);
}

}  // namespace
}  // namespace kq::alpha::gamehud::testing
