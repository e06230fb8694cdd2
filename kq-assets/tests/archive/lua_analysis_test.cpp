#include "kq-assets/archive/lua_analysis.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/lua_chunk_builder.hpp"

namespace kq::assets {
namespace {

using namespace kq::assets::testing;
using K = GlobalAccessKind;
using A = CallArgument;

LuaChunk compiled(std::string_view source) {
  auto c = parse_lua_chunk(compile_lua(source));
  EXPECT_TRUE(c);
  return c ? *c : LuaChunk{};
}

TEST(LuaAnalysis, CallOfPrintWithAString) {
  const LuaChunk c = compiled("print('x')");
  EXPECT_EQ(chunk_global_accesses(c, true), (std::vector<GlobalAccess>{{K::Read, "print"}}));
  const auto calls = chunk_definitions(c);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (CallRecord{"print", "x", std::vector<A>{{A::String{"x"}}}, 0, 0, 2}))
      << kq::debug(calls[0]);
}

TEST(LuaAnalysis, DottedPaths) {
  const LuaChunk c = compiled("a.b.c()");
  // The access memory keeps only globals; the call memory keeps whole paths.
  EXPECT_EQ(chunk_global_accesses(c, true),
            (std::vector<GlobalAccess>{{K::Read, "a"}, {K::GlobalField, "a.b"}, {K::FieldRead, "c"}}));
  const auto calls = chunk_definitions(c);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (CallRecord{"a.b.c", std::nullopt, std::vector<A>{}, 0, 0, 3})) << kq::debug(calls[0]);
}

TEST(LuaAnalysis, ArgumentKinds) {
  const LuaChunk c = compiled(
      "local x = 1\nlocal a, b, c\n"
      "Register('car', 5, {}, function() end, nil, package.seeall, a, b, x + 1)\n"
      "f(...)\nf(g())\nlocal t = {}\nt.h('no')\nreturn Tail('y')");
  const auto calls = chunk_definitions(c);
  ASSERT_EQ(calls.size(), 5u) << kq::debug(calls);
  EXPECT_EQ(calls[0].callee, "Register");
  EXPECT_EQ(calls[0].first_argument, std::optional<std::string>("car"));
  // LOADNIL over a, b and c marks each of them nil.
  EXPECT_EQ(calls[0].arguments,
            (std::vector<A>{{A::String{"car"}}, {A::Number{5}}, {A::Table{}}, {A::Function{}}, {A::Nil{}},
                            {A::Global{"package.seeall"}}, {A::Nil{}}, {A::Nil{}}, {A::Unknown{}}}))
      << kq::debug(calls[0]);
  EXPECT_EQ(calls[1].callee, "f");
  EXPECT_EQ(calls[1].arguments, std::nullopt);  // a variable number of arguments
  EXPECT_EQ(calls[2].callee, "g");
  EXPECT_EQ(calls[3].callee, "f");
  EXPECT_EQ(calls[3].arguments, std::nullopt);
  // A local table's field is not a global path; the tail call is recorded.
  EXPECT_EQ(calls[4].callee, "Tail");
  EXPECT_EQ(calls[4].first_argument, std::optional<std::string>("y"));
  EXPECT_EQ(c.main.code[calls[4].call_position] & 0x3F, 29u);
}

TEST(LuaAnalysis, NestedPrototypesComeAfterTheirParent) {
  const LuaChunk c = compiled(
      "local function h() local function i() return deep end return gx, Mod.field end\n"
      "Result = gy\nobj:method()\nreturn h");
  EXPECT_EQ(chunk_global_accesses(c, true),
            (std::vector<GlobalAccess>{{K::Read, "gy"},
                                       {K::Write, "Result"},
                                       {K::Read, "obj"},
                                       {K::FieldRead, "method"},
                                       {K::Read, "gx"},
                                       {K::Read, "Mod"},
                                       {K::GlobalField, "Mod.field"},
                                       {K::Read, "deep"}}));
  const LuaChunk d = compiled("local function f() Declare('inner') end Declare('outer')");
  const auto calls = chunk_definitions(d);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].first_argument, std::optional<std::string>("outer"));
  EXPECT_EQ(calls[0].prototype_index, 0u);
  EXPECT_EQ(calls[1].first_argument, std::optional<std::string>("inner"));
  EXPECT_EQ(calls[1].prototype_index, 1u);
}

TEST(LuaAnalysis, StringConstantsInPrototypeOrder) {
  const LuaChunk c = compiled("local s = 'a' .. 'b' local function f() return 'c', 'a' end return 1, 'd'");
  const auto strings = chunk_string_constants(c);
  EXPECT_EQ(strings, (std::vector<std::string_view>{"a", "b", "d", "c", "a"}));
}

