/*
 * Tests what one update_host step does beyond running scripts: ending timed game states, watching
 * the play area, driving the fade and running queued callbacks. Each test sets up the host's
 * context or Lua globals, steps the clock by hand and checks the context, what the callbacks
 * recorded and the log lines with their times. The fade tests mostly call run_fade_bridge
 * directly, with a time step and a fade length, to check the level after each step.
 */
#include <gtest/gtest.h>

#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/script_host.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

using testing::lua_string;
using testing::make_host;
using testing::run_lua;

std::vector<std::string> lines_with(const ScriptHost& host, std::string_view part) {
  std::vector<std::string> out;
  for (const auto& l : host.log) {
    if (l.find(part) != std::string::npos) out.push_back(l);
  }
  return out;
}

TEST(HostStep, WaitForStatesAreTimed) {
  auto host = make_host();
  host->clock = 4.9;
  host->context->game_state = "WaitForMovie";
  update_host(*host, 0.1);  // first seen at 5.0
  for (int i = 0; i < 9; ++i) update_host(*host, 0.1);
  EXPECT_EQ(host->context->game_state, "WaitForMovie");
  // The state was first seen at 5.0 and the clock now stands at 5.9, so the wait of one second is
  // not over. The extra hundredth takes the clock clearly past 6.0, whatever the rounding of the
  // 0.1 steps.
  update_host(*host, 0.11);
  EXPECT_EQ(host->context->game_state, "Game");
  EXPECT_EQ(lines_with(*host, "game state"), (std::vector<std::string>{"t=6.0 game state WaitForMovie done"}));
  host->context->game_state = "WaitFor";
  for (int i = 0; i < 12; ++i) update_host(*host, 0.1);
  EXPECT_EQ(host->context->game_state, "Game");
  // Without the full WaitFor prefix a state is not timed, and 2 seconds change nothing. The bare
  // prefix above is enough.
  host->context->game_state = "Wait";
  for (int i = 0; i < 20; ++i) update_host(*host, 0.1);
  EXPECT_EQ(host->context->game_state, "Wait");
}

// Two boundaries share one square, which is taken relative to its object: 100 covers x from -10 to
// 10 and 200 covers 40 to 60. The name with Exclusion makes 200 a zone where she counts as out.
// The callback notes each change in a Lua list, and the player is object 1.
struct PlayArea : ::testing::Test {
  std::unique_ptr<ScriptHost> host;
  void SetUp() override {
    host = make_host();
    auto& c = *host->context;
    const std::vector<std::pair<float, float>> square = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    c.objects[100] = new_object_record("Area", {0, 0, 0});
    c.objects[200] = new_object_record("North_Exclusion", {50, 0, 0});
    c.boundary_polygons[100] = square;
    c.boundary_polygons[200] = square;
    c.boundaries = {100, 200};
    run_lua(host->L(), "changes = {} function on_boundary(a, b) changes[#changes + 1] = a .. ' ' .. b end");
    lua_getglobal(host->L(), "on_boundary");
    c.boundary_callback = LuaRef::at(host->L(), host->lua.state->anchor(), -1);
    lua_pop(host->L(), 1);
  }
  void at(float x) {
    host->context->objects.at(1).position = {x, 0, 0};
    update_host(*host, 0.1);
  }
  // Empties the list as it reads it, so each check sees only the changes since the last one.
  std::string changes() { return lua_string(host->L(), "local s = table.concat(changes, ', ') changes = {} return s"); }
};

TEST_F(PlayArea, ExclusionZonesAndOrdinaryBoundaries) {
  at(0);
  EXPECT_EQ(changes(), "");
  at(30);
  EXPECT_EQ(changes(), "enter out");
  at(0);
  EXPECT_EQ(changes(), "exit out");
  // The play area now reaches x = 100 and encloses the exclusion zone, so 50 is inside both, and
  // the exclusion wins.
  host->context->boundary_polygons[100] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
  at(50);  // inside the exclusion zone while inside the play area
  EXPECT_EQ(changes(), "enter out");
  at(55);
  EXPECT_EQ(changes(), "");
  at(70);  // left the exclusion zone, still in the play area
  EXPECT_EQ(changes(), "exit out");
  EXPECT_EQ(lines_with(*host, "play area").size(), 4u);
}

