#include "kq-game/mission/script_events.hpp"

#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

namespace {

// Reads a global, or a field of the table on top, under a protected call (a metamethod may
// raise); the value is left on top.
int read_global(lua_State* L) {
  lua_getglobal(L, static_cast<const char*>(lua_touserdata(L, 1)));
  return 1;
}
int read_field(lua_State* L) {
  lua_getfield(L, 1, static_cast<const char*>(lua_touserdata(L, 2)));
  return 1;
}

}  // namespace

std::string lua_conversion_error(lua_State* L, int index, std::string_view to, std::string_view why) {
  std::string text = kq::format("error converting Lua {} to {}", lua_typename(L, lua_type(L, index)), to);
  if (!why.empty()) text += kq::format(" ({})", why);
  return text;
}

std::expected<std::size_t, std::string> fire_script_event(lua_State* L, std::string_view name,
                                                          const PushEventArgs& push_args) {
  StackGuard guard(L);
  const int base = lua_gettop(L);
  // The arguments first, so that a failure to make them comes before any call.
  const int nargs = push_args ? push_args(L) : 0;
  lua_pushcfunction(L, read_global);
  lua_pushlightuserdata(L, const_cast<char*>("Event"));
  if (auto r = pcall(L, 1, 1); !r) return std::unexpected(r.error());
  const int event = lua_gettop(L);
  if (lua_isnil(L, event)) return 0;
  if (!lua_istable(L, event)) return std::unexpected(lua_conversion_error(L, event, "table"));
  lua_pushcfunction(L, read_field);
  lua_pushvalue(L, event);
  lua_pushlightuserdata(L, const_cast<char*>("__kq_fire"));
  // A failed read counts as no function.
  if (!pcall(L, 2, 1) || !lua_isfunction(L, -1)) return 0;
  push_string(L, name);
  for (int i = 1; i <= nargs; ++i) lua_pushvalue(L, base + i);
  if (auto r = pcall(L, 1 + nargs, 1); !r) return std::unexpected(r.error());
  const int answer = lua_gettop(L);
  if (lua_type(L, answer) != LUA_TNUMBER) return std::unexpected(lua_conversion_error(L, answer, "usize"));
  const double count = lua_tonumber(L, answer);
  if (count < 0) return std::unexpected(lua_conversion_error(L, answer, "usize", "out of range"));
  return sat_cast<std::size_t>(count);
}

}  // namespace kq::game
