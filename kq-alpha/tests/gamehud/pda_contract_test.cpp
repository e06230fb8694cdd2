// The contract handed to the PDA scripts and the interface-library queue, in a bare Lua state.
#include <gtest/gtest.h>

#include "kq-alpha/gamehud/pda_contract.hpp"

namespace kq::alpha::gamehud {
namespace {

// Owns the Lua state and closes it on destruction, so no pointer taken from L may outlive the
// object.
struct Lua {
  lua_State* L = luaL_newstate();
  Lua() { luaL_openlibs(L); }
  ~Lua() { lua_close(L); }
  // ASSERT_EQ returns from run alone: after a broken chunk the calling test is marked failed but
  // still goes on.
  void run(const char* code) { ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1); }
  // Empties the whole stack on entry and exit, so values a caller keeps there are lost. The text
  // is copied before the last settop, since Lua may free the string once it is popped. A boolean
  // or table result reads as "nil", which is why callers ask for strings or numbers.
  std::string eval(const char* expr) {
    lua_settop(L, 0);
    std::string code = std::string("return ") + expr;
    EXPECT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
    std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
    lua_settop(L, 0);
    return out;
  }
};

// Each stub appends one entry to log, so a test can check both the calls and their order in one
// string. An objective is read by position, so {"M01.Obj.1", "icon_a"} becomes "M01.Obj.1/icon_a".
constexpr const char* kPdaStubs = R"(
  log = {}
  ZuvMissionFlow = { AddPdaMissionDetails = function(name, objectives)
    local parts = { name }
    for _, o in ipairs(objectives) do parts[#parts + 1] = o[1] .. "/" .. o[2] end
    log[#log + 1] = table.concat(parts, " ")
  end }
  Pda = { Map = {} }
  function Pda.Map:SetSelectedMission(t) log[#log + 1] = "select " .. t.sName end
  function Pda.Map:SetMissionChangeAllowed(t) log[#log + 1] = "allow " .. tostring(t.bAllow) end
)";

TEST(PdaContract, ObjectivesReachTheScripts) {
  Lua lua;
  lua.run(kPdaStubs);
  ASSERT_TRUE(show_contract_in_pda(lua.L, {{"M01.Obj.1", "icon_a"}, {"M01.Obj.2", "icon_b"}}));
  EXPECT_EQ(lua.eval("table.concat(log, '; ')"),
            "VzaCon001 M01.Obj.1/icon_a M01.Obj.2/icon_b; select VzaCon001; allow false");
  EXPECT_EQ(lua_gettop(lua.L), 0);
}

TEST(PdaContract, MissingOrOddTablesAreLeftAlone) {
  Lua bare;
  EXPECT_TRUE(show_contract_in_pda(bare.L, {{"a", "b"}}));

  Lua odd;
  odd.run(kPdaStubs);
  // With a number in place of the table both map calls are skipped without an error, while the
  // mission details are still logged.
  odd.run("Pda.Map = 5");
  EXPECT_TRUE(show_contract_in_pda(odd.L, {}));
  EXPECT_EQ(odd.eval("table.concat(log, '; ')"), "VzaCon001");

  Lua failing;
  failing.run(kPdaStubs);
  failing.run("function Pda.Map:SetSelectedMission() error('no map yet') end");
  auto r = show_contract_in_pda(failing.L, {});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("no map yet"), std::string::npos);
  EXPECT_EQ(failing.eval("#log"), "1");  // the tracking lock never ran
}

TEST(PdaContract, TakeLtiCalls) {
  Lua lua;
  // The __index function answers any name, so calls need no stub of their own. A missing argument
  // is stored as "", because a nil would leave the pair without its second value.
  lua.run(R"(__kq_lti = {}
             LTILibName = setmetatable({}, { __index = function(_, name)
               return function(arg) __kq_lti[#__kq_lti + 1] = { name, arg == nil and "" or tostring(arg) } end
             end })
             LTILibName.LTIVideoSetVsync(1)
             LTILibName.applyChanges())");
  EXPECT_EQ(take_lti_calls(lua.L), (std::vector<LtiCall>{{"LTIVideoSetVsync", "1"}, {"applyChanges", ""}}));
  EXPECT_EQ(lua.eval("#__kq_lti"), "0");
  EXPECT_TRUE(take_lti_calls(lua.L).empty());

  // The 7 is no table and is skipped without losing the valid pair after it.
  lua.run("__kq_lti = { 7, { 'a', 'b' } }");
  EXPECT_EQ(take_lti_calls(lua.L), (std::vector<LtiCall>{{"a", "b"}}));
  lua.run("__kq_lti = { 7 }");
  EXPECT_TRUE(take_lti_calls(lua.L).empty());
  EXPECT_EQ(lua.eval("#__kq_lti"), "1");  // nothing taken: the table stays
  lua.run("__kq_lti = 'x'");
  EXPECT_TRUE(take_lti_calls(lua.L).empty());
}

}  // namespace
}  // namespace kq::alpha::gamehud