TEST_F(PlayArea, UnknownAnswersAndNoCallback) {
  // Boundaries without polygons give no grounds for being out, so the flag set by hand is cleared
  // and reported once.
  host->context->boundary_polygons.clear();
  host->context->out_of_area = true;
  at(0);
  EXPECT_EQ(changes(), "exit out");
  at(0);
  EXPECT_EQ(changes(), "");
  // With no callback there is nobody to tell, and the flag stays as it was although 30 is outside
  // the new square.
  host->context->boundary_callback = {};
  host->context->boundary_polygons[100] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  at(30);
  EXPECT_FALSE(host->context->out_of_area);
}

TEST_F(PlayArea, ZuvStateSkipsAndCallbackErrorsAreLogged) {
  // While ZuvState is among the player's reasons for invincibility, crossing the boundary does not
  // even set the flag.
  host->context->invincibility[1] = {"ZuvState"};
  at(30);
  EXPECT_FALSE(host->context->out_of_area);
  host->context->invincibility.clear();
  run_lua(host->L(), "function failing() error('no callback\\nhere', 0) end");
  lua_getglobal(host->L(), "failing");
  host->context->boundary_callback = LuaRef::at(host->L(), host->lua.state->anchor(), -1);
  lua_pop(host->L(), 1);
  at(30);
  EXPECT_TRUE(host->context->out_of_area);
  // A line break in an error becomes a bar, which keeps each failure on one log line. The flag and
  // the play area line do not depend on the callback's success.
  EXPECT_EQ(lines_with(*host, "boundary callback"), (std::vector<std::string>{"  t=0.2 boundary callback: no callback | here"}));
  EXPECT_EQ(lines_with(*host, "play area"), (std::vector<std::string>{"  t=0.2 play area: out enter"}));
}

// With only exclusions, being outside all of them is inside; a change held back while she is
// invincible in a scripted state is reported on the first frame after the reason goes.
TEST_F(PlayArea, OnlyExclusionsAndTheHeldBackChange) {
  host->context->boundaries = {200};
  at(0);
  EXPECT_EQ(changes(), "");
  at(50);
  EXPECT_EQ(changes(), "enter out");
  host->context->invincibility[1] = {"ZuvState", "cutscene"};
  at(0);
  EXPECT_EQ(changes(), "");
  EXPECT_TRUE(host->context->out_of_area);
  // Another reason remains, but only ZuvState holds the change back.
  host->context->invincibility[1] = {"cutscene"};
  at(0);
  EXPECT_EQ(changes(), "exit out");
}

TEST(HostStep, FadeBridge) {
  auto host = make_host();
  run_lua(host->L(), R"(
Fader = {
  _oFadeFlash = { CustomData = {} },
  _CompleteFadeFlashLoad = function() end,
  _FinishFadeToBlack = function() finished = true end,
  _FinishFadeFromBlack = function() back = true end,
  _FadeUpdate = function() end,
}
)");
  auto level = run_fade_bridge(*host, 0.1, 2.0);
  ASSERT_TRUE(level);
  EXPECT_EQ(*level, 0);
  run_lua(host->L(), "Fader._bCurrentlyFadingIn = true");
  std::vector<double> levels;
  // A step of 0.5 in a fade of 2 seconds adds 0.25. The fourth step reaches 1 and calls
  // _FinishFadeToBlack, which sets finished.
  for (int i = 0; i < 3; ++i) levels.push_back(*run_fade_bridge(*host, 0.5, 2.0));
  EXPECT_EQ(levels, (std::vector<double>{0.25, 0.5, 0.75}));
  EXPECT_EQ(*run_fade_bridge(*host, 0.5, 2.0), 1);
  EXPECT_EQ(lua_string(host->L(), "return tostring(finished)"), "true");
  run_lua(host->L(), "Fader._bCurrentlyFadingIn = nil Fader._bCurrentlyFadedIn = true");
  EXPECT_EQ(*run_fade_bridge(*host, 0.1, 2.0), 1);
  // out counts the seconds of the fade back, so 0 starts it from black: after 0.5 of 2 seconds the
  // level is 1 - 0.25 = 0.75.
  run_lua(host->L(), "__kq_fade.out = 0 Fader._bCurrentlyFadedIn = nil");
  EXPECT_EQ(*run_fade_bridge(*host, 0.5, 2.0), 0.75);
  run_lua(host->L(), "Fader._bCurrentlyFadingIn = true");  // a new fade to black drops the fade back
  // The new fade starts from 0 and not from the 0.75 just shown, hence 0.25.
  EXPECT_EQ(*run_fade_bridge(*host, 0.5, 2.0), 0.25);
  EXPECT_EQ(lua_string(host->L(), "return tostring(__kq_fade.out)"), "nil");
}

