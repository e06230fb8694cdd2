/*
 * Picks guids by state, faction or distance, matches names, calls script functions with arguments
 * unpacked from a table, and copies Lua tables into C++ values. The two proximity selectors ask
 * `EventWorld` for positions and pass over an object that has none. Handler calls go through
 * `call_with_packed_args`, which expands the argument table under one protected call and runs the
 * function under a second; `call_deferred_handlers` repeats that for a list and gathers the
 * outcomes. The table readers use raw access, so no metamethod runs, and they leave the stack as
 * they found it.
 */
#include "kq-game/mission/watch_routines.hpp"

#include <algorithm>
#include <cmath>

#include "kq-core/ascii.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

namespace {

bool holds(std::span<const std::uint32_t> list, std::uint32_t v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Pushes t[1], t[2], ... of the table (argument 1) up to the first nil; metamethods run, so
// this goes under a protected call.
int push_packed(lua_State* L) {
  // The return value is the number of values pushed: for {7, 8} the read at i = 3 gives nil, which
  // is popped, and 2 is returned.
  for (int i = 1;; ++i) {
    // The table decides how many (an `__index` may never answer nil): past what the stack
    // takes, the call fails.
    if (!lua_checkstack(L, 2)) return luaL_error(L, "stack overflow (too many arguments)");
    lua_pushinteger(L, i);
    lua_gettable(L, 1);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      return i - 1;
    }
  }
}

// The conversion is done on a copy because `table_pairs_as_text` passes the key of a running
// `lua_next`; a number key turned into a string in place would break the traversal. The length is
// passed on, so embedded zero bytes are kept.
std::optional<std::string> plain_text(lua_State* L, int index) {
  const int type = lua_type(L, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return std::nullopt;
  lua_pushvalue(L, index);  // lua_tolstring turns a number into a string in place
  size_t len = 0;
  const char* s = lua_tolstring(L, -1, &len);
  std::string out(s, len);
  lua_pop(L, 1);
  return out;
}

}  // namespace

std::optional<std::string> param_text_lower(lua_State* L, int table_index, int position) {
  if (lua_type(L, table_index) != LUA_TTABLE) return std::nullopt;
  lua_rawgeti(L, table_index, position);
  auto text = read_string(L, -1);
  lua_pop(L, 1);
  if (!text) return std::nullopt;
  return kq::ascii_lower(*text);
}

bool name_matches(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern == "*") return true;
  // "boss**" against "Boss.two.x" compares "Boss" with "boss" and matches. A name without a dot is
  // compared whole, since `find` then gives npos and `substr` takes everything.
  if (pattern.ends_with("**")) {
    return kq::ascii_iequals(name.substr(0, name.find('.')), pattern.substr(0, pattern.size() - 2));
  }
  return kq::ascii_iequals(pattern, name);
}

std::vector<std::uint32_t> alive_watched_guids(std::span<const EventEntry> entries,
                                               std::span<const std::uint32_t> selected) {
  std::vector<std::uint32_t> out;
  for (const auto& e : entries) {
    // A death entry's condition is "dead"; the watch wants the ones still alive.
    if (!e.condition && holds(selected, e.guid)) out.push_back(e.guid);
  }
  // `std::unique` only drops equal neighbours, so the sort has to come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::uint32_t> guids_near_targets(std::span<const std::uint32_t> guids,
                                              std::span<const std::uint32_t> targets, const EventWorld& world,
                                              double radius, bool outside, bool flat) {
  std::vector<std::uint32_t> out;
  const double r2 = radius * radius;
  for (auto g : guids) {
    auto pg = world.object_position(g);
    if (!pg) continue;
    for (auto t : targets) {
      auto pt = world.object_position(t);
      if (!pt) continue;
      const float dx = (*pg)[0] - (*pt)[0], dy = (*pg)[1] - (*pt)[1], dz = (*pg)[2] - (*pt)[2];
      float d2 = dx * dx + dz * dz;
      if (!flat) d2 += dy * dy;
      // With `outside` set, one target beyond the radius is enough, even if another is near. For
      // radius 5 and flat distances 3 and 10, the first target gives 25 >= 9, which equals
      // `outside`, and the second gives 25 >= 100, which differs, so the guid is taken.
      if ((r2 >= static_cast<double>(d2)) != outside) {
        out.push_back(g);
        // Stopping at the first match keeps a guid from being listed once per target.
        break;
      }
    }
  }
  return out;
}

std::vector<std::uint32_t> objects_near_point(const HostContext& host, const EventWorld& world,
                                              const std::vector<std::string>* names,
                                              std::span<const std::uint32_t> wanted,
                                              std::span<const std::uint32_t> unwanted, Position point,
                                              double radius) {
  std::vector<std::uint32_t> out;
  for (const auto& [guid, record] : host.objects) {
    if (!record.alive) continue;
    if (names && std::find(names->begin(), names->end(), record.name) == names->end()) continue;
    // The list has one faction or none. An object without a faction can't match `wanted` and is
    // dropped, as is every object when `wanted` is empty; a faction in both lists counts as
    // unwanted.
    std::vector<std::uint32_t> factions;
    if (record.faction_hash) factions.push_back(*record.faction_hash);
    const bool wanted_one = std::any_of(factions.begin(), factions.end(), [&](auto f) { return holds(wanted, f); });
    const bool unwanted_one =
        std::any_of(factions.begin(), factions.end(), [&](auto f) { return holds(unwanted, f); });
    if (!wanted_one || unwanted_one) continue;
    auto p = world.object_position(guid);
    if (!p) continue;
    const double dx = double((*p)[0]) - point[0], dy = double((*p)[1]) - point[1], dz = double((*p)[2]) - point[2];
    // Written as a negated <= so that a NaN distance, which fails every comparison, is rejected
    // too.
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= radius)) continue;
    out.push_back(guid);
  }
  return out;
}

