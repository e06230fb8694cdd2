/*
 * Helpers between the HUD and the Lua state: running a piece of script text, writing the played
 * hero into the scripts' player object, and turning a Lua value into text for the logs.
 * call_snippet leaves its results on the stack, so its caller must read and remove them.
 */
#include "kq-alpha/gamehud/script_calls.hpp"

#include <array>

#include "kq-alpha/settings/config.hpp"
#include "kq-core/float_text.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::alpha::gamehud {

// `push_args` must return exactly the number of values it pushed, since the call takes that many
// from above the function; an empty one means no arguments. A failure restores the stack to its
// old height.
std::expected<void, std::string> call_snippet(lua_State* L, std::string_view code, std::string_view label,
                                              const PushArgs& push_args, int nresults) {
  const int top = lua_gettop(L);
  // The leading "=" makes Lua show the label as it is in error messages.
  if (auto r = game::load_text_chunk(L, code, kq::format("={}", label)); !r) {
    lua_settop(L, top);
    return std::unexpected(r.error());
  }
  int n = push_args ? push_args(L) : 0;
  if (auto r = game::pcall(L, n, nresults); !r) {
    lua_settop(L, top);
    return std::unexpected(r.error());
  }
  return {};
}

namespace {

// The wire's hero number; none of the three (255 among them) plays as Torben.
Hero hero_of(std::uint8_t hero) { return hero < 3 ? static_cast<Hero>(hero) : Hero::Torben; }

}  // namespace

std::string_view hero_first_name(std::uint8_t hero) { return hero_display_name(hero_of(hero)); }

std::string_view setup_first_name(std::uint8_t hero) { return hero_first_name(hero); }

void set_scripts_hero(game::ScriptHost& host, std::uint8_t hero, float max_health, std::string_view label) {
  const std::string_view short_name = hero_name(hero_of(hero));
  if (host.context) {
    // Without a context or an object 1 nothing is updated, but the line below is still logged.
    auto it = host.context->objects.find(1);
    if (it != host.context->objects.end()) {
      it->second.name = std::string(short_name);
      it->second.health = max_health;
      it->second.max_health = max_health;
    }
  }
  host.log.push_back(kq::format("{}: she plays {} ({} health)", label, hero_first_name(hero), kq::float_display(max_health)));
}

std::string describe_script_value(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNIL:
      return "nil";
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TLIGHTUSERDATA:
      return "lightuserdata";
    case LUA_TNUMBER: {
      double v = lua_tonumber(L, index);
      if (game::is_lua_integer(v)) return kq::format("{}", static_cast<long long>(v));
      return kq::float_display(v);
    }
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, index, &len);
      return std::string(s, len);
    }
    case LUA_TTABLE: {
      // Pushing the key shifts negative indices, so they are made absolute first: with 5 values on
      // the stack, -3 becomes 3. A positive index is used as given.
      const int table = lua_gettop(L) + (index < 0 ? index + 1 : 0);
      lua_pushstring(L, "__kq_stub");
      lua_rawget(L, index < 0 ? table : index);
      std::string out = lua_isstring(L, -1) ? std::string(lua_tostring(L, -1)) : std::string("{}");
      lua_pop(L, 1);
      return out;
    }
    default:
      return lua_typename(L, lua_type(L, index));
  }
}

}  // namespace kq::alpha::gamehud
