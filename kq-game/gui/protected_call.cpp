/*
 * Runs a std::function inside a protected Lua call by passing its address as an extra last
 * argument, which trampoline pops before the body looks at its own arguments.
 */
#include "kq-game/gui/protected_call.hpp"

#include "kq-game/host/lua_util.hpp"

namespace kq::game::gui {

namespace {

int trampoline(lua_State* L) {
  auto* fn = static_cast<const std::function<int(lua_State*)>*>(lua_touserdata(L, lua_gettop(L)));
  lua_pop(L, 1);
  return (*fn)(L);
}

}  // namespace

std::expected<void, std::string> protect(lua_State* L, const std::function<int(lua_State*)>& body, int nargs,
                                         int nresults) {
  lua_pushcfunction(L, trampoline);
  // The function has to lie below its arguments; with `nargs` 0 this moves nothing.
  lua_insert(L, -(nargs + 1));
  // Only the address travels, which is enough because `body` outlives the call.
  lua_pushlightuserdata(L, const_cast<std::function<int(lua_State*)>*>(&body));
  return pcall(L, nargs + 1, nresults);
}

}  // namespace kq::game::gui
