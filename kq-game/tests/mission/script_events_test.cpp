#include "kq-game/mission/script_events.hpp"

#include <gtest/gtest.h>

#include "kq-game/host/lua_util.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

using testing::lua_string;
using testing::run_lua;

// Owns a Lua state with only the standard libraries, so Event is exactly what a test's setup makes
// it. The state closes with the object.
struct PlainState {
  lua_State* L = luaL_newstate();
  PlainState() { luaL_openlibs(L); }
  ~PlainState() { lua_close(L); }
};

TEST(FireScriptEvent, WhatTheEventTableAnswers) {
  struct Case {
    const char* setup;
    std::expected<std::size_t, std::string> want;
  };
  // Having nothing to call gives 0: no Event, no function in it, or a lookup that raises. An Event
  // that is not a table, a reply that is no count, or a raising handler gives an error.
  const std::vector<Case> cases = {
      {"Event = nil", 0},
      {"Event = {}", 0},
      {"Event = { __kq_fire = 'not a function' }", 0},
      {"Event = setmetatable({}, { __index = function() error('no reading') end })", 0},
      {"Event = { __kq_fire = function() return 3 end }", 3},
      {"Event = 5", std::unexpected(std::string("error converting Lua number to table"))},
      {"Event = { __kq_fire = function() end }", std::unexpected(std::string("error converting Lua nil to usize"))},
      {"Event = { __kq_fire = function() return -1 end }",
       std::unexpected(std::string("error converting Lua number to usize (out of range)"))},
      {"Event = { __kq_fire = function() return 'two' end }",
       std::unexpected(std::string("error converting Lua string to usize"))},
      {"Event = { __kq_fire = function() error('handler broke', 0) end }",
       std::unexpected(std::string("handler broke"))},
  };
  for (const auto& c : cases) {
    PlainState s;
    run_lua(s.L, c.setup);
    // The stack height is checked for the error cases too, so failed calls may leave nothing
    // behind.
    const int top = lua_gettop(s.L);
    EXPECT_EQ(fire_script_event(s.L, "PlayerCashChanged"), c.want) << c.setup;
    EXPECT_EQ(lua_gettop(s.L), top) << c.setup;
  }
}

TEST(FireScriptEvent, NameThenArgumentsInOrder) {
  PlainState s;
  run_lua(s.L, "Event = { __kq_fire = function(...) got = table.concat({...}, ' ') return 2 end }");
  // The callback pushes the arguments and returns how many; the event name goes before them. The 2
  // returned from Lua is the result checked below, independent of the two arguments.
  auto fired = fire_script_event(s.L, "GuiGameStateChange", [](lua_State* L) {
    lua_pushstring(L, "Pause");
    lua_pushstring(L, "Enter");
    return 2;
  });
  EXPECT_EQ(fired, 2u);
  EXPECT_EQ(lua_string(s.L, "return got"), "GuiGameStateChange Pause Enter");
}

TEST(FireScriptEvent, ThroughTheHostsEventModule) {
  auto host = testing::make_host();
  run_lua(host->L(), R"(
heard = {}
Event.CreatePersistent('PlayerCashChanged', {}, function(t) heard[#heard + 1] = t.nValue end)
Event.CreatePersistent('PlayerCashChanged', {}, function(t) heard[#heard + 1] = -t.nValue end)
)");
  auto fired = fire_script_event(host->L(), "PlayerCashChanged", [](lua_State* L) {
    // lua_setfield takes the 13 off the stack, which leaves the table as the single argument.
    lua_createtable(L, 0, 1);
    lua_pushinteger(L, 13);
    lua_setfield(L, -2, "nValue");
    return 1;
  });
  // Here the count is the number of handlers reached: two for this event, and 0 for ShowSaveIcon,
  // which has none.
  EXPECT_EQ(fired, 2u);
  EXPECT_EQ(lua_string(host->L(), "return table.concat(heard, ' ')"), "13 -13");
  EXPECT_EQ(fire_script_event(host->L(), "ShowSaveIcon"), 0u);
}

}  // namespace
}  // namespace kq::game
