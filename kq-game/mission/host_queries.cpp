/*
 * Answers what the rest of the game asks about the scripts, from two places: the host context's
 * tables and the Lua state, where the answer sits in a script's own table. The Lua readers work on
 * the host's shared stack, so the ones that push values themselves do it under a `StackGuard`.
 * Results are handed back by value, so a caller can keep them after the tables change. A lookup
 * that finds nothing gives an empty result instead of an error.
 */
#include "kq-game/mission/host_queries.hpp"

#include <algorithm>

#include "kq-core/ascii.hpp"
#include "kq-game/events/event_world.hpp"
#include "kq-game/gui/pmc_value.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

// The name is element 1 of the event's parameter table. An event whose parameters are not a table,
// or whose first element does not read as a string, is passed over, so the list can be shorter
// than the count of such events; duplicate names stay in.
std::vector<std::string> script_event_listeners(ScriptHost& host) {
  std::vector<std::string> out;
  lua_State* L = host.L();
  for (const auto& ev : host.events->events) {
    if (ev.kind != "ScriptEvent") continue;
    // The guard sits inside the loop so that one event's pushed values are dropped before the
    // next, also when `continue` leaves early; outside it the stack would grow with each event.
    StackGuard guard(L);
    ev.params.push(L);
    if (!lua_istable(L, -1)) continue;
    lua_rawgeti(L, -1, 1);
    if (auto name = read_string(L, -1)) out.push_back(std::move(*name));
  }
  return out;
}

std::vector<std::uint32_t> watched_visibility_objects(ScriptHost& host) {
  ContextEventWorld world(*host.context);
  return collect_visibility_watch_ids(*host.events, world);
}

std::vector<ActiveMinigame> active_minigames(ScriptHost& host) {
  std::vector<ActiveMinigame> out;
  for (const auto& ev : host.events->events) {
    if (ev.kind == "Minigame") out.push_back({ev.id, host.events->clock - ev.since});
  }
  return out;
}

// Wraps the global in a one-element table, `{ _G[filter] }`, and has slot 1 of it read as the
// filter. The raw get keeps metamethods on the globals table from running, which could raise an
// error outside a protected call. An unknown name stores nil and leaves the table empty.
std::vector<std::uint32_t> objects_matching_filter(ScriptHost& host, std::string_view filter) {
  lua_State* L = host.L();
  StackGuard guard(L);
  lua_createtable(L, 1, 0);
  push_string(L, filter);
  lua_rawget(L, LUA_GLOBALSINDEX);
  lua_rawseti(L, -2, 1);
  ContextEventWorld world(*host.context);
  return read_object_filter(L, -1, 1, world);
}

std::vector<SupportItem> script_support_items(ScriptHost& host) {
  return read_support_items(host.L()).value_or(std::vector<SupportItem>{});
}

std::pair<double, double> script_cash_and_fuel(ScriptHost& host) {
  const double cash = gui::read_pmc_value(host.L(), "GetCashQty").value_or(host.context->player.cash);
  const double fuel = gui::read_pmc_value(host.L(), "GetFuelQty").value_or(0);
  return {cash, fuel};
}

bool scripts_grapple_enabled(const ScriptHost& host) { return host.context->player.grapple; }

std::optional<std::string> map_item_text(const ScriptHost& host, std::uint32_t guid) {
  const auto& items = host.context->offered_actions;
  auto it = items.find(guid);
  if (it == items.end()) return std::nullopt;
  return it->second.text;
}

// An offered action whose object has left the table is skipped here, though `map_item_text` still
// answers for its guid.
std::vector<MapItem> host_map_items(const ScriptHost& host) {
  std::vector<MapItem> out;
  const auto& c = *host.context;
  for (const auto& [guid, item] : c.offered_actions) {
    auto it = c.objects.find(guid);
    if (it == c.objects.end()) continue;
    out.push_back({guid, item.text, it->second.name, it->second.position});
  }
  return out;
}

std::vector<std::string> loaded_static_layers(const ScriptHost& host) {
  std::vector<std::string> out;
  for (const auto& name : host.context->loaded_layers) {
    if (is_static_layer_name(name)) out.push_back(name);
  }
  return out;
}

std::string current_score_name(const ScriptHost& host) { return host.context->mission.score_name; }

// An unknown guid and a layer object without members look the same to the caller: both give an
// empty list.
std::vector<MemberEntry> layer_object_text(const ScriptHost& host, std::uint32_t guid) {
  const auto& map = host.context->mission.layer_objects;
  auto it = map.find(guid);
  return it == map.end() ? std::vector<MemberEntry>{} : it->second;
}

std::vector<std::string> radio_playlist(const ScriptHost& host, std::uint32_t radio) {
  const auto& lists = host.context->music.playlists;
  auto it = lists.find(radio);
  return it == lists.end() ? std::vector<std::string>{} : it->second;
}

// `add_object` registers each member with `rides` set to its layer object, so a member appears
// here only once that link is cleared and while it is alive. The owner comes from `member_owners`,
// which still holds the link after `rides` is gone.
std::vector<CarriedObject> carried_object_positions(const ScriptHost& host) {
  std::vector<CarriedObject> out;
  const auto& c = *host.context;
  // The member-to-owner map is walked in ascending member guid, so the list comes sorted.
  for (const auto& [member, owner] : c.mission.member_owners) {
    auto it = c.objects.find(member);
    if (it == c.objects.end() || !it->second.alive || it->second.rides) continue;
    out.push_back({it->second.name, member, owner, it->second.position, it->second.yaw});
  }
  return out;
}

// Works in two passes: first the living riders are grouped under the layer object they ride,
// without the player's character, then each group is matched to that object's member entries by
// name, ignoring ASCII case.
LayerOwnerObjects objects_by_layer_owner(const HostContext& host) {
  const auto& layer_objects = host.mission.layer_objects;
  // The object table is walked in ascending guid, so each group comes sorted.
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, const std::string*>>> groups;
  for (const auto& [guid, r] : host.objects) {
    if (!r.rides || !r.alive || guid == host.player_character) continue;
    if (!layer_objects.contains(*r.rides)) continue;
    // Only a pointer to the name is kept, which holds because the object table does not change
    // during this call.
    groups[*r.rides].emplace_back(guid, &r.name);
  }
  LayerOwnerObjects out;
  for (const auto& [owner, entries] : layer_objects) {
    auto g = groups.find(owner);
    if (g == groups.end()) continue;
    std::vector<bool> taken(entries.size(), false);
    std::vector<LayerOwnerMember> emitted;
    for (const auto& [guid, name] : g->second) {
      for (std::size_t i = 0; i < entries.size(); ++i) {
        // Each entry is used once, so members of the same name go to riders in guid order. With
        // entries "guard", "guard" and riders 900, 901, 902 all named "Guard", 900 gets the first
        // entry, 901 the second and 902 none.
        if (taken[i] || !kq::ascii_iequals(entries[i].second, *name)) continue;
        taken[i] = true;
        emitted.push_back({entries[i].first, entries[i].second, guid});
        break;
      }
    }
    if (!emitted.empty()) out.emplace_back(owner, std::move(emitted));
  }
  return out;
}

}  // namespace kq::game
