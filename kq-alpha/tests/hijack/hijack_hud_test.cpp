/*
 * Runs small pieces of Lua in a hijack script host and checks what the HUD gets from them. The
 * host is given the GUI call recorder and moved into a HijackState. Script text then makes GUI
 * calls and creates events, add_hijack_hud() drains the recorded calls into a request, and
 * hijack_minigame_prompts() reads the minigame events straight from the host. Draining changes the
 * host, so a second call with no script run in between must find nothing.
 */
#include "kq-alpha/hijack/hijack_hud.hpp"

#include <gtest/gtest.h>

#include "kq-game/host/lua_util.hpp"

namespace kq::alpha::hijack {
namespace {

// An ASSERT in a void helper returns from the helper alone, so a script that fails to load or run
// marks the test as failed but the caller carries on.
void run(::kq::game::ScriptHost& host, std::string_view code) {
  lua_State* L = host.L();
  ::kq::game::StackGuard guard(L);
  ASSERT_TRUE(::kq::game::load_text_chunk(L, code, "=test"));
  const auto r = ::kq::game::pcall(L, 0, 0);
  ASSERT_TRUE(r) << r.error();
}

HijackState running_state() {
  HijackState state;
  auto host = ::kq::game::setup_host(::kq::game::MissionScripts{}, "Rosalyn", {0, 0, 0});
  EXPECT_TRUE(host);
  // The recorder has to be in the host before any test script runs, since only recorded calls can
  // be drained later.
  EXPECT_TRUE(run_gui_call_recorder(**host));
  ScriptsRunning running;
  running.host = std::move(*host);
  state.script_host = std::move(running);
  return state;
}

TEST(HijackHud, TheScriptsCallsGoIntoTheRequestAndTheirMinigamesAreRead) {
  HijackState state = running_state();
  ::kq::game::ScriptHost& host = *running_hijack_host(state);
  // A press of RPad_Down within 10 s and a hold of LStick_Down for 2 s within 8 s, with a
  // timer between them that is no minigame.
  run(host,
      "Event.Create('Minigame', {1, 10, 'Press', 6}, function() end)"
      " Event.Create('TimerRelative', {5}, function() end)"
      " Event.Create('Minigame', {1, 8, 'hold', 12, 2}, function() end)"
      " ZuvGuiHudActionHijack.ShowButton({}, 6, nil, 'mash')"
      " ZuvGuiManager.ToggleHud(false)");
  gamehud::HudRequest request;
  // A call already in the request shows that the scripts' calls are appended, not written over it.
  request.gui_calls.push_back({"Earlier", "Call", {}});
  const auto calls = add_hijack_hud(state, request);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "ShowButton");
  // The mission's calls stay first; the nil positions stay nil.
  ASSERT_EQ(request.gui_calls.size(), 3u);
  // The script passed an empty table first and nil third. Both arrive as an empty HudValue, so 6
  // and 'mash' keep their positions.
  EXPECT_EQ(request.gui_calls[1],
            (gamehud::GuiCall{"ZuvGuiHudActionHijack",
                              "ShowButton",
                              {gamehud::HudValue{}, gamehud::HudValue(6.0), gamehud::HudValue{},
                               gamehud::HudValue("mash")}}));
  EXPECT_EQ(request.gui_calls[2],
            (gamehud::GuiCall{"ZuvGuiManager", "ToggleHud", {gamehud::HudValue(false)}}));
  const auto prompts = hijack_minigame_prompts(host);
  ASSERT_EQ(prompts.size(), 2u);
  // From {1, 10, 'Press', 6} come the lower-cased kind, the control 6 and the limit of 10 s. A
  // press has no hold time; the trailing 2 of the second event is its hold time.
  EXPECT_EQ(prompts[0], (::kq::game::MinigamePrompt{"press", {6}, std::nullopt, 10.0}));
  EXPECT_EQ(prompts[1], (::kq::game::MinigamePrompt{"hold", {12}, 2.0, 8.0}));

  // Drained: the next frame carries no call again.
  gamehud::HudRequest next;
  EXPECT_TRUE(add_hijack_hud(state, next).empty());
  EXPECT_TRUE(next.gui_calls.empty());
}

TEST(HijackHud, NothingWhileTheScriptsDoNotRun) {
  for (const bool gone : {true, false}) {
    HijackState state;
    if (gone) {
      state.script_host = ScriptsGone{};
    } else {
      state.script_host = ScriptsRunning{};  // running, but without a host
    }
    gamehud::HudRequest request;
    EXPECT_TRUE(add_hijack_hud(state, request).empty());
    EXPECT_EQ(request, gamehud::HudRequest{});
  }
}

}  // namespace
}  // namespace kq::alpha::hijack