TEST(HostStep, FadeModuleFoundOnceWithItsFadeBack) {
  auto host = make_host();
  run_lua(host->L(), R"(
local function fader()
  return { _oFadeFlash = { CustomData = {} }, _CompleteFadeFlashLoad = function() end,
           _FinishFadeToBlack = function() end, _FinishFadeFromBlack = function() back = true end }
end
Zeta, Alpha, Mid = fader(), fader(), fader()
Alpha._bCurrentlyFadedIn = true
Alpha.GlobalFadeFromBlack = function(x) Alpha._bCurrentlyFadedIn = nil return x, 'done' end
)");
  // Of several fade modules the one with the smallest global name is taken, every run.
  EXPECT_EQ(*run_fade_bridge(*host, 0.1, 2.0), 1);
  EXPECT_EQ(lua_string(host->L(), "return tostring(__kq_fade_module == Alpha)"), "true");
  // The wrapped fade from black starts the fade back and passes the results on.
  EXPECT_EQ(lua_string(host->L(), "local a, b = Alpha.GlobalFadeFromBlack('go') return a .. b .. __kq_fade.out"), "godone0");
  EXPECT_EQ(*run_fade_bridge(*host, 0.5, 2.0), 0.75);
  // 0.5 + 1.5 fills the 2 seconds: the level reaches 0, _FinishFadeFromBlack sets back, and out is
  // cleared.
  EXPECT_EQ(*run_fade_bridge(*host, 1.5, 2.0), 0);
  EXPECT_EQ(lua_string(host->L(), "return tostring(back) .. tostring(__kq_fade.out)"), "truenil");
}

TEST(HostStep, ScreenLinesOnCrossingBlack) {
  auto host = make_host();
  run_lua(host->L(), R"(
Fader = { _oFadeFlash = { CustomData = {} }, _CompleteFadeFlashLoad = function() end,
  _FinishFadeToBlack = function() end, _FadeUpdate = function() end, _bCurrentlyFadingIn = true }
)");
  for (int i = 0; i < 4; ++i) update_host(*host, 0.5);  // 0.25, 0.5, 0.75, 1
  run_lua(host->L(), "Fader._bCurrentlyFadingIn = nil __kq_fade.out = 0");
  // The level falls from 1 to 0.7, and leaving full black is what writes the second line.
  update_host(*host, 0.6);
  auto screens = lines_with(*host, "screen");
  EXPECT_EQ(screens, (std::vector<std::string>{"  t=2.0 screen black", "  t=2.6 screen fading in"}));
}

TEST(HostStep, QueuedCallbacks) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, "ok = function() end bad = function() error('oops\\nline two') end");
  auto ref = [&](const char* name) {
    lua_getglobal(L, name);
    LuaRef r = LuaRef::at(L, host->lua.state->anchor(), -1);
    lua_pop(L, 1);
    return r;
  };
  auto& c = *host->context;
  c.queued_calls.push_back({ref("bad"), {}});
  c.drop_zone_calls.push_back({ref("ok"), {}});
  c.drop_zone_calls.push_back({ref("bad"), {}});
  run_lua(L, "Event.Create('Foo', {}) Event.Create('TimerRelative', {0}, bad)");
  // A fade module whose loading step fails: the step logs it and keeps the old level.
  run_lua(L, "Fader = { _oFadeFlash = { CustomData = { bLoading = true } }, _CompleteFadeFlashLoad = bad,"
             " _FinishFadeToBlack = function() end }");
  update_host(*host, 0.1);
  // The order is that of the step, not of the set-up above: events, asset loads, drop zones, then
  // the fade. Each failure is logged and the next callback still runs; the ok callback leaves no
  // line.
  std::vector<std::string> want = {
      "  t=0.1 TimerRelative callback: test:1: oops | line two",
      "  t=0.1 events: unhandled kind Foo (its events never fire)",
      "  t=0.1 asset load callback: test:1: oops | line two",
      "  t=0.1 drop zone callback: test:1: oops | line two",
      "  t=0.1 fade: test:1: oops | line two",
  };
  EXPECT_EQ(host->log, want);
  EXPECT_EQ(host->fade, 0.0f);
}

}  // namespace
}  // namespace kq::game
