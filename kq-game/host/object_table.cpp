/*
 * Makes, finds and moves the objects that scripts refer to by guid, working on the record table in
 * the host context. Spawns and moves change the records at once and queue a request for the game,
 * so scripts can read the new state before the game has acted. A record's `rides` field ties a
 * rider to its vehicle; spawning sets it and moving follows it. The rest are look-ups over names,
 * labels and held weapons, and a short text form of Lua values for the log.
 */
#include "kq-game/host/object_table.hpp"

#include <algorithm>
#include <cmath>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

std::uint32_t take_spawn_guid(HostContext& host) {
  std::uint32_t guid = kFirstSpawnGuid + host.spawn_counter;
  host.spawn_counter += 1;
  return guid;
}

namespace {

// A rider spawned into the vehicle `vehicle`: its record, `Spawn` and `EnterVehicle`.
void spawn_rider(HostContext& host, std::uint32_t vehicle, const std::string& what,
                 Position position, float yaw) {
  std::uint32_t guid = take_spawn_guid(host);
  ObjectRecord r = new_object_record(what, position);
  r.yaw = yaw;
  // The link that `move_object_with_riders` uses to carry the rider along with the vehicle.
  r.rides = vehicle;
  r.seated = true;
  insert_script_object(host, guid, std::move(r));
  // `Spawn` is queued before `EnterVehicle`, which refers to the rider's new guid.
  push_request(host, request::Spawn{guid, what, position, yaw});
  push_request(host, request::EnterVehicle{guid, vehicle, "d", true});
}

}  // namespace

std::uint32_t spawn_script_object(HostContext& host, std::string_view what, Position position,
                                  float yaw) {
  std::string lower = kq::ascii_lower(what);
  std::optional<std::string> driver;
  // The suffix takes precedence, so "Truck (Driver)" gets "Pilot" without a look at the `drivers`
  // map. That map and `crews` are searched with the lower-cased name, so their keys must be in
  // lower case.
  if (lower.ends_with("(driver)")) {
    driver = "Pilot";
  } else if (auto it = host.drivers.find(lower); it != host.drivers.end()) {
    driver = it->second;
  }
  // Taken before the riders' guids: an object with guid N has its driver at N + 1 and its crew
  // after that. The object's `Spawn` likewise precedes the `EnterVehicle` requests that name it.
  std::uint32_t guid = take_spawn_guid(host);
  ObjectRecord r = new_object_record(std::string(what), position);
  r.yaw = yaw;
  insert_script_object(host, guid, std::move(r));
  // Riders get no entry in this list or in `story_spawns`; just the object itself does.
  host.awake_exempt.push_back(guid);
  host.story_spawns.push_back({guid, std::string(what), position, yaw});
  push_request(host, request::Spawn{guid, std::string(what), position, yaw});
  if (driver) spawn_rider(host, guid, *driver, position, yaw);
  // "(full)" is six characters long, so the size test leaves out a name that is nothing but the
  // marker. The crew comes in addition to a driver.
  if (lower.size() > 6 && lower.find("(full)") != std::string::npos) {
    if (auto it = host.crews.find(lower); it != host.crews.end()) {
      const std::vector<std::string> crew =
          it->second;  // the map is not touched below, but stay safe
      for (const auto& member : crew) spawn_rider(host, guid, member, position, yaw);
    }
  }
  return guid;
}

bool is_virtual_guid(std::uint32_t guid) {
  // The upper bound lies below 0x40000001, where spawn guids start, so the two ranges do not
  // overlap.
  return guid >= kFirstVirtualGuid && guid <= 0x3FFFFFFFu;
}

std::uint32_t virtual_object_by_name(HostContext& host, std::string_view name) {
  std::string key = kq::ascii_lower(name);
  if (auto it = host.virtual_objects.find(key); it != host.virtual_objects.end()) return it->second;
  // The map's size serves as the counter: with three names known, the next gets
  // `kFirstVirtualGuid` + 3. This relies on entries staying in the map, since removing one would
  // make a later guid repeat.
  auto guid = kFirstVirtualGuid + static_cast<std::uint32_t>(host.virtual_objects.size());
  host.virtual_objects.emplace(std::move(key), guid);
  insert_script_object(host, guid, new_object_record(std::string(name), Position{}));
  return guid;
}

