/*
 * Runs script functions for a purchase or a spawn through protected calls, and otherwise edits or
 * searches the host's tables directly. A purchase also runs the queued requests before it returns,
 * while a spawn leaves them to a later call. Writes to an object with no record in the table do
 * nothing.
 */
#include "kq-game/host/host_services.hpp"

#include <cmath>

#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-game/hijack/hijack_input.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

bool buy_through_shop(ScriptHost& host, std::string_view item, double number) {
  lua_State* L = host.L();
  bool bought = false;
  {
    // The block ends the guard before run_requests, so nothing of this call is left on the Lua
    // stack by then.
    StackGuard guard(L);
    constexpr std::string_view kBuy = "local name, number = ...\nreturn __kq_shop.fCallback(name, number)";
    if (auto loaded = load_text_chunk(L, kBuy, "=buy"); !loaded) return false;
    push_string(L, item);
    lua_pushnumber(L, number);
    if (auto r = pcall(L, 2, 1); !r) {
      host.log.push_back(kq::format("  buy {}: {}", item, join_lines(r.error())));
    } else {
      bought = lua_toboolean(L, -1) != 0;
    }
  }
  host.log.push_back(kq::format("t={:.1} shop: {} {} bought: {}", host.clock, number, item, bought));
  // A failed script call also gets here: bought stays false and the queue is still run.
  run_requests(host, kq::format("t={:.1}, bought {}", host.clock, item));
  return bought;
}

void set_key_held(ScriptHost& host, std::uint32_t control, bool held, std::optional<double> time) {
  update_held_inputs(host.context->held, control, held, time.value_or(host.clock));
}

void clear_motion_flags(ScriptHost& host, std::uint32_t guid) {
  if (auto it = host.context->objects.find(guid); it != host.context->objects.end()) {
    it->second.moving = false;
    it->second.motion_counter = 0;
  }
}

std::optional<std::uint32_t> find_layer_object_guid(const ScriptHost& host, std::uint32_t id) {
  for (const auto& [_, objects] : host.layers) {
    for (const auto& o : objects) {
      // An object with the right id but no guid does not end the search.
      if (o.id == id && o.guid) return o.guid;
    }
  }
  return std::nullopt;
}

void post_named_script_event(ScriptHost& host, std::string_view name) {
  post_script_event(*host.events, std::string(name), {});
}

void set_player_vehicle_state(ScriptHost& host, bool flag, std::uint32_t value) {
  auto it = host.context->objects.find(1);
  // Guid 1 is the player's own object; without a record, or with one that is not a person, the
  // state is dropped.
  if (it == host.context->objects.end() || !it->second.person) return;
  auto& r = it->second;
  if (r.vehicle_flag == flag && r.vehicle_value == value) return;
  r.vehicle_flag = flag;
  r.vehicle_value = value;
  // Reached only when the flag or the value differs, so repeating the same state leaves this mark
  // alone.
  r.changed = false;
}

std::optional<std::uint32_t> guid_by_object_name(const ScriptHost& host, std::string_view name) {
  for (const auto& [_, objects] : host.layers) {
    for (const auto& o : objects) {
      // A namesake that has no guid, or whose guid has left the object table, is passed over, so a
      // later object of that name can still match.
      if (o.guid && kq::ascii_iequals(o.name, name) && host.context->objects.contains(*o.guid)) return o.guid;
    }
  }
  return std::nullopt;
}

void update_object_pose(ScriptHost& host, std::uint32_t guid, Position position, float heading) {
  if (auto it = host.context->objects.find(guid); it != host.context->objects.end()) {
    it->second.position = position;
    it->second.yaw = heading;
  }
}

void push_controller_input(ScriptHost& host, std::uint32_t value) {
  // Inputs pushed while the clock stands still share one time; their order in the vector keeps
  // them apart.
  host.context->pad_queue.emplace_back(host.clock, value);
}

std::optional<std::uint32_t> spawn_through_scripts(ScriptHost& host, std::string_view what, float x,
                                                   float y, float z) {
  // The name travels as a chunk argument, never spliced into the source.
  constexpr std::string_view kSpawn = "local what, x, y, z = ...\nreturn Tq.Spawn(what, x, y, z, 0)";
  lua_State* L = host.L();
  StackGuard guard(L);
  if (!load_text_chunk(L, kSpawn, "=spawn through scripts")) return std::nullopt;
  push_string(L, what);
  lua_pushnumber(L, x);
  lua_pushnumber(L, y);
  lua_pushnumber(L, z);
  if (!pcall(L, 4, 1)) return std::nullopt;
  if (lua_type(L, -1) == LUA_TLIGHTUSERDATA) return read_guid(L, -1);
  // A negative number gives no guid instead of being forced into the unsigned range.
  if (auto n = read_number(L, -1); n && *n >= 0) return sat_cast<std::uint32_t>(*n);
  return std::nullopt;
}

}  // namespace kq::game
