#include "kq-alpha/gamehud/script_calls.hpp"

#include <array>

#include "kq-alpha/settings/config.hpp"
#include "kq-core/float_text.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::alpha::gamehud {

std::expected<void, std::string> call_snippet(lua_State* L, std::string_view code, std::string_view label,
                                              const PushArgs& push_args, int nresults) {
  const int top = lua_gettop(L);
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

std::expected<std::uint32_t, std::string> fire_script_event(lua_State* L, std::string_view name,
                                                            const PushArgs& push_values) {
  game::StackGuard guard(L);
  lua_getglobal(L, "Event");
  if (!lua_istable(L, -1)) return std::unexpected(std::string("the scripts have no Event table"));
  lua_getfield(L, -1, "__kq_fire");
  if (!lua_isfunction(L, -1)) return std::unexpected(std::string("the scripts' Event has no __kq_fire"));
  game::push_string(L, name);
  int n = push_values ? push_values(L) : 0;
  if (auto r = game::pcall(L, 1 + n, 1); !r) return std::unexpected(r.error());
  double count = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
  return count > 0 ? static_cast<std::uint32_t>(count) : 0u;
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
    auto it = host.context->objects.find(1);
    if (it != host.context->objects.end()) {
      it->second.name = std::string(short_name);
      it->second.health = max_health;
      it->second.max_health = max_health;
    }
  }
  host.log.push_back(kq::format("{}: she plays {} ({} health)", label, hero_first_name(hero), kq::float_display(max_health)));
}

static void set_flag(game::ScriptHost& host, const char* key, bool on) {
  lua_State* L = host.L();
  lua_pushboolean(L, on ? 1 : 0);
  lua_setfield(L, LUA_REGISTRYINDEX, key);
}

void set_scripts_subtitles(game::ScriptHost& host, bool on) { set_flag(host, "kq_subtitles", on); }
void set_scripts_tutorials(game::ScriptHost& host, bool on) { set_flag(host, "kq_tutorials", on); }

bool scripts_flag(game::ScriptHost& host, const char* key) {
  lua_State* L = host.L();
  lua_getfield(L, LUA_REGISTRYINDEX, key);
  bool on = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return on;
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

void push_host_text(game::ScriptHost& host, std::string text) { host.log.push_back(std::move(text)); }

}  // namespace kq::alpha::gamehud
