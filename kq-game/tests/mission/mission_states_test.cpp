/*
 * Checks what the host reads out of the mission scripts' Lua state: the contract lists and the
 * text of the save data. Each test makes a host, defines the Lua globals or module functions that
 * the readers call, and compares the C++ result or error. The save test also goes the other way,
 * handing the text back to the host and evaluating it.
 */
#include "kq-game/mission/mission_states.hpp"

#include <gtest/gtest.h>

#include "kq-game/host/lua_util.hpp"
#include "kq-game/tests/mission/mission_fixture.hpp"

namespace kq::game {
namespace {

using testing::chunk;
using testing::lua_string;
using testing::make_host;
using testing::run_lua;

TEST(MissionStates, ContractsFromTheFlowModule) {
  auto host = make_host();
  lua_State* L = host->L();
  run_lua(L, "SasMissionFlow = 5");
  ASSERT_FALSE(read_mission_states(*host));  // the Lua error of the indexing
  run_lua(L, R"(
SasMissionFlow = {
  GetMissionStates = function() return { { 'b_job', 'complete' }, { 'a_job', 'complete' }, { 'c_job', 'active' },
                                          { 'd_job', 'locked' } } end,
  SaveSingleton = function() return { tActiveMissions = { z_offer = true, y_offer = true } } end,
}
)");
  auto states = script_mission_states(*host);
  ASSERT_TRUE(states) << states.error();
  // Done jobs come back sorted although the script lists b_job first. The locked job appears in no
  // list, and the offers are the keys of tActiveMissions.
  EXPECT_EQ(*states, (MissionStates{{"a_job", "b_job"}, {"c_job"}, {"y_offer", "z_offer"}}));
  EXPECT_EQ(kq::display(*states), "2 done [a_job b_job], active [c_job], on offer [y_offer z_offer]");
  // No return value and a false one both count as empty, not as errors.
  run_lua(L, "SasMissionFlow = { GetMissionStates = function() end, SaveSingleton = function() return false end }");
  states = read_mission_states(*host);
  ASSERT_TRUE(states) << states.error();
  EXPECT_EQ(kq::display(*states), "0 done [], active [], on offer []");
  run_lua(L, "SasMissionFlow.GetMissionStates = function() return { { {}, 'complete' } } end");
  EXPECT_EQ(read_mission_states(*host).error(), "error converting Lua table to String");
}

TEST(MissionStates, SaveTextRoundTripsAGuidAndCutsASelfReference) {
  // GenerateSaveData reads data from its own module, so the table must be stored in that script's
  // entry as well as built globally.
  auto host = make_host({{0xB4420059u, chunk("function GenerateSaveData() return data end")}});
  lua_State* L = host->L();
  run_lua(L, R"(
data = { guid = Sys.StringToGuid('0x5'), text = 'say "hi"\\', list = { 1, 2 } }
data.me = data
Scripts['b4420059'].data = data
)");
  auto text = script_save_text(*host);
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("[\"guid\"]=Sys.StringToGuid(\"0x00000005\"),"), std::string::npos) << *text;
  EXPECT_NE(text->find("[\"me\"]=nil,"), std::string::npos) << *text;

  // The next boot reads the handed-in text back as data.
  set_saved_script_text(*host, *text);
  ASSERT_TRUE(host->context->saved);
  set_saved_script_text(*host, *text);  // the old one dropped
  StackGuard guard(L);
  // On success the value is left on top of the stack, where lua_setglobal takes it.
  ASSERT_TRUE(evaluate_save_text(L, *host->context->saved));
  lua_setglobal(L, "back");
  // The pieces are userdata, nil for the cut self-reference, the text with its quotes and
  // backslash intact, 2 from the list and 5 from the guid.
  EXPECT_EQ(lua_string(L, "return type(back.guid) .. tostring(back.me) .. back.text .. back.list[2] .. "
                          "Sys.GuidToString(back.guid)"),
            "userdatanilsay \"hi\"\\25");
}

}  // namespace
}  // namespace kq::game
