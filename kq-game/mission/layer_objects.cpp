/*
 * Keeps the host's tables in step with the layers that are loaded. Adding an object writes its own
 * record, then one record for each member riding it, plus side maps keyed by guid that other
 * queries use to get from member to owner and back. Removing starts from the same layer's guids
 * and finds the members through those links. The zone callbacks are a separate step that runs Lua
 * in protected calls and returns errors as text.
 */
#include "kq-game/mission/layer_objects.hpp"

#include <algorithm>
#include <set>

#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/ledger.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/object_table.hpp"
#include "kq-game/log_prefix.hpp"
#include "kq-game/mission/script_events.hpp"

namespace kq::game {

namespace {

// `o.guid` must be set, as it is read unchecked; `register_layer_objects` filters out objects
// without one.
void add_object(HostContext& host, const LayerObject& o) {
  const std::uint32_t guid = *o.guid;
  ObjectRecord r = new_object_record(o.name, o.position);
  r.yaw = o.yaw;
  r.identity = o.identity;
  r.label_hashes = o.label_hashes;
  insert_script_object(host, guid, std::move(r));
  if (o.region) host.boundary_polygons[guid] = *o.region;
  auto& m = host.mission;
  if (o.pairs) m.pairs[guid] = *o.pairs;
  std::vector<const MemberEntry*> order;
  for (const auto& e : o.members) order.push_back(&e);
  // Guids are handed out in this order, so the driver's seat gets the lowest place: "seat_a",
  // "seat_driver", "seat_b" are numbered driver, a, b. The partition is stable to keep the others
  // in their given order, and it moves pointers only, so the list stored in `layer_objects` stays
  // as the layer has it.
  std::stable_partition(order.begin(), order.end(),
                        [](const MemberEntry* e) { return !is_not_driver_seat(e->second); });
  for (const MemberEntry* e : order) {
    const std::uint32_t member = take_spawn_guid(host);
    ObjectRecord mr = new_object_record(e->second, o.position);
    mr.rides = guid;
    mr.member = true;
    if (auto l = m.labels_by_name.find(kq::ascii_lower(e->second)); l != m.labels_by_name.end()) {
      mr.label_hashes = l->second;
    }
    insert_script_object(host, member, std::move(mr));
    m.member_owners[member] = guid;
  }
  m.layer_objects[guid] = o.members;
}

// Removes the objects and, in one pass over each map, their members and what the host made
// riding them.
void remove_objects(HostContext& host, const std::vector<LayerObject>& objects) {
  auto& m = host.mission;
  std::set<std::uint32_t> gone;
  for (const auto& o : objects) {
    if (!o.guid) continue;
    gone.insert(*o.guid);
    m.layer_objects.erase(*o.guid);
    host.objects.erase(*o.guid);
    m.pairs.erase(*o.guid);
  }
  std::erase_if(m.member_owners, [&](const auto& e) { return gone.contains(e.second); });
  // Riders go only when their guid is above `kLastVirtualGuid`. An object at or below it stays
  // even if it rides a removed one, and so does a former member whose `rides` has been cleared.
  std::erase_if(host.objects, [&](const auto& e) {
    return e.first > kLastVirtualGuid && e.second.rides && gone.contains(*e.second.rides);
  });
}

// Calls `FactionZone[method](guid)`; the method name and guid travel as arguments.
int call_zone(lua_State* L) {
  const char* method = lua_tostring(L, 1);
  lua_pushliteral(L, "FactionZone");
  lua_rawget(L, LUA_GLOBALSINDEX);
  // The message is pushed before the error is raised, so no C++ text is alive when it unwinds.
  if (!lua_istable(L, -1)) {
    push_string(L, lua_conversion_error(L, -1, "table"));
    return lua_error(L);
  }
  lua_getfield(L, -1, method);
  if (!lua_isfunction(L, -1)) {
    push_string(L, lua_conversion_error(L, -1, "function"));
    return lua_error(L);
  }
  lua_pushvalue(L, 2);
  lua_call(L, 1, 0);
  return 0;
}

}  // namespace

void register_layer_objects(HostContext& host, const std::vector<LayerObject>& objects, bool add) {
  if (!add) return remove_objects(host, objects);
  for (const auto& o : objects) {
    if (o.guid) add_object(host, o);
  }
}

std::vector<std::string> faction_zone_callbacks(ScriptHost& host, const std::vector<LayerObject>& objects,
                                                bool activate) {
  const char* method = activate ? "OnActivate" : "OnDeactivate";
  std::vector<std::string> lines;
  lua_State* L = host.L();
  for (const auto& o : objects) {
    // `present` matters only for the callbacks; registration takes an object whether or not it is
    // set.
    if (!o.present || o.class_hash != kFactionZoneClass || !o.guid) continue;
    StackGuard guard(L);
    // The lookup of the zone table and method happens inside the called C function, so an error
    // there is caught by the same `pcall` as one in the script, and the next zone still gets its
    // call.
    lua_pushcfunction(L, call_zone);
    lua_pushstring(L, method);
    push_guid(L, *o.guid);
    if (auto r = pcall(L, 2, 0); !r) {
      lines.push_back(kq::format("FactionZone.{} {}: {}", method, o.name, join_lines(std::string(kScriptPrefix) + r.error())));
    }
  }
  return lines;
}

}  // namespace kq::game
