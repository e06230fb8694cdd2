/*
 * Drives single HUD turns with `hud_loop` on a fixture's Lua state, without a thread. The stub
 * scripts keep the arguments and callbacks they receive in globals, so a test can run a turn, call
 * a kept callback as a player's answer would, and read the result from the next turn's frame.
 * Frame time, hero changes, GUI and HUD calls, dialog answers and message ids are checked through
 * the reply, its log and those globals. Anything that has to last between turns lives in the
 * fixture's state, so related turns must use the same fixture.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "kq-alpha/gamehud/hud_loop.hpp"
#include "kq-alpha/tests/gamehud/hud_fixture.hpp"
#include "kq-game/gui/gui_runtime.hpp"

namespace kq::alpha::gamehud::testing {
namespace {

// `__runs` counts the GUI's updates, and the dialog stubs keep their callbacks instead of showing
// anything. The numeric box takes its accept callback after the player and ten other arguments,
// and its cancel callback two places later, so a shift in the caller's argument list would leave
// the wrong value in `__accept` or `__cancel`.
const std::string kStubs = R"(
__runs = 0
ZuvGuiBase = { Run = function() __runs = __runs + 1 end, Joystick = { A = "pad_a" } }
Player.GetLocalPlayer = function() return "me" end
ZuvGuiDialogBox = { DisplayDialogBox = function(me, title, options, default, answer) __answer = answer return {} end }
ZuvGuiNumericBox = { DisplayNumericBox = function(me, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, accept, _, cancel)
  __accept = accept __cancel = cancel return {} end }
ZuvGuiInterface = { _GetWidgetsForPlayers = function() return {} end, HudInterface = {
  Tutorial = { Show = function(g, d) __shown = d.sText end },
  Messages = { AddMessage = function(g, d) return { 41, 42 } end,
               Clear = function(g, d) __ids = table.concat(d.tMessageIds, ",") end },
  Panel = { Done = function(g, d) d.fCallback() end } } }
)";

// An end reply is recorded as a failure but still gives an empty frame, so the calling test
// carries on instead of reading through a null pointer.
HudFrame frame_of(HudReply reply) {
  auto* f = std::get_if<HudFrame>(&reply);
  EXPECT_NE(f, nullptr) << "an End reply";
  return f ? std::move(*f) : HudFrame{};
}

// A global that is missing or not a number reads as 0, and the pop leaves the stack as it was.
double lua_number(lua_State* L, const char* global) {
  lua_getglobal(L, global);
  double v = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return v;
}

TEST(HudTurn, FrameTimeIsCappedAndZeroStopsTheClock) {
  struct Case {
    double frame_time;
    double runs;
    double step;
  };
  // A frame time of 0 skips the GUI's `Run` yet still reaches Flash as a step of 0. 3.0 is cut to
  // 0.25, 0.25 itself passes unchanged, and NaN also becomes 0.25.
  const Case cases[] = {{0, 0, 0}, {0.016, 1, 0.016}, {3.0, 1, 0.25}, {0.25, 1, 0.25},
                        {std::numeric_limits<double>::quiet_NaN(), 1, 0.25}};
  for (const auto& c : cases) {
    // A new fixture for each case keeps the counter and the recorded steps from carrying over.
    auto f = make_fixture(0, kStubs);
    frame_of(hud_loop(f->state, plain_request(c.frame_time)));
    EXPECT_EQ(lua_number(f->L(), "__runs"), c.runs) << c.frame_time;
    ASSERT_EQ(f->seen->flash_steps.size(), 1u);
    EXPECT_EQ(f->seen->flash_steps[0], c.step) << c.frame_time;
  }
}

TEST(HudTurn, HeroIsToldOnceAndNeverForNone) {
  auto f = make_fixture(0, kStubs);
  auto request = plain_request();
  // 255 means no hero: the turn logs no hero line and object 1 keeps the name from the fixture.
  request.hero = 255;
  auto first = frame_of(hud_loop(f->state, request));
  EXPECT_EQ(f->state.host->context->objects.at(1).name, "torben");
  request.hero = 1;
  request.hero_health = 250;
  auto second = frame_of(hud_loop(f->state, request));
  // The same request again must stay silent, since the hero was already told in the second turn.
  auto third = frame_of(hud_loop(f->state, request));
  auto count = [](const HudFrame& fr) {
    return std::count_if(fr.log.begin(), fr.log.end(), [](const std::string& l) { return l.starts_with("game HUD: "); });
  };
  EXPECT_EQ(count(first), 0);
  EXPECT_EQ(count(second), 1);
  EXPECT_EQ(count(third), 0);
  EXPECT_EQ(f->state.host->context->objects.at(1).name, "rosalyn");
  EXPECT_EQ(f->state.host->context->objects.at(1).max_health, 250);
}

TEST(HudTurn, NoGuiRuntimeEndsEveryTurn) {
  auto f = make_fixture(0, kStubs);
  game::gui::set_gui_runtime(f->L(), nullptr);
  // The second round shows that a turn that ended this way leaves nothing behind that changes the
  // next answer.
  for (int i = 0; i < 2; ++i) {
    auto reply = hud_loop(f->state, plain_request());
    ASSERT_TRUE(std::holds_alternative<HudEnd>(reply));
    EXPECT_EQ(std::get<HudEnd>(reply).text, "no GUI runtime");
  }
  // Mode 1 is the front end, which must end with the same text.
  auto front = make_fixture(1, kStubs);
  game::gui::set_gui_runtime(front->L(), nullptr);
  EXPECT_EQ(std::get<HudEnd>(hud_loop(front->state, plain_request())).text, "no GUI runtime");
}

TEST(HudTurn, SteadyTurnLogsNothing) {
  auto f = make_fixture(0, kStubs);
  // The first turn may log what it sets up, so its frame is dropped and the second one is judged.
  frame_of(hud_loop(f->state, plain_request()));
  auto steady = frame_of(hud_loop(f->state, plain_request()));
  EXPECT_EQ(steady.log, std::vector<std::string>{});
}

TEST(HudCalls, NumericBoxAnswers) {
  struct Case {
    const char* answer;
    const char* text;
  };
  // Cancelling with 7 gives -8, that is -7 - 1, which keeps it apart from accepting 7. Accepting
  // with no value, or with one that is not a number, gives 0.
  const Case cases[] = {{"__cancel(7)", "-8"}, {"__accept(7)", "7"}, {"__accept()", "0"}, {"__accept('x')", "0"}};
  for (const auto& c : cases) {
    auto f = make_fixture(0, kStubs);
    auto request = plain_request();
    // The 5 is the box's number. It comes back beside the answer, which is how the game knows
    // which box was answered.
    request.hud_calls.push_back({"DialogBox", "Numeric", HudValue(HudValue::Table{}), 5, std::nullopt});
    auto shown = frame_of(hud_loop(f->state, request));
    EXPECT_NE(std::find(shown.log.begin(), shown.log.end(), "dialog box 5 Numeric: Table([])"), shown.log.end());
    // The callback runs between turns, so its answer waits in the Lua state until the next turn
    // collects it.
    run_lua(f->L(), c.answer);
    auto answered = frame_of(hud_loop(f->state, plain_request()));
    EXPECT_EQ(answered.answers, (std::vector<std::pair<std::uint32_t, std::string>>{{5, c.text}})) << c.answer;
    // An answered box must be forgotten, or its entry would stay in the table for good.
    EXPECT_EQ(lua_text(f->L(), "return tostring(__kq_dialog_boxes[5])"), "nil");
  }
}

TEST(HudCalls, TwoAnswersKeepTheirOrder) {
  auto f = make_fixture(0, kStubs);
  auto request = plain_request();
  request.hud_calls.push_back({"DialogBox", "Display", HudValue(HudValue::Table{}), 8, std::nullopt});
  frame_of(hud_loop(f->state, request));
  // The first answer goes through the box's callback and the second is put straight into the queue
  // behind it. The frame must list box 8 before box 3, in queue order and not by number.
  run_lua(f->L(), "local a = __answer; a(2); __kq_hud_choices[#__kq_hud_choices + 1] = {3, 'x'}");
  auto answered = frame_of(hud_loop(f->state, plain_request()));
  EXPECT_EQ(answered.answers, (std::vector<std::pair<std::uint32_t, std::string>>{{8, "2"}, {3, "x"}}));
}

TEST(HudCalls, LinesOfTheCalls) {
  auto f = make_fixture(0, kStubs);
  run_lua(f->L(), "Mod = { Go = function(a, b, c) __got = tostring(a) .. tostring(b) .. tostring(c) end, NotFn = 3 }");
  auto request = plain_request();
  // The nil between 1 and "z" checks that an empty argument keeps its place: `__got` must read
  // "1nilz" and not "1z".
  request.gui_calls = {{"Mod", "Go", {HudValue(1.0), HudValue(), HudValue("z")}},
                       {"Mod", "NotFn", {}},
                       {"Nope", "Run", {}}};
  HudValue::Table tutorial = {{HudValue("sText"), HudValue("hello")}};
  // The widget name is matched by case: "dialogbox" is not taken as the dialog box, so the call
  // falls through to the ordinary ones and finds no method.
  request.hud_calls = {{"dialogbox", "Display", HudValue(HudValue::Table{}), 1, std::nullopt},
                       {"Tutorial", "Show", HudValue(tutorial), std::nullopt, std::nullopt},
                       {"Panel", "Done", HudValue(HudValue::Table{}), 9, std::nullopt}};
  request.controller_presses = {"B", "A"};
  auto frame = frame_of(hud_loop(f->state, request));
  // The order is fixed by the turn: GUI calls first, then controller presses, then HUD calls.
  // Within each group the request's order holds, so B comes before A.
  const std::vector<std::string> expected = {
      "gui call Mod.Go",
      "gui call Mod.NotFn: the HUD has no such function",
      "gui call Nope.Run: the HUD has no such function",
      "dialog key B: 0 handlers",
      "dialog key A: 0 handlers",
      "hud call dialogbox.Display: the HUD has no such method",
      "hud call Tutorial.Show Table([(Text(\"sText\"), Text(\"hello\"))])",
      "hud call Panel.Done",
  };
  // The range below takes eight lines from the start, so the log must be known to hold that many.
  ASSERT_GE(frame.log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(frame.log.begin(), frame.log.begin() + 8), expected);
  EXPECT_EQ(lua_text(f->L(), "return __got"), "1nilz");
  EXPECT_EQ(lua_text(f->L(), "return __shown"), "hello");
  // The data table was sent empty, so the `fCallback` that `Done` calls was added on the way in.
  // Calling it reports the call's number, 9, as finished.
  EXPECT_EQ(frame.finished_calls, std::vector<std::uint32_t>{9});
}

TEST(HudCalls, MessageIdsRoundTrip) {
  auto f = make_fixture(0, kStubs);
  auto request = plain_request();
  // The 4 is the sequence number under which the ids returned by `AddMessage`, 41 and 42, are
  // kept.
  request.hud_calls = {{"Messages", "AddMessage", HudValue(HudValue::Table{}), std::nullopt, 4}};
  frame_of(hud_loop(f->state, request));
  // The game does not know the script's ids, so it sends a marker table naming sequence 4, which
  // is replaced by the kept ids before `Clear` sees it.
  HudValue::Table ids = {{HudValue("__kq_seq"), HudValue(4.0)}};
  HudValue::Table data = {{HudValue("tMessageIds"), HudValue(ids)}};
  request.hud_calls = {{"Messages", "Clear", HudValue(data), std::nullopt, std::nullopt}};
  frame_of(hud_loop(f->state, request));
  EXPECT_EQ(lua_text(f->L(), "return __ids"), "41,42");
  // Clearing also drops the kept ids, so the table does not grow with each message.
  EXPECT_EQ(lua_text(f->L(), "return tostring(__kq_message_ids[4])"), "nil");
}

}  // namespace
}  // namespace kq::alpha::gamehud::testing

namespace kq::alpha::gamehud::testing {
namespace {

// Both calls lack a number, which is logged as "-", and the turn must still end in a frame.
TEST(HudCallsMended, DialogBoxWithoutSequenceOrBoxNumberDoesNotRaise) {
  auto f = make_fixture(0, kStubs);
  auto request = plain_request();
  request.hud_calls = {{"DialogBox", "Display", HudValue(HudValue::Table{}), std::nullopt, std::nullopt},
                       {"DialogBox", "Close", HudValue(HudValue::Table{}), std::nullopt, std::nullopt}};
  auto frame = frame_of(hud_loop(f->state, request));
  ASSERT_GE(frame.log.size(), 2u);
  EXPECT_EQ(frame.log[0], "dialog box - Display: Table([])");
  EXPECT_EQ(frame.log[1], "dialog box - Close: Table([])");
}

}  // namespace
}  // namespace kq::alpha::gamehud::testing
