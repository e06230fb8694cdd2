/*
 * Checks that registration leaves the script tables complete, and that the Lua preludes behind
 * some of them work. The first two tests look at the tables after set-up: how many functions they
 * hold, and what becomes of globals that existed before. The prelude tests then run short Lua
 * snippets and compare their text results, once in a bare Lua state and once in a full host whose
 * objects the filters can query. Snippets within a prelude test share one state, so widgets and
 * filters built by one are used by the next.
 */
#include "kq-game/api/api_natives.hpp"
#include "kq-game/api/api_prelude.hpp"
#include "kq-game/tests/api/api_fixture.hpp"

namespace kq::game {
namespace {

using testing::lua_string;
using testing::run_lua;

// Every name of a table, sorted, as one text.
std::string names_of(lua_State* L, const std::string& table) {
  // Gives the count, a space and the names, so a table with functions b and a and a number x
  // yields "2 a,b". Constants are left out of the count. Sorting is needed because pairs has no
  // fixed order. The table text is pasted in as an expression, which is why a path such as
  // Human.Inventory works.
  return lua_string(L, "local k = {} for n, v in pairs(" + table +
                           ") do if type(v) == 'function' then k[#k + 1] = n end end table.sort(k) "
                           "return #k .. ' ' .. table.concat(k, ',')");
}

TEST(RegisterNatives, TablesHoldTheirNames) {
  auto host = testing::make_host();
  lua_State* L = host->L();
  struct Case {
    const char* table;
    int count;
  };
  // Counts of the functions each table holds after the whole set-up (the GUI and layer
  // registrations add to some).
  const Case cases[] = {{"Airstrike", 10}, {"Report", 5}, {"Human.Inventory", 7},
                        {"Weapon", 3},     {"VO", 5},     {"__kq_support", 2},
                        {"Debug", 2},      {"Net", 17},   {"Ai", 10},
                        {"Marker", 3},     {"Vehicle", 15}, {"Camera", 3},
                        {"Player", 42},    {"String", 1},   {"Graphics.Atmosphere", 3}};
  // Compares just the part before the first space, and prints the full list on a mismatch so that
  // the extra or absent name can be spotted. Adding a native to one of these tables means raising
  // its count.
  for (const auto& c : cases)
    EXPECT_EQ(names_of(L, c.table).substr(0, names_of(L, c.table).find(' ')),
              std::to_string(c.count))
        << c.table << ": " << names_of(L, c.table);
  // Compares the function values, so the global has to be the very same function and not a second
  // wrapper that behaves alike.
  EXPECT_EQ(lua_string(L, "return tostring(StringToGuid == Sys.StringToGuid)"), "true");
  for (const char* name :
       {"Tq.SetPursuit", "Tq.LoadGame", "Tq.LoadLayer", "Object.GetParent", "Object.InSeat",
        "Sound.CueSound", "Sound.GetAudioDir", "Sys.GetAssetRequestMax", "Human.IsSwimming",
        "ObjectFilter.Eval", "Math.randi", "Table.InsertI"}) {
    EXPECT_EQ(lua_string(L, std::string("return type(") + name + ")"), "function") << name;
  }
  EXPECT_EQ(
      lua_string(
          L, "return type(Graphics.Atmosphere) .. type(Graphics.Camera) .. type(Graphics.Effect)"),
      "tabletabletable");
}

// Registration must cope with globals that are already there. A plain table is filled and keeps
// its entries, while a number, or a table with a metatable, gives way to a new table.
TEST(RegisterNatives, NonTablesAreReplacedAndTablesKept) {
  auto parts = install_wrap_and_stub_meta();
  ASSERT_TRUE(parts);
  lua_State* L = parts->L();
  // Has to run before register_natives, since it sets up the globals that registration then meets.
  run_lua(L,
          "Tq = 5 Object = {Mine = 1} Math = {pi = 3, Extra = 'e'} Table = setmetatable({Old = 1}, "
          "{})");
  ASSERT_TRUE(register_natives(*parts, std::make_shared<HostContext>()));
  EXPECT_EQ(lua_string(L, "return type(Tq.Spawn)"), "function");
  EXPECT_EQ(lua_string(L, "return Object.Mine .. type(Object.GetPosition)"), "1function");
  // Math.pi is still 3, so filling the table does not overwrite a value that exists, while floor
  // and randf have been added.
  EXPECT_EQ(lua_string(L, "return Math.pi .. Math.Extra .. type(Math.floor) .. type(Math.randf)"),
            "3efunctionfunction");
  EXPECT_EQ(lua_string(L, "return tostring(Table.Old) .. type(Table.Create)"), "nilfunction");
}

// Uses a Lua state with just the standard libraries, which shows that these three chunks need
// nothing from the host.
TEST(ApiPrelude, MathTableAndGuiChunks) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  for (auto [chunk, name] : {std::pair{api::kMathPrelude, "=kq-math"},
                             {api::kTablePrelude, "=kq-table"},
                             {api::kGuiPrelude, "=kq-gui"}}) {
    // The leading '=' in the name makes Lua show the rest as it stands in error messages.
    ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), name), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
  }
  struct Case {
    const char* code;
    const char* result;
  };
  // Order matters for the widget rows: CreateButton hands out ids 1 and 2, and later rows fill
  // them. Children 7 and 8 are added and slot 2 changes 8 to 5; the write to slot 9 comes back as
  // the second child rather than leaving a gap, and no 7 survives its removal. Widget 9 was never
  // created, so its added child does not show.
  const Case cases[] = {
      {"return table.concat({Math.Normalize(0, 0, 0)}, ',')", "0,0,0"},
      {"return table.concat({Math.Normalize(0, 3, 4)}, ',')", "0,0.6,0.8"},
      {"return Math.Length(3, 4)", "5"},
      {"math.randomseed(3) local a = math.randi(4, 6) return tostring(a >= 4 and a <= 6)", "true"},
      {"local f = Math.randf(2, 2) return f", "2"},
      {"local t = Table.Create() Table.InsertI(t, 'a') Table.InsertI(t, 'b') Table.InsertI(t, 'z', "
       "5) "
       "return t[1] .. t[2] .. t[5]",
       "abz"},
      {"return _GuiInternal.CreateButton() .. ',' .. _GuiInternal.CreateButton()", "1,2"},
      {"return table.concat({_GuiInternal.GetSize()}, ',')", "0,0,0,0"},
      {"return tostring(_GuiInternal.IsShown())", "false"},
      {"return tostring(_GuiInternal[5])", "nil"},
      {"return select('#', _GuiInternal.Whatever())", "0"},
      {"local G = _GuiInternal G.AddWidgetChild(1, 7) G.AddWidgetChild(1, 8) G.AddWidgetChild(1, "
       "7) "
       "G.AddWidgetChild(9, 1) G.SetWidgetChild(1, 2, 5) G.SetWidgetChild(1, 9, 6) "
       "G.RemoveWidgetChild(1, 7) "
       "local c, n = G.GetWidgetChildren(1) return table.concat(c, ',') .. ' ' .. n",
       "5,6 2"},
      {"local G = _GuiInternal G.RemoveAllWidgetChildren(1) local c, n = G.GetWidgetChildren(1) "
       "local d, m = G.GetWidgetChildren(9) return n .. m",
       "00"},
      {"local G = _GuiInternal G.DeleteWidget(2) G.AddWidgetChild(2, 4) return select(2, "
       "G.GetWidgetChildren(2))",
       "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(lua_string(L, c.code), c.result) << c.code;
  lua_close(L);
}

TEST(ApiPrelude, ObjectFilters) {
  auto host = testing::make_host();
  lua_State* L = host->L();
  host->context->objects[7] = new_object_record("x", {});
  // Stored in lower case; the filter set to 'LOOT' still matches it.
  host->context->objects[7].labels = {"loot"};
  // f is a global so that the rows below can go on using it. The added true turns 6 from a member
  // into an exclusion, and a table that is no filter is accepted without an error.
  run_lua(L,
          "f = ObjectFilter.Create() ObjectFilter.AddObject(f, 5) ObjectFilter.AddObject(f, 6) "
          "ObjectFilter.AddObject(f, 5) ObjectFilter.AddObject(f, 6, true) "
          "ObjectFilter.AddObject({}, 9)");
  struct Case {
    const char* code;
    const char* result;
  };
  // Removing 5 and 8 leaves one entry in f.objs: the exclusion of 6, which GetObjects does not
  // list. Copy gives an independent filter, so dropping 5 from the copy leaves it in f.
  const Case cases[] = {
      {"return table.concat(ObjectFilter.GetObjects(f), ',')", "5"},
      {"return tostring(ObjectFilter.Eval(f, 6)) .. tostring(ObjectFilter.Eval(f, 5))",
       "falsetrue"},
      {"return tostring(ObjectFilter.Eval(f, nil)) .. tostring(ObjectFilter.Eval({}, 5))",
       "falsefalse"},
      {"return tostring(ObjectFilter.Eval(f, 7))", "false"},
      {"ObjectFilter.SetFilter(f, 'LOOT') return tostring(ObjectFilter.Eval(f, 7))", "true"},
      {"return tostring(ObjectFilter.GetCoopPlayerGuid(f))", "nil"},
      {"local c = ObjectFilter.Copy(f) ObjectFilter.RemoveObject(c, 5) "
       "return #ObjectFilter.GetObjects(c) .. #ObjectFilter.GetObjects(f) .. tostring(c.label)",
       "01LOOT"},
      {"local c = ObjectFilter.Copy(5) return #c.objs .. tostring(c.players)", "0false"},
      {"ObjectFilter.AddObject(f, 8) ObjectFilter.RemoveObject(f, {5, 8}) return #f.objs", "1"},
      {"return #ObjectFilter.GetObjects(7)", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(lua_string(L, c.code), c.result) << c.code;
  // With the players flag the player's character joins, once.
  run_lua(L, "Player = {GetAnyCharacter = function() return 1 end} ObjectFilter.UsePlayers(f, 1)");
  // The player's guid 1 comes after the objects added by hand.
  EXPECT_EQ(
      lua_string(
          L, "ObjectFilter.AddObject(f, 3) return table.concat(ObjectFilter.GetObjects(f), ',')"),
      "3,1");
  EXPECT_EQ(lua_string(
                L, "return tostring(ObjectFilter.Eval(f, 1)) .. ObjectFilter.GetCoopPlayerGuid(f)"),
            "true1");
}

}  // namespace
}  // namespace kq::game