std::expected<int, std::string> call_with_packed_args(lua_State* L, const LuaRef& function, const LuaRef& args,
                                                      const std::function<int(lua_State*)>& extra) {
  // Every failure path returns to this height, so the caller finds nothing extra on the stack
  // after an error. After success the results lie above it and are the caller's to pop.
  const int base = lua_gettop(L);
  function.push(L);
  int n = 0;
  if (!args.empty()) {
    lua_pushcfunction(L, push_packed);
    args.push(L);
    // The height just above `function`, without `push_packed` and `args`, which the protected call
    // removes. With base 3, `function` is at 4, the top is 6 and `before` is 4; three expanded
    // values raise the top to 7, so n is 3.
    const int before = lua_gettop(L) - 2;
    if (lua_pcall(L, 1, LUA_MULTRET, 0) != 0) {
      std::string error = strip_runtime_error(pop_error_text(L));
      lua_settop(L, base);
      return std::unexpected(std::move(error));
    }
    n = lua_gettop(L) - before;
  }
  if (extra) {
    // The expanded arguments may have used up the free slots, so room is requested again before
    // `extra` pushes its own.
    if (!lua_checkstack(L, LUA_MINSTACK)) {
      lua_settop(L, base);
      return std::unexpected(std::string("stack overflow (too many arguments)"));
    }
    n += extra(L);
  }
  if (lua_pcall(L, n, LUA_MULTRET, 0) != 0) {
    std::string error = strip_runtime_error(pop_error_text(L));
    lua_settop(L, base);
    return std::unexpected(std::move(error));
  }
  // The call has consumed the function and its arguments, so whatever is above `base` is results,
  // possibly none.
  return lua_gettop(L) - base;
}

std::vector<HandlerOutcome> call_deferred_handlers(lua_State* L, std::vector<DeferredHandler> entries) {
  std::vector<HandlerOutcome> out;
  for (const auto& e : entries) {
    if (!e.callable.is_function()) continue;
    // One guard per entry, since the results of each call are left on the stack and would
    // otherwise pile up over the loop.
    StackGuard guard(L);
    auto r = call_with_packed_args(L, e.callable, e.args, [&](lua_State* S) {
      for (const auto& v : e.extra) v.push(S);
      return static_cast<int>(e.extra.size());
    });
    // An error is stored with the entry's id and the loop goes on, so one failing handler doesn't
    // stop the later ones.
    out.push_back({e.id, r ? std::expected<void, std::string>{} : std::unexpected(r.error())});
  }
  return out;
}

std::expected<void, std::string> call_report_callback(ScriptHost& host, std::uint32_t guid, int kind) {
  LuaRef callback = host.context->report_callback;
  if (!callback.is_function()) return {};
  lua_State* L = host.L();
  StackGuard guard(L);
  callback.push(L);
  push_guid(L, guid);
  lua_pushinteger(L, kind);
  // Two arguments go in and no results are kept, so the caller learns only whether the call
  // raised.
  return pcall(L, 2, 0);
}

std::vector<std::pair<LayerOp, std::string>> layer_requests(std::vector<ScriptRequest> requests) {
  std::vector<std::pair<LayerOp, std::string>> out;
  for (auto& r : requests) {
    // Every `Layer` request names its layer; an empty name is one the layers table lacks,
    // which the runner still answers (its callbacks run).
    if (auto* layer = std::get_if<request::Layer>(&r)) out.emplace_back(layer->op, std::move(layer->name));
  }
  return out;
}

std::vector<std::string> table_pairs_as_text(lua_State* L, int index) {
  std::vector<std::string> out;
  if (lua_type(L, index) != LUA_TTABLE) return out;
  // A negative index counts from the top and would shift with the pushes below, so it is made
  // absolute: with 5 values, -1 becomes 5.
  const int t = index < 0 ? lua_gettop(L) + index + 1 : index;
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    auto key = plain_text(L, -2);
    auto value = plain_text(L, -1);
    if (key && value) out.push_back(*key + "=" + *value);
    // Pops the value only; the key stays on top because `lua_next` continues from it.
    lua_pop(L, 1);
  }
  return out;
}

std::vector<MovieListEntry> movie_list_entries(lua_State* L, int index) {
  std::vector<MovieListEntry> out;
  if (lua_type(L, index) != LUA_TTABLE) return out;
  const int list = index < 0 ? lua_gettop(L) + index + 1 : index;
  for (int i = 1;; ++i) {
    lua_rawgeti(L, list, i);
    // The list ends at its first nil, while an element of another kind than table is skipped
    // without ending it.
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    if (lua_type(L, -1) == LUA_TTABLE) {
      const int row = lua_gettop(L);
      MovieListEntry e;
      lua_rawgeti(L, row, 1);
      e.start = read_number(L, -1);
      lua_rawgeti(L, row, 2);
      e.text = plain_text(L, -1);
      lua_rawgeti(L, row, 3);
      e.duration = read_number(L, -1);
      lua_rawgeti(L, row, 4);
      // Only a real boolean true sets the flag; a number such as 1, which Lua counts as true,
      // leaves it false.
      e.flag = lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1);
      // Drops the four values read, leaving the row on top for the pop at the end of the pass.
      lua_settop(L, row);
      out.push_back(std::move(e));
    }
    lua_pop(L, 1);
  }
  return out;
}

}  // namespace kq::game