std::optional<std::uint32_t> world_guid_by_name(const HostContext& host, std::string_view name) {
  // The table walks in ascending guid order, so the first match is the smallest.
  for (const auto& [guid, record] : host.objects) {
    if (!kq::ascii_iequals(record.name, name)) continue;
    if (host.held_items.item_entry.contains(guid)) continue;
    return guid;
  }
  return std::nullopt;
}

std::optional<Position> object_position_by_guid(const HostContext& host, std::uint32_t guid) {
  if (auto it = host.objects.find(guid); it != host.objects.end()) return it->second.position;
  if (auto it = host.second_positions.find(guid); it != host.second_positions.end())
    return it->second;
  return std::nullopt;
}

std::vector<std::uint32_t> object_label_hashes(const ObjectRecord& record) {
  std::vector<std::uint32_t> out;
  out.reserve(record.labels.size() + record.label_hashes.size());
  for (const auto& l : record.labels) out.push_back(assets::hash_name(l));
  out.insert(out.end(), record.label_hashes.begin(), record.label_hashes.end());
  return out;
}

// Every term must hold, so an empty list matches. For a record carrying A but not B, the terms "A"
// and "not B" both pass, while "not A" fails because `carried` equals `negated`.
bool record_matches_labels(const ObjectRecord& record, std::span<const LabelMatchTerm> terms) {
  for (const auto& t : terms) {
    bool carried = std::find(record.label_hashes.begin(), record.label_hashes.end(), t.hash) !=
                   record.label_hashes.end();
    for (size_t i = 0; !carried && i < record.labels.size(); ++i) {
      carried = assets::hash_name(record.labels[i]) == t.hash;
    }
    if (carried == t.negated) return false;
  }
  return true;
}

std::uint32_t move_object_with_riders(HostContext& host, std::uint32_t guid, Position position) {
  std::uint32_t moved = guid;
  // A rider's guid is replaced by its vehicle's: moving rider 7 in vehicle 5 moves 5 and returns
  // 5. Just one step is followed.
  if (auto it = host.objects.find(guid); it != host.objects.end() && it->second.rides) {
    moved = *it->second.rides;
  }
  if (auto it = host.objects.find(moved); it != host.objects.end()) it->second.position = position;
  for (auto& [_, r] : host.objects) {
    // An empty `rides` compares unequal to any guid, so objects on foot stay where they are.
    if (r.rides == moved) r.position = position;
  }
  // The riders travel with the vehicle in the game, so the moved object is the one placed.
  push_request(host, request::Move{moved, position});
  return moved;
}

// Goes from the weapon's guid to its entry, from there to the listed object's guid, and takes the
// name from that object's record.
std::optional<std::string> held_weapon_name(const HostContext& host, std::uint32_t weapon) {
  auto held = host.held_items.item_entry.find(weapon);
  if (held == host.held_items.item_entry.end()) return std::nullopt;
  auto listed = host.objects.find(held->second.listed);
  if (listed == host.objects.end()) return std::nullopt;
  return listed->second.name;
}

std::uint32_t owner_weapon_by_name(const HostContext& host, std::uint32_t owner,
                                   std::string_view name) {
  auto list = host.held_items.items_of.find(owner);
  if (list == host.held_items.items_of.end()) return 0;
  for (std::uint32_t w : list->second) {
    if (auto n = held_weapon_name(host, w); n && *n == name) return w;
  }
  return 0;
}

bool weapon_in_name_set(const HostContext& host, std::uint32_t weapon) {
  auto name = held_weapon_name(host, weapon);
  if (!name) return false;
  // True means a named weapon that is not among the gun names, whose entries must be in lower case
  // to be found.
  return !host.gun_names.contains(kq::ascii_lower(*name));
}

std::string lua_value_text(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return "nil";
    case LUA_TNUMBER: {
      double v = lua_tonumber(L, index);
      // Whole numbers within the 32-bit range show their digits, so 3.0 gives "3", while 1.5 gives
      // just "number".
      if (is_lua_integer(v)) return kq::format("{}", static_cast<std::int64_t>(v));
      return "number";
    }
    case LUA_TSTRING:
      return "\"" + *read_text(L, index) + "\"";
    case LUA_TBOOLEAN:
      return "boolean";
    case LUA_TLIGHTUSERDATA:
      return "lightuserdata";
    case LUA_TTABLE:
      return "table";
    case LUA_TFUNCTION:
      return "function";
    case LUA_TTHREAD:
      return "thread";
    case LUA_TUSERDATA:
      return "userdata";
    default:
      return "other";
  }
}

}  // namespace kq::game
