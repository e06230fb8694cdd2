/*
 * Tests how the Lua host answers for globals, module members and natives. Missing names become
 * stub tables that carry their own name, act as zero in arithmetic and note the calls made on
 * them. Natives are wrapped so that their failures are raised as Lua errors with the caller's
 * position. The fixture installs the wrapper and stub metatables first and the global index
 * second, and the tests share its notes list and stub_args switch.
 */
#include <gtest/gtest.h>

#include "kq-game/host/lua_host.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/tests/fixture.hpp"

namespace kq::game {
namespace {

using testing::lua_error_of;
using testing::lua_number;
using testing::lua_string;
using testing::run_lua;

// With stub_args off, notes hold bare names; tests that want the arguments switch it on and clear
// the list first. A fatal failure in SetUp keeps the test body from running, so the bodies can
// rely on a complete state.
struct StubState : ::testing::Test {
  LuaParts parts;
  void SetUp() override {
    auto p = install_wrap_and_stub_meta();
    ASSERT_TRUE(p) << p.error();
    parts = std::move(*p);
    parts.shared->stub_args = false;
    ASSERT_TRUE(install_global_index(parts));
  }
  lua_State* L() { return parts.L(); }
  const std::vector<std::string>& notes() { return parts.shared->notes; }
};

TEST_F(StubState, MissingGlobalsByName) {
  struct Case {
    const char* name;
    const char* kind;  // "nil", a number, or "stub"
  };
  // Neighbouring names mark the edges of the rule: bVisible stays nil but cName becomes a stub,
  // gbDone is nil but GbDone a stub, and AbcJob123 is nil while AbcJob12x, which does not end in
  // digits alone, is a stub.
  const Case cases[] = {
      {"nScreenWidth", "1600"}, {"nScreenHeight", "900"}, {"bVisible", "nil"}, {"sName", "nil"},
      {"tList", "nil"},         {"uCount", "nil"},        {"oThing", "nil"},   {"nValue", "nil"},
      {"cName", "stub"},        {"mValue", "stub"},       {"pThing", "stub"},  {"gbDone", "nil"},
      {"GbDone", "stub"},       {"foo", "nil"},           {"_private", "nil"}, {"print2", "stub"},
      {"Foo", "stub"},          {"AbcJob123", "nil"},     {"XyzCon007", "nil"}, {"AbcJob12x", "stub"},
  };
  for (const auto& c : cases) {
    std::string got = lua_string(L(), std::string("local v = ") + c.name +
                                          " if v == nil then return 'nil' end"
                                          " if type(v) == 'table' then return 'stub:' .. rawget(v, '__kq_stub') end"
                                          " return tostring(v)");
    std::string want = std::string(c.kind) == "stub" ? std::string("stub:") + c.name : c.kind;
    EXPECT_EQ(got, want) << c.name;
  }
  // Raw reads show what the lookups above left behind: the screen width and the stubs are stored
  // as globals, while a name answered with nil is not.
  EXPECT_EQ(lua_number(L(), "return rawget(_G, 'nScreenWidth')"), 1600);
  EXPECT_EQ(lua_string(L(), "return tostring(rawget(_G, 'bVisible'))"), "nil");
  EXPECT_EQ(lua_string(L(), "return type(rawget(_G, 'Foo'))"), "table");
}

TEST_F(StubState, StubsNeverRaiseOnArithmeticAndConcat) {
  EXPECT_EQ(lua_number(L(), "return Foo + 1"), 1);
  EXPECT_EQ(lua_number(L(), "return 1 + Foo"), 1);
  EXPECT_EQ(lua_number(L(), "return -Foo"), 0);
  // Each stub counts as 0, so this is 0 * 3 - 0 / 2.
  EXPECT_EQ(lua_number(L(), "return Foo * 3 - Foo / 2"), 0);
  EXPECT_EQ(lua_string(L(), "return 'x' .. Foo"), "xFoo");
  EXPECT_EQ(lua_string(L(), "return Foo .. Bar"), "FooBar");
  EXPECT_EQ(lua_string(L(), "return Foo .. 5"), "Foo5");
  // Two stubs compare like equal numbers. Lua 5.1 consults no comparison metamethod when the
  // operand types differ, so a stub against a number still raises.
  EXPECT_EQ(lua_string(L(), "return tostring(Foo < Bar) .. tostring(Foo <= Bar)"), "falsetrue");
  EXPECT_NE(lua_error_of(L(), "return Foo < 1").find("attempt to compare"), std::string::npos);
  EXPECT_NE(lua_error_of(L(), "return Foo .. nil").find("attempt to concatenate"), std::string::npos);
}

TEST_F(StubState, StubIndexAndCallNames) {
  EXPECT_EQ(lua_string(L(), "return rawget(Foo.Bar, '__kq_stub')"), "Foo.Bar");
  // Keys that are not strings are named by their type, with whole numbers told apart from
  // fractions.
  EXPECT_EQ(lua_string(L(), "return rawget(Foo[1], '__kq_stub')"), "Foo.[integer]");
  EXPECT_EQ(lua_string(L(), "return rawget(Foo[1.5], '__kq_stub')"), "Foo.[number]");
  EXPECT_EQ(lua_string(L(), "return rawget(Foo[true], '__kq_stub')"), "Foo.[boolean]");
  EXPECT_EQ(lua_string(L(), "return tostring(rawget(Foo, 'Bar') == Foo.Bar)"), "true");  // stored
  EXPECT_EQ(lua_string(L(), "return rawget(Foo(), '__kq_stub')"), "Foo()");
  // A method call is recorded as one, and answers the called member's own name.
  EXPECT_EQ(lua_string(L(), "return rawget(Foo.Bar:Baz(), '__kq_stub')"), "Foo.Bar.Baz()");
  // Lua cannot store a value under nil or NaN, so these children have to be answered without being
  // kept in the parent.
  EXPECT_EQ(lua_string(L(), "return rawget(Foo[nil], '__kq_stub') .. ' ' .. rawget(Foo[0/0], '__kq_stub')"),
            "Foo.[nil] Foo.[number]");
  // A stub whose name a script took away cannot answer.
  EXPECT_EQ(lua_error_of(L(), "local s = Foo.Gone\nrawset(s, '__kq_stub', 5)\nreturn s.x"),
            "test:3: error converting Lua number to string");
  EXPECT_EQ(lua_error_of(L(), "local s = Foo.Gone\nrawset(s, '__kq_stub', nil)\ns()"),
            "test:3: error converting Lua nil to string");
  run_lua(L(), "Foo.Bar:Baz(1)");
  // Calls are noted, but indexing is not, and the failed call on the nameless stub left no entry.
  // What remains is Foo() and the two calls of Baz.
  EXPECT_EQ(notes(), (std::vector<std::string>{"Foo", "Foo.Bar:Baz", "Foo.Bar:Baz"}));
  parts.shared->notes.clear();
  parts.shared->stub_args = true;
  run_lua(L(), "Foo() Foo.Bar:Baz(1, 'abc', 2.5, nil, Qux) Foo.Bar(Foo, true)");
  // A first argument that is the parent stub itself is taken as self: Foo.Bar(Foo, true) is noted
  // as Foo:Bar(true). Fractions are printed with two decimals.
  EXPECT_EQ(notes(), (std::vector<std::string>{"Foo()", "Foo.Bar:Baz(1, \"abc\", 2.50, nil, Qux)",
                                               "Foo:Bar(true)"}));
}

TEST_F(StubState, HostModuleMembersBecomeStubFunctions) {
  // The module tables have to exist before they are indexed. Known must survive as it is, and the
  // nested Menu is covered as well.
  run_lua(L(), "Hud = { Menu = {} } Hud.Known = function() return 7 end");
  ASSERT_TRUE(index_host_modules(parts, kHostModuleNames));
  // The generated function returns no values at all, which select tells apart from a single nil.
  // GetAllWidgets is different and answers with an empty table.
  EXPECT_EQ(lua_string(L(), "return tostring(select('#', Hud.NoSuchThing()))"), "0");
  EXPECT_EQ(notes(), (std::vector<std::string>{"Hud.NoSuchThing"}));
  EXPECT_EQ(lua_string(L(), "return type(rawget(Hud, 'NoSuchThing'))"), "function");
  EXPECT_EQ(lua_string(L(), "local t = Hud.GetAllWidgets() return type(t) .. #t"), "table0");
  EXPECT_EQ(lua_number(L(), "return Hud.Known()"), 7);
  parts.shared->notes.clear();
  parts.shared->stub_args = true;
  run_lua(L(), "Hud.Menu.Open(3, 'x')");
  EXPECT_EQ(notes(), (std::vector<std::string>{"Hud.Menu.Open(3, \"x\")"}));
}

TEST_F(StubState, WrappedNativeRaisesAtCallerLine) {
  lua_State* L = this->L();
  ASSERT_TRUE(wrap_native(L, [](lua_State* L) { return native_fail(L, "runtime error: runtime error: bad guid"); }));
  lua_setglobal(L, "Fails");
  ASSERT_TRUE(wrap_native(L, [](lua_State* L) {
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    return native_ok(L, 2);
  }));
  lua_setglobal(L, "Gives");
  // The repeated prefix is stripped and the position of the calling Lua line is put in front.
  EXPECT_EQ(lua_error_of(L, "local a = 1\nFails()"), "test:2: bad guid");
  EXPECT_EQ(lua_string(L, "local a, b = Gives() return a .. ',' .. b"), "1,2");
  // Here the direct caller is pcall, a C function without a line, so the message has no position.
  EXPECT_EQ(lua_string(L, "local ok, e = pcall(Fails) return e"), "bad guid");
  EXPECT_EQ(lua_error_of(L, "local function f()\n  Fails()\nend\nf()"), "test:2: bad guid");
}

// The outcome of a chunk run as "=test": "ok " and its text result, or "error " and the error.
std::string outcome(lua_State* L, const std::string& code) {
  StackGuard guard(L);
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0) return "load " + pop_error_text(L);
  if (lua_pcall(L, 0, 1, 0) != 0) return "error " + pop_error_text(L);
  return std::string("ok ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
}

TEST_F(StubState, CheckedNativeAnswersAsTheLuaPair) {
  // A native boxed here becomes one checked C function; the same body behind a Lua proxy (which
  // the factory does not know) gets the Lua pair of wrapper and checker. Both must answer alike.
  lua_State* L = this->L();
  // pack puts the count first and uses select, so nils in the middle or at the end still show up
  // in the compared text.
  run_lua(L, R"(
function pack(...)
  local t = {select('#', ...)}
  for i = 1, select('#', ...) do t[#t + 1] = tostring((select(i, ...))) end
  return table.concat(t, ",")
end)");
  struct Body {
    const char* name;
    NativeBody body;
  };
  const Body bodies[] = {
      {"nothing", [](lua_State* L) { return native_ok(L, 0); }},
      {"echo", [](lua_State* L) { return native_ok(L, lua_gettop(L)); }},
      {"three", [](lua_State* L) {
         lua_pushnil(L);
         lua_pushnumber(L, 2);
         lua_pushliteral(L, "x");
         return native_ok(L, 3);
       }},
      {"raises", [](lua_State* L) {
         lua_pushliteral(L, "thrown");
         return lua_error(L);
       }},
      {"fails", [](lua_State* L) { return native_fail(L, "runtime error: runtime error: bad guid"); }},
  };
  const char* calls[] = {
      "return pack(F(nil, 2, nil))",
      "local a = 1\nlocal b, c = F(a)\nreturn pack(b, c)",
      "local ok, e = pcall(F, 'x')\nreturn pack(ok, e)",
      "local t = setmetatable({}, {__index = F})\nlocal v = t.key\nreturn pack(type(v), v == t)",
      "local function g(...)\n  local r = {F(...)}\n  return #r\nend\nreturn pack(g(1, 2))",
      "return pack(F(F(4, 5)))",
  };
  lua_getfield(L, LUA_REGISTRYINDEX, "kq_wrap");
  int wrap = lua_gettop(L);
  for (const Body& b : bodies) {
    ASSERT_TRUE(wrap_native(L, b.body));
    lua_setglobal(L, "Checked");
    // The chunk receives the raw native as its argument and returns a Lua closure around it, so
    // the wrapper sees a Lua function instead of a C one.
    ASSERT_EQ(luaL_loadstring(L, "local raw = ... return function(...) return raw(...) end"), 0);
    push_raw_native(L, b.body);
    lua_call(L, 1, 1);
    // The wrapper goes on top and is then moved below the proxy, the order lua_call needs:
    // function first, then its argument.
    lua_pushvalue(L, wrap);
    lua_insert(L, -2);
    lua_call(L, 1, 1);
    ASSERT_EQ(lua_tocfunction(L, -1), nullptr);  // the Lua pair, not the checked function
    lua_setglobal(L, "Paired");
    for (const char* call : calls) {
      std::string code(call);
      std::string checked = code, paired = code;
      // Each capital F is replaced until none is left. The loop ends because neither replacement
      // contains one, and the call texts must not use a capital F for anything else.
      for (std::size_t at; (at = checked.find('F')) != std::string::npos;) checked.replace(at, 1, "Checked");
      for (std::size_t at; (at = paired.find('F')) != std::string::npos;) paired.replace(at, 1, "Paired");
      EXPECT_EQ(outcome(L, checked), outcome(L, paired)) << b.name << ": " << code;
    }
  }
  lua_pop(L, 1);
  // Worked out for the failing body, the last one made.
  EXPECT_EQ(outcome(L, "local a = 1\nlocal b, c = Checked(a)\nreturn pack(b, c)"), "error test:2: bad guid");
  // The 2 is the number of values that pcall returned.
  EXPECT_EQ(outcome(L, "local ok, e = pcall(Checked, 'x')\nreturn pack(ok, e)"), "ok 2,false,bad guid");
  // A native reached by a tail call raises at that line, where the Lua pair's lost frame gave no
  // position.
  EXPECT_EQ(outcome(L, "local a = 1\nreturn Checked()"), "error test:2: bad guid");
  EXPECT_EQ(outcome(L, "local a = 1\nreturn Paired()"), "error bad guid");
}

TEST_F(StubState, NativeBoxIsCollected) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> weak = token;
  ASSERT_TRUE(wrap_native(L(), [token](lua_State* L) { return native_ok(L, 0); }));
  lua_pop(L(), 1);
  // With the function popped and this reference dropped, the boxed native holds the last one. The
  // token therefore outlives the reset and goes away when the collection destroys the box.
  token.reset();
  EXPECT_FALSE(weak.expired());
  lua_gc(L(), LUA_GCCOLLECT, 0);
  EXPECT_TRUE(weak.expired());
}

TEST_F(StubState, ValueTexts) {
  // Whole numbers print without decimals and others with two. Strings are quoted and escaped, a
  // stub shows its name, and functions and threads show their type.
  const std::pair<const char*, const char*> cases[] = {
      {"nil", "nil"},     {"true", "true"},   {"3", "3"},           {"3.0", "3"},
      {"2.5", "2.50"},    {"'abc'", "\"abc\""}, {"{}", "{}"},       {"print", "function"},
      {"Foo", "Foo"},     {"coroutine.create(function() end)", "thread"},    {"-7", "-7"},
      {"'a\"b'", "\"a\\\"b\""},
  };
  for (const auto& [code, want] : cases) {
    lua_State* L = this->L();
    ASSERT_EQ(luaL_loadstring(L, (std::string("return ") + code).c_str()), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(value_text(L, -1), want) << code;
    lua_pop(L, 1);
  }
  lua_pushstring(L(), std::string(50, 'x').c_str());
  // Long strings are cut to 40 characters inside the quotes, with no mark for the missing part.
  EXPECT_EQ(value_text(L(), -1), "\"" + std::string(40, 'x') + "\"");
  lua_pop(L(), 1);
}

TEST(LuaUtil, RuntimeErrorPrefixesAndLines) {
  EXPECT_EQ(strip_runtime_error("runtime error: runtime error: boom"), "boom");
  // The space belongs to the prefix, so this text is left alone.
  EXPECT_EQ(strip_runtime_error("runtime error:boom"), "runtime error:boom");
  EXPECT_EQ(join_lines("a\nb\r\nc"), "a | b | c");
  EXPECT_TRUE(matches_identifier("call zuvplayer now", "zuvplayer"));
  // The match needs a whole identifier: a following digit extends the name, while a dot, colon or
  // space ends it.
  EXPECT_FALSE(matches_identifier("zuvplayer2", "zuvplayer"));
  EXPECT_TRUE(matches_identifier("x.zuvplayer:init", "zuvplayer"));
}

}  // namespace
}  // namespace kq::game
