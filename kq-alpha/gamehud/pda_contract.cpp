#include "kq-alpha/gamehud/pda_contract.hpp"

#include "kq-alpha/gamehud/script_calls.hpp"
#include "kq-game/lua_util.hpp"

namespace kq::alpha::gamehud {

namespace {

constexpr std::string_view kContract = R"(local objectives = ...
local flow = rawget(_G, "ZuvMissionFlow")
if type(flow) == "table" and type(flow.AddPdaMissionDetails) == "function" then
  flow.AddPdaMissionDetails("VzaCon001", objectives)
end
local pda = rawget(_G, "Pda")
if type(pda) == "table" and type(pda.Map) == "table" then
  pda.Map:SetSelectedMission({ sName = "VzaCon001" })
  pda.Map:SetMissionChangeAllowed({ bAllow = false })
end
)";

}  // namespace

std::expected<void, std::string> show_contract_in_pda(lua_State* L,
                                                      const std::vector<std::pair<std::string, std::string>>& objectives) {
  game::StackGuard guard(L);
  return call_snippet(L, kContract, "kq-hud contract", [&](lua_State* S) {
    lua_createtable(S, static_cast<int>(objectives.size()), 0);
    int i = 0;
    for (const auto& [id, icon] : objectives) {
      lua_createtable(S, 2, 0);
      game::push_string(S, id);
      lua_rawseti(S, -2, 1);
      game::push_string(S, icon);
      lua_rawseti(S, -2, 2);
      lua_rawseti(S, -2, ++i);
    }
    return 1;
  });
}

std::vector<LtiCall> take_lti_calls(lua_State* L) {
  game::StackGuard guard(L);
  std::vector<LtiCall> out;
  lua_getglobal(L, "__kq_lti");
  if (!lua_istable(L, -1)) return out;
  const int list = lua_gettop(L);
  const int n = static_cast<int>(lua_objlen(L, list));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, list, i);
    if (lua_istable(L, -1)) {
      lua_rawgeti(L, -1, 1);
      lua_rawgeti(L, -2, 2);
      if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING) {
        out.push_back({*game::read_string(L, -2), *game::read_string(L, -1)});
      }
    }
    lua_settop(L, list);
  }
  if (!out.empty()) {
    lua_newtable(L);
    lua_setglobal(L, "__kq_lti");
  }
  return out;
}

}  // namespace kq::alpha::gamehud
