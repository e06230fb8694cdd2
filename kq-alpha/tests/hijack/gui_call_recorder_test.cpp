/*
 * Runs Lua snippets in a script host and checks which GUI calls are recorded and what a drain
 * hands back. The recorder chunk first runs when the host is made, snippets then call or replace
 * the GUI modules, and install_gui_call_recorder both wraps a replaced module and returns the
 * calls kept since the last drain. The order of snippets and drains therefore decides what each
 * check sees.
 */
#include "kq-alpha/hijack/gui_call_recorder.hpp"

#include <gtest/gtest.h>

#include "kq-core/log.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::alpha::hijack {
namespace {

// Gtest's ASSERT macros need a void function, so a failed setup is reported with EXPECT and given
// back as null; each test asserts the pointer before using it.
std::unique_ptr<game::ScriptHost> host_with_recorder() {
  auto host = game::setup_host(game::MissionScripts{}, "Rosalyn", {0, 0, 0});
  EXPECT_TRUE(host);
  if (!host) return nullptr;
  EXPECT_TRUE(run_gui_call_recorder(**host));
  return std::move(*host);
}

// A failed ASSERT leaves only this function, so the calling test goes on after a snippet that did
// not load or run.
void run(game::ScriptHost& host, std::string_view code) {
  lua_State* L = host.L();
  game::StackGuard guard(L);
  ASSERT_TRUE(game::load_text_chunk(L, code, "=test"));
  const auto r = game::pcall(L, 0, 0);
  ASSERT_TRUE(r) << r.error();
}

TEST(GuiCallRecorder, KeepsArgumentsButFunctionsAndTables) {
  auto host = host_with_recorder();
  ASSERT_TRUE(host);
  // The scripts' own module, put in place after the first run, is wrapped at the drain.
  run(*host,
      "ZuvGuiHudActionHijack.ShowButton({}, 2, nil, 'A')"
      " ZuvGuiHudActionHijack = { ShowFail = function(x) shown = x return 7 end }");
  auto calls = install_gui_call_recorder(host.get());
  // The table and the nil both come back as monostate but keep their places, so 2 is still the
  // second argument and 'A' the fourth.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0],
            (RecordedGuiCall{"ZuvGuiHudActionHijack",
                             "ShowButton",
                             {std::monostate{}, 2.0, std::monostate{}, std::string("A")}}));

  run(*host, "got = ZuvGuiHudActionHijack.ShowFail(true) ZuvGuiManager.ToggleHud(false)");
  // Running the chunk again wraps no wrapper twice: each call is kept once.
  EXPECT_TRUE(run_gui_call_recorder(*host));
  calls = install_gui_call_recorder(host.get());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (RecordedGuiCall{"ZuvGuiHudActionHijack", "ShowFail", {true}}));
  EXPECT_EQ(calls[1], (RecordedGuiCall{"ZuvGuiManager", "ToggleHud", {false}}));
  // The wrapper must hand the argument true on to ShowFail and its result 7 back to the caller. A
  // Lua assert that fails raises an error, which run reports through pcall.
  run(*host, "assert(got == 7 and shown == true)");
  // The drain before this one emptied the list, and the snippet since then made no GUI call.
  EXPECT_TRUE(install_gui_call_recorder(host.get()).empty());
}

TEST(GuiCallRecorder, TheNewestSixtyFourStay) {
  auto host = host_with_recorder();
  ASSERT_TRUE(host);
  // One call more than the cap of 64: the call with 1 is dropped, so the list runs from 2 to 65.
  run(*host, "for i = 1, 65 do ZuvGuiManager.ToggleHud(i) end");
  const auto calls = install_gui_call_recorder(host.get());
  ASSERT_EQ(calls.size(), 64u);
  EXPECT_EQ(calls.front().args, (std::vector<GuiValue>{2.0}));
  EXPECT_EQ(calls.back().args, (std::vector<GuiValue>{65.0}));
  EXPECT_TRUE(install_gui_call_recorder(nullptr).empty());
}

// The list and its calls are the scripts' to write: the drain reads the newest 64 and no call
// past the values its table holds, whatever `n` claims.
TEST(GuiCallRecorder, AListTheScriptsWroteIsReadWithinItsCapAndItsValues) {
  // Entries 1 and 2 of a call are the module and the function, so arguments start at entry 3. With
  // n = 1/0 the entries nil and 5 give two arguments, while a NaN, negative or text n gives none.
  // The far key 2^61 adds nothing either, and an __index that raises an error must not cost the
  // call itself.
  const struct {
    const char* call;
    std::vector<GuiValue> args;
  } cases[] = {
      {"{'M', 'f', n = 2^40, 'a'}", {std::string("a")}},
      {"{'M', 'f', n = 1/0, nil, 5}", {std::monostate{}, 5.0}},
      {"{'M', 'f', n = 0/0, 'a'}", {}},
      {"{'M', 'f', n = -3, 'a'}", {}},
      {"{'M', 'f', n = 'x', 'a'}", {}},
      {"{'M', 'f', n = 2^62, [2^61] = 1}", {}},
      {"setmetatable({'M', 'f'}, {__index = function() error('read') end})", {}},
  };
  for (const auto& c : cases) {
    auto host = host_with_recorder();
    ASSERT_TRUE(host);
    run(*host, std::string("__kq_gui_calls = {") + c.call + "}");
    const auto calls = install_gui_call_recorder(host.get());
    ASSERT_EQ(calls.size(), 1u) << c.call;
    EXPECT_EQ(calls[0], (RecordedGuiCall{"M", "f", c.args})) << c.call;
  }
  auto host = host_with_recorder();
  ASSERT_TRUE(host);
  // Writing the global directly goes around the wrappers, so the drain has to apply the cap
  // itself: of 100000 calls it returns 99937 to 100000, oldest first.
  run(*host,
      "__kq_gui_calls = {} for i = 1, 100000 do __kq_gui_calls[i] = {'M', 'f', n = 1, i} end");
  const auto calls = install_gui_call_recorder(host.get());
  ASSERT_EQ(calls.size(), 64u);
  EXPECT_EQ(calls.front().args, (std::vector<GuiValue>{100000.0 - 63}));
  EXPECT_EQ(calls.back().args, (std::vector<GuiValue>{100000.0}));
}

}  // namespace
}  // namespace kq::alpha::hijack
