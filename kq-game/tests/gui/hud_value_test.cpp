/*
 * Moves HUD values onto a Lua stack and back, and checks that type, number and table structure
 * survive both ways. Each test opens a Lua state of its own where it needs one, so nothing carries
 * over between them. The read and write tests share one equality on HudValue, and the debug form
 * serves both as a thing tested and as the text shown when a comparison fails.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kq-game/gui/hud_value.hpp"
#include "kq-game/host/lua_host.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game::gui {
namespace {

using Table = HudValue::Table;

// The expression's value is copied into a HudValue before the pop, so the stack ends as it began.
// If the call fails, the error message takes the result's place and the same single pop still
// balances.
HudValue from_lua(lua_State* L, const std::string& expr) {
  std::string code = "return " + expr;
  EXPECT_EQ(luaL_loadstring(L, code.c_str()), 0);
  EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  HudValue v = hud_value_from_lua(L, -1);
  lua_pop(L, 1);
  return v;
}

TEST(HudValue, FromLua) {
  LuaState state;
  lua_State* L = state.get();
  struct Case {
    const char* expr;
    HudValue want;
  };
  // A byte that is not UTF-8 turns into the replacement character. A hole in a list drops that
  // pair but keeps the later index, so 3 stays under key 3. An entry with a function as its value
  // is left out altogether, while a bare function or coroutine reads as nil.
  const Case cases[] = {
      {"nil", HudValue()},
      {"true", HudValue(true)},
      {"2.5", HudValue(2.5)},
      {"'\\255'", HudValue("\xEF\xBF\xBD")},
      {"{1, nil, 3}", HudValue(Table{{HudValue(1.0), HudValue(1.0)}, {HudValue(3.0), HudValue(3.0)}})},
      {"{f = print, n = 2}", HudValue(Table{{HudValue("n"), HudValue(2.0)}})},
      {"{a = {}}", HudValue(Table{{HudValue("a"), HudValue(Table{})}})},
      // Five levels: the fifth table is gone, so the fourth holds nothing.
      {"{{{{{1}}}}}", HudValue(Table{{HudValue(1.0), HudValue(Table{{HudValue(1.0), HudValue(Table{{HudValue(1.0), HudValue(Table{})}})}})}})},
      {"print", HudValue()},
      {"coroutine.create(function() end)", HudValue()},
  };
  for (const auto& c : cases) EXPECT_EQ(from_lua(L, c.expr), c.want) << c.expr << " gave " << kq::debug(from_lua(L, c.expr));
}

TEST(HudValue, IntoLuaAndBack) {
  LuaState state;
  lua_State* L = state.get();
  // A guid must come back as a guid and a number as a number, so both kinds are here. 4294967296
  // is 2^32, one past what 32 bits hold, and would come back as 0 if cut to that width.
  const HudValue cases[] = {
      HudValue(HudGuid{1}),
      HudValue(HudGuid{0x60000004}),
      HudValue(2.5),
      HudValue(3.0),
      HudValue(4294967296.0),
      HudValue(2147483647.0),
      HudValue("text"),
      HudValue(Table{{HudValue("k"), HudValue(Table{{HudValue(1.0), HudValue(false)}})}}),
  };
  for (const auto& v : cases) {
    ASSERT_TRUE(hud_value_into_lua(L, v));
    EXPECT_EQ(hud_value_from_lua(L, -1), v) << kq::debug(v);
    lua_pop(L, 1);
  }
  ASSERT_TRUE(hud_value_into_lua(L, HudValue(4294967296.0)));
  EXPECT_EQ(lua_tonumber(L, -1), 4294967296.0);
  lua_pop(L, 1);
  // NaN is unequal to itself, so it cannot join the table of cases above and is checked with
  // isnan.
  ASSERT_TRUE(hud_value_into_lua(L, HudValue(std::nan(""))));
  EXPECT_TRUE(std::isnan(lua_tonumber(L, -1)));
  lua_pop(L, 1);
  // Equal keys: the later pair wins.
  ASSERT_TRUE(hud_value_into_lua(L, HudValue(Table{{HudValue("a"), HudValue(1.0)}, {HudValue("a"), HudValue(2.0)}})));
  lua_getfield(L, -1, "a");
  EXPECT_EQ(lua_tonumber(L, -1), 2.0);
  lua_pop(L, 2);
}

TEST(HudValue, NilKeyFailsWithTheLuaError) {
  LuaState state;
  lua_State* L = state.get();
  // The pair with the nil key comes second, after a good one, so the stack height also shows that
  // no half-filled table or error message is left behind.
  int top = lua_gettop(L);
  auto r = hud_value_into_lua(L, HudValue(Table{{HudValue("ok"), HudValue(1.0)}, {HudValue(), HudValue(2.0)}}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "table index is nil");
  EXPECT_EQ(lua_gettop(L), top);
}

TEST(HudValue, DebugForms) {
  struct Case {
    HudValue v;
    const char* want;
  };
  // Whole numbers keep a ".0", quotes and line breaks are escaped, and the pairs of a table print
  // in the order they were given.
  const Case cases[] = {
      {HudValue(), "Nil"},
      {HudValue(true), "Bool(true)"},
      {HudValue(3.0), "Number(3.0)"},
      {HudValue(0.1), "Number(0.1)"},
      {HudValue("a\"b\n"), "Text(\"a\\\"b\\n\")"},
      {HudValue(HudGuid{7}), "Guid(7)"},
      {HudValue(Table{}), "Table([])"},
      {HudValue(Table{{HudValue("n"), HudValue(2.0)}, {HudValue(1.0), HudValue(false)}}),
       "Table([(Text(\"n\"), Number(2.0)), (Number(1.0), Bool(false))])"},
  };
  for (const auto& c : cases) EXPECT_EQ(kq::debug(c.v), c.want);
}

TEST(HudValue, NewGuiEvent) {
  LuaState state;
  lua_State* L = state.get();
  ASSERT_TRUE(new_gui_event(L, "BinocularsEnter"));
  EXPECT_EQ(hud_value_from_lua(L, -1),
            HudValue(Table{{HudValue("EventType"), HudValue("BinocularsEnter")}, {HudValue("uPlayerGuid"), HudValue(HudGuid{1})}}))
      << kq::debug(hud_value_from_lua(L, -1));
}

}  // namespace
}  // namespace kq::game::gui
namespace kq::game::gui {
namespace {
// Gives a PrintTo for gtest so that failures show the debug form.
}  // namespace
// gtest finds this by argument-dependent lookup, which does not look into the unnamed namespace,
// so it has to stand outside it.
void PrintTo(const HudValue& v, std::ostream* os) { *os << kq::debug(v); }
}  // namespace kq::game::gui