TEST(LuaAnalysis, Lua50Layout) {
  const LuaChunk c = compiled("a.b.c() Foo = print x:y()");
  const LuaChunk old = to_lua50_code(c);
  EXPECT_EQ(chunk_global_accesses(old, false), chunk_global_accesses(c, true));
  EXPECT_EQ(chunk_global_accesses(old, false).size(), 7u);
}

// Each source leaves a global in a register that a later instruction writes along with others
// (or that a closure's upvalue list seems to write); a register memory that kept the earlier
// global would read the field as one of that global's.
TEST(LuaAnalysis, EveryRegisterAnInstructionWritesIsForgotten) {
  struct Case {
    const char* what;
    const char* source;
    std::uint32_t opcode;  // the instruction under test
  };
  const Case cases[] = {
      {"CALL results", "local ok, mod = pcall(require, 'm')\nmod.init('a')", 28},
      {"TAILCALL", "if c then return f(G, H, I, J, K) end\nfor k, v in next, T do v.x() end", 29},
      {"LOADNIL range", "local t = {G, H}\nlocal a, b; b.x()", 3},
      {"VARARG", "local t = {G, H}\nlocal a, b = ...; b.x()", 37},
      {"TFORLOOP", "for k, v in pairs(T) do v = G end\nfor k, v in next, T do v.x() end", 33},
      {"FORLOOP", "for i = 1, 2 do i = G end\nfor i = 1, 2 do i.x() end", 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LuaChunk chunk = compiled(c.source);
    bool has_opcode = false;
    for (std::uint32_t i : chunk.main.code) has_opcode |= (i & 0x3F) == c.opcode;
    EXPECT_TRUE(has_opcode);
    std::vector<std::string> fields;
    for (const auto& a : chunk_global_accesses(chunk, true)) {
      if (a.kind == K::GlobalField) fields.push_back(a.name);
      if (a.kind == K::FieldRead) fields.push_back("?." + a.name);
    }
    const std::string field = std::string(c.source).find("init") != std::string::npos ? "?.init" : "?.x";
    EXPECT_EQ(fields, std::vector<std::string>{field});
    for (const auto& call : chunk_definitions(chunk)) {
      EXPECT_TRUE(call.callee.find('.') == std::string::npos) << kq::debug(call);
    }
  }
}

TEST(LuaAnalysis, UpvalueListOfAClosureWritesNoRegister) {
  // After CLOSURE, a MOVE 0 1 names the captured y; it is no instruction of its own.
  const LuaChunk c = compiled("local t, y = T, 2\nDeclare(function() return y end, t) local z = t.f");
  const auto calls = chunk_definitions(c);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments, (std::vector<A>{{A::Function{}}, {A::Global{"T"}}})) << kq::debug(calls[0]);
  EXPECT_EQ(chunk_global_accesses(c, true),
            (std::vector<GlobalAccess>{{K::Read, "T"}, {K::Read, "Declare"}, {K::GlobalField, "T.f"}}));
}

std::uint32_t abc(std::uint32_t op, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  return op | a << 6 | c << 14 | b << 23;
}
std::uint32_t abx(std::uint32_t op, std::uint32_t a, std::uint32_t bx) { return op | a << 6 | bx << 14; }

TEST(LuaAnalysis, OperandsOutsideTheirRange) {
  LuaChunk c;
  c.main.constants = {LuaConstant{std::string("g")}, LuaConstant{1.0}};
  c.main.code = {
      abx(5, 0, 99),             // GETGLOBAL of a constant past the list: nothing
      abx(5, 0, 1),              // GETGLOBAL of a number constant: nothing
      abx(5, 1, 0),              // GETGLOBAL g into register 1
      abc(6, 2, 1, 0x100 | 50),  // GETTABLE with a constant past the list: nothing
      abc(6, 2, 300, 0x100),     // GETTABLE from register 300: reads as empty
      abc(6, 2, 1, 0x100),       // GETTABLE g.g
      abc(6, 3, 1, 5),           // GETTABLE with a register key: nothing
      abc(28, 1, 1, 1),          // CALL g()
      abc(28, 1, 1, 1),          // the CALL emptied register 1
  };
  EXPECT_EQ(chunk_global_accesses(c, true),
            (std::vector<GlobalAccess>{{K::Read, "g"}, {K::FieldRead, "g"}, {K::GlobalField, "g.g"}}));
  const auto calls = chunk_definitions(c);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (CallRecord{"g", std::nullopt, std::vector<A>{}, 0, 2, 7}));
}

}  // namespace
}  // namespace kq::assets
