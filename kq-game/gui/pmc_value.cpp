#include "kq-game/gui/pmc_value.hpp"

#include <string>

#include "kq-game/gui/protected_call.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game::gui {

std::optional<double> read_pmc_value(lua_State* L, std::string_view name) {
  StackGuard guard(L);
  std::optional<double> out;
  const std::string field(name);
  (void)protect(L, [&](lua_State* L) -> int {
    // Read raw, so that a missing table does not become one of the host's neutral stubs.
    lua_pushliteral(L, "ZuvPmc");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_type(L, -1) != LUA_TTABLE) return 0;
    lua_getfield(L, -1, field.c_str());
    if (lua_type(L, -1) != LUA_TFUNCTION) return 0;
    lua_call(L, 0, 1);
    if (lua_isnumber(L, -1)) out = lua_tonumber(L, -1);
    return 0;
  });
  return out;
}

}  // namespace kq::game::gui
