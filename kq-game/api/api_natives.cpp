/*
 * Binds lists of C++ functions into tables of Lua globals. The path is walked or built first, then
 * each function is boxed with shared ownership of the host context, which keeps the context alive
 * as long as Lua holds the closure. The first failure stops the loop, and entries set before it
 * stay.
 */
#include "kq-game/api/api_natives.hpp"

#include "kq-game/host/lua_util.hpp"

namespace kq::game {

void push_module_table(lua_State* L, std::string_view dotted) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  for (;;) {
    size_t dot = dotted.find('.', start);
    std::string_view part = dotted.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    push_string(L, part);
    lua_rawget(L, -2);
    if (lua_type(L, -1) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      push_string(L, part);
      lua_pushvalue(L, -2);
      // The stack holds parent, new table, name, new table, so -4 is the parent. The call pops the
      // upper two, leaving the new table on top for the next step.
      lua_rawset(L, -4);
    }
    lua_remove(L, -2);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
}

std::expected<void, std::string> register_native_table(LuaParts& parts, std::shared_ptr<HostContext> host,
                                                       std::string_view dotted,
                                                       std::span<const NativeEntry> natives) {
  lua_State* L = parts.L();
  StackGuard guard(L);
  push_module_table(L, dotted);
  int table = lua_gettop(L);
  for (const auto& entry : natives) {
    ApiNative fn = entry.native;
    auto body = [host, fn](lua_State* L) -> int {
      HostBorrow held(*host);
      return fn(L, *host);
    };
    if (auto r = set_native(L, table, entry.name, body); !r) return r;
  }
  return {};
}

}  // namespace kq::game
