/*
 * Hands a contract's objectives to the mission flow and PDA tables through a fixed Lua chunk, and
 * drains the scripts' global call queue into C++ values, with both functions returning the Lua
 * stack to the height they found.
 */
#include "kq-alpha/gamehud/pda_contract.hpp"

#include "kq-game/host/lua_util.hpp"

namespace kq::alpha::gamehud {
namespace {

// Arguments: the objectives and the globals table (read without metamethods).
constexpr const char* kContractSnippet = R"lua(
local objectives, G = ...
local flow = rawget(G, "ZuvMissionFlow")
if type(flow) == "table" and type(flow.AddPdaMissionDetails) == "function" then
  flow.AddPdaMissionDetails("VzaCon001", objectives)
end
local pda = rawget(G, "Pda")
if type(pda) == "table" and type(pda.Map) == "table" then
  pda.Map:SetSelectedMission({ sName = "VzaCon001" })
  pda.Map:SetMissionChangeAllowed({ bAllow = false })
end
)lua";

}  // namespace

std::expected<void, std::string> show_contract_in_pda(lua_State* L, const ContractObjectives& objectives) {
  const int top = lua_gettop(L);
  if (auto loaded = game::load_text_chunk(L, kContractSnippet, "=kq-hud contract"); !loaded) {
    lua_settop(L, top);
    return loaded;
  }
  // The chunk is already on the stack, so the objectives table and then the globals table must
  // follow it in this order to arrive as its two arguments.
  lua_createtable(L, static_cast<int>(objectives.size()), 0);
  int i = 1;
  for (const auto& [text, icon] : objectives) {
    lua_createtable(L, 2, 0);
    game::push_string(L, text);
    lua_rawseti(L, -2, 1);
    game::push_string(L, icon);
    lua_rawseti(L, -2, 2);
    lua_rawseti(L, -2, i++);
  }
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  auto result = game::pcall(L, 2, 0);
  // The result already holds any error text, so dropping the whole stack here loses nothing.
  lua_settop(L, top);
  return result;
}

std::vector<LtiCall> take_lti_calls(lua_State* L) {
  const int top = lua_gettop(L);
  lua_pushstring(L, "__kq_lti");
  lua_rawget(L, LUA_GLOBALSINDEX);
  std::vector<LtiCall> calls;
  if (lua_istable(L, -1)) calls = read_lti_calls(L, -1);
  lua_settop(L, top);
  // The queue is replaced only after it has been read. An empty or missing queue leaves the global
  // untouched.
  if (!calls.empty()) {
    lua_pushstring(L, "__kq_lti");
    lua_newtable(L);
    lua_rawset(L, LUA_GLOBALSINDEX);
  }
  return calls;
}

}  // namespace kq::alpha::gamehud
