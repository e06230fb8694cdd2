/*
 * Carries values between Lua and an owned tree, and writes that tree as debug text. Reading walks
 * a Lua table depth first and copies what it finds, so the result does not depend on the Lua
 * state. Writing rebuilds the tree on the Lua stack; whatever may raise a Lua error goes through
 * one protected call, which gives the error back as text. Event tables are built the same way.
 */
#include "kq-game/gui/hud_value.hpp"

#include <cstdint>

#include "kq-core/utf8.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game::gui {

void debug_fmt(kq::DebugFormatter& f, const HudValue& v) {
  switch (v.v.index()) {
    case 0: f.unit("Nil"); break;
    case 1: f.tuple("Bool").field(std::get<bool>(v.v)).finish(); break;
    case 2: f.tuple("Number").field(std::get<double>(v.v)).finish(); break;
    case 3: f.tuple("Text").field(std::get<std::string>(v.v)).finish(); break;
    case 4: f.tuple("Guid").field(std::get<HudGuid>(v.v).value).finish(); break;
    default: {
      // Written out here: a table converts to a HudValue, so a generic list form would
      // come back to this function.
      f.write("Table([");
      bool first = true;
      for (const auto& p : std::get<HudValue::Table>(v.v)) {
        if (!first) f.write(", ");
        first = false;
        debug_fmt(f, p);
      }
      f.write("])");
      break;
    }
  }
}

void debug_fmt(kq::DebugFormatter& f, const HudPair& p) {
  f.tuple("").field(p.key).field(p.value).finish();
}

HudValue hud_value_from_lua(lua_State* L, int index, std::uint32_t depth) {
  // A negative index counts from the top and would shift as the loop below pushes keys and values.
  // With 5 values on the stack, -1 becomes 5.
  int abs = index < 0 ? lua_gettop(L) + index + 1 : index;
  switch (lua_type(L, abs)) {
    case LUA_TBOOLEAN: return HudValue(lua_toboolean(L, abs) != 0);
    case LUA_TLIGHTUSERDATA:
      // The scripts' guids are 32-bit values carried in the pointer.
      return HudValue(HudGuid{static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(lua_touserdata(L, abs)))});
    case LUA_TNUMBER: return HudValue(static_cast<double>(lua_tonumber(L, abs)));
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, abs, &len);
      // Lua's own length is used, so zero bytes inside the string are kept. The type was checked
      // first, so lua_tolstring does not turn a number key into a string in place, which would
      // confuse lua_next.
      return HudValue(kq::lossy_utf8(std::string_view(s, len)));
    }
    case LUA_TTABLE: {
      // The outermost table has depth 0, so a fifth level arrives with 4 and becomes Nil, and its
      // parent leaves out that pair.
      if (depth >= kHudValueMaxDepth) return {};
      lua_checkstack(L, 4);
      HudValue::Table out;
      lua_pushnil(L);
      while (lua_next(L, abs) != 0) {
        HudValue key = hud_value_from_lua(L, -2, depth + 1);
        HudValue value = hud_value_from_lua(L, -1, depth + 1);
        // Takes off the value but leaves the key, which lua_next needs to find the next pair. This
        // must come before the skip below.
        lua_pop(L, 1);
        if (key.is_nil() || value.is_nil()) continue;
        out.push_back({std::move(key), std::move(value)});
      }
      return HudValue(std::move(out));
    }
    default: return {};
  }
}

namespace {

// Holds references and no owned data, so a Lua error that jumps out of the recursion leaves
// nothing undestroyed. For equal keys in a table the later pair wins.
void push_value(lua_State* L, const HudValue& v) {
  switch (v.v.index()) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushboolean(L, std::get<bool>(v.v) ? 1 : 0); break;
    case 2: lua_pushnumber(L, std::get<double>(v.v)); break;
    case 3: push_string(L, std::get<std::string>(v.v)); break;
    case 4: push_guid(L, std::get<HudGuid>(v.v).value); break;
    default: {
      const auto& table = std::get<HudValue::Table>(v.v);
      luaL_checkstack(L, 4, "HUD value too deep");
      lua_newtable(L);
      for (const auto& p : table) {
        push_value(L, p.key);
        push_value(L, p.value);
        // Raises "table index is nil" (or NaN) for a game-made pair with such a key.
        lua_settable(L, -3);
      }
      break;
    }
  }
}

int push_value_protected(lua_State* L) {
  const auto* v = static_cast<const HudValue*>(lua_touserdata(L, 1));
  push_value(L, *v);
  return 1;
}

// Lets the name travel through the single pointer that run_protected passes on.
struct EventArgs {
  std::string_view name;
};

int push_event_protected(lua_State* L) {
  const auto* a = static_cast<const EventArgs*>(lua_touserdata(L, 1));
  lua_createtable(L, 0, 2);
  push_string(L, a->name);
  lua_setfield(L, -2, "EventType");
  push_guid(L, 1);
  lua_setfield(L, -2, "uPlayerGuid");
  return 1;
}

std::expected<void, std::string> run_protected(lua_State* L, lua_CFunction fn, const void* arg) {
  lua_pushcfunction(L, fn);
  lua_pushlightuserdata(L, const_cast<void*>(arg));
  return pcall(L, 1, 1);
}

}  // namespace

std::expected<void, std::string> hud_value_into_lua(lua_State* L, const HudValue& v) {
  // Plain values cannot fail; a table is built under a protected call so that its first
  // failure abandons the whole value and comes back as text.
  if (v.v.index() != 5 && v.v.index() != 3) {
    push_value(L, v);
    return {};
  }
  return run_protected(L, push_value_protected, &v);
}

std::expected<void, std::string> new_gui_event(lua_State* L, std::string_view name) {
  EventArgs args{name};
  return run_protected(L, push_event_protected, &args);
}

}  // namespace kq::game::gui
