// The `Tq` table: pursuit, the fast collectors, name and region look-ups, spawning, context
// actions, asset-load callbacks, saves and landing zones.
#include <algorithm>
#include <cmath>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-game/api/factions.hpp"
#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"

namespace kq::game::api {

namespace {

// The lower-cased name of the virtual object with this guid.
std::optional<std::string> virtual_name_of(const HostContext& host, std::uint32_t guid) {
  // The map is keyed by name, so finding a guid means walking it; if two names shared a guid, the
  // first one reached would win.
  for (const auto& [name, g] : host.virtual_objects) {
    if (g == guid) return name;
  }
  return std::nullopt;
}

// The stored pair changes only when both values read as numbers. pursue uses the first for levels
// 1 and 2 and the second for level 3.
int set_pursuit_level_times(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {1, 2})) return refuse_non_finite(L, bad);
  auto low = read_f32(L, 1), high = read_f32(L, 2);
  if (low && high) host.pursuit.level_times = std::pair{*low, *high};
  return no_values(L);
}

// With no pursuing faction the `Faction` field is left out, so a script reads it as nil; `Level`
// is there in both cases.
int get_pursuit_state(lua_State* L, HostContext& host) {
  lua_createtable(L, 0, 2);
  lua_pushnumber(L, static_cast<double>(host.pursuit.level));
  lua_setfield(L, -2, "Level");
  if (host.pursuit.faction) {
    push_guid(L, *host.pursuit.faction);
    lua_setfield(L, -2, "Faction");
  }
  return native_ok(L, 1);
}

// Nothing in host.pursuit changes until the guid has been matched to a virtual object, so a bad
// faction leaves the running pursuit as it was. The level is clamped to 1 to 3: a missing one
// counts as 1, and 7 becomes 3.
int pursue(lua_State* L, HostContext& host, bool locked) {
  auto faction = read_guid(L, 1);
  if (!faction) return no_values(L);
  std::int64_t level = std::clamp<std::int64_t>(read_i64_via_f32(L, 2).value_or(1), 1, 3);
  auto name = virtual_name_of(host, *faction);
  if (!name) return no_values(L);
  host.pursuit.level = level;
  host.pursuit.faction = *faction;
  // Empty seconds mark a locked pursuit in the request. Otherwise the script's own times win over
  // the defaults: without them level 2 runs for 120 and level 3 for 300.
  std::optional<float> seconds;
  if (!locked) {
    if (host.pursuit.level_times) {
      seconds = level == 3 ? host.pursuit.level_times->second : host.pursuit.level_times->first;
    } else {
      seconds = level == 3 ? 300.0f : 120.0f;
    }
  }
  push_request(host, request::Pursuit{std::move(*name), seconds});
  return no_values(L);
}

int set_pursuit(lua_State* L, HostContext& host) { return pursue(L, host, false); }
int lock_pursuit(lua_State* L, HostContext& host) { return pursue(L, host, true); }

// Takes a time instead of a level, so the current level is kept and only raised to 1 if it was 0;
// a pursuit at level 3 stays at 3.
int set_custom_pursuit(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2})) return refuse_non_finite(L, bad);
  auto faction = read_guid(L, 1);
  auto name = faction ? virtual_name_of(host, *faction) : std::nullopt;
  if (!name) return no_values(L);
  host.pursuit.level = std::max<std::int64_t>(host.pursuit.level, 1);
  host.pursuit.faction = *faction;
  std::optional<float> seconds = read_f32(L, 2);
  // A negative time goes out as no time at all, the same form a lock has; 0 is passed on as given.
  if (seconds && !(*seconds >= 0)) seconds.reset();
  push_request(host, request::Pursuit{std::move(*name), seconds});
  return no_values(L);
}

// The level times outlast the clearing, so a later SetPursuit still uses the pair the script set.
int clear_pursuit(lua_State* L, HostContext& host) {
  host.pursuit.level = 0;
  host.pursuit.faction.reset();
  push_request(host, request::PursuitClear{});
  return no_values(L);
}

// A record passes with at least one label from `admit` and none from `exclude`; an empty `exclude`
// turns nobody away.
struct CollectKinds {
  std::span<const std::string_view> admit;
  std::span<const std::string_view> exclude;
};

// Answers with an array of guids within a sphere, empty if one of the four numbers is missing. The
// numbers are read before the table is pushed, because with fewer than four arguments the table
// would take the slot of a missing one.
int fast_collect(lua_State* L, HostContext& host, CollectKinds kinds) {
  auto x = read_f32(L, 1), y = read_f32(L, 2), z = read_f32(L, 3), radius = read_f32(L, 4);
  lua_newtable(L);
  int result = lua_gettop(L);
  if (!x || !y || !z || !radius) return native_ok(L, 1);
  std::string joined;
  // The result table sits just past the last argument, so its index ends the loop. Texts are
  // joined with nothing between them: "allied||" and "vz" make "allied||vz".
  for (int i = 5; i < result; ++i) {
    if (auto s = read_text(L, i)) joined += *s;
  }
  std::vector<std::string_view> factions;
  // Splits at each "||": in "allied||vz" the bar is at 6, the first piece is "allied", and the
  // next starts at 8 and runs to the end. Words that name no faction are dropped, and if none is
  // left the faction filter is off.
  for (size_t start = 0;;) {
    size_t bar = joined.find("||", start);
    std::string_view piece = std::string_view(joined).substr(
        start, bar == std::string::npos ? std::string::npos : bar - start);
    if (auto f = faction_from_word(piece)) factions.push_back(*f);
    if (bar == std::string::npos) break;
    start = bar + 2;
  }
  std::vector<std::uint32_t> admit, exclude;
  for (auto k : kinds.admit) admit.push_back(assets::hash_name(k));
  for (auto k : kinds.exclude) exclude.push_back(assets::hash_name(k));
  // Distances are compared squared, which spares a square root per record, and in double so that
  // large coordinates lose less precision.
  const double r2 = static_cast<double>(*radius) * *radius;
  auto any_of = [](const std::vector<std::uint32_t>& have, const std::vector<std::uint32_t>& want) {
    for (auto h : have) {
      if (std::find(want.begin(), want.end(), h) != want.end()) return true;
    }
    return false;
  };
  std::vector<std::uint32_t> hashes;
  int n = 0;
  // The table walks in ascending guid order, which is the order of the answer.
  for (const auto& [guid, record] : host.objects) {
    if (record.hidden) continue;
    // Once a faction filter is set, a record with no faction of its own fails it.
    if (!factions.empty()) {
      auto f = record_faction(record);
      if (!f || std::find(factions.begin(), factions.end(), *f) == factions.end()) continue;
    }
    hashes = object_label_hashes(record);
    // Exclusion beats admission: for the ground collector a record labelled both "Vehicle" and
    // "helicopter" is left out.
    if (!any_of(hashes, admit) || any_of(hashes, exclude)) continue;
    const Position& p = record.position;
    double dx = p[0] - static_cast<double>(*x), dy = p[1] - static_cast<double>(*y),
           dz = p[2] - static_cast<double>(*z);
    // The edge counts as inside: radius 10 and an offset of 6, 0, 8 give 100 <= 100. The negated
    // test also skips a NaN distance, which matters because this native does not refuse non-finite
    // arguments.
    if (!(dx * dx + dy * dy + dz * dz <= r2)) continue;
    push_guid(L, guid);
    // Counting only the records that passed keeps the array free of gaps, so Lua's `#` gives the
    // number found.
    lua_rawseti(L, result, ++n);
  }
  return native_ok(L, 1);
}

constexpr std::string_view kBuildings[] = {"Building", "Structure"};
constexpr std::string_view kHumans[] = {"Human", "Soldier", "Civilian"};
constexpr std::string_view kTanks[] = {"Tank"};
constexpr std::string_view kHelicopters[] = {"helicopter"};
// Used in two roles: the flying collector admits these labels, the ground collector excludes them.
// A label added here changes both answers.
constexpr std::string_view kFlying[] = {"helicopter", "Plane", "Aircraft"};
constexpr std::string_view kVehicles[] = {"Vehicle"};

int collect_buildings(lua_State* L, HostContext& h) { return fast_collect(L, h, {kBuildings, {}}); }
int collect_humans(lua_State* L, HostContext& h) { return fast_collect(L, h, {kHumans, {}}); }
int collect_tanks(lua_State* L, HostContext& h) { return fast_collect(L, h, {kTanks, {}}); }
int collect_helicopters(lua_State* L, HostContext& h) {
  return fast_collect(L, h, {kHelicopters, {}});
}
int collect_flying(lua_State* L, HostContext& h) { return fast_collect(L, h, {kFlying, {}}); }
int collect_ground(lua_State* L, HostContext& h) {
  return fast_collect(L, h, {kVehicles, kFlying});
}

// Answers with two parallel arrays, x values and z values, where the same index belongs to the
// same point. Both are empty if the region has no record or no points. The region is resolved
// before the tables are pushed, while the stack still holds just the arguments.
int get_line_region_points(lua_State* L, HostContext& host) {
  auto region = guid_or_name(L, host, 1);
  lua_newtable(L);
  lua_newtable(L);
  int xs = lua_gettop(L) - 1, zs = lua_gettop(L);
  if (!region) return native_ok(L, 2);
  auto points = host.boundary_polygons.find(*region);
  auto* r = find_record(host, region);
  if (points == host.boundary_polygons.end() || points->second.empty() || !r)
    return native_ok(L, 2);
  // The points are stored relative to the region, so each is turned by its yaw and then moved to
  // its position. With a quarter turn (c = 0, s = 1) the point (0, 5) lands 5 along x from the
  // region and 0 along z.
  float a = r->yaw;
  float c = std::cos(a), s = std::sin(a);
  int i = 0;
  for (auto [u, v] : points->second) {
    ++i;
    lua_pushnumber(L, u * c + v * s + r->position[0]);
    lua_rawseti(L, xs, i);
    lua_pushnumber(L, v * c - u * s + r->position[2]);
    lua_rawseti(L, zs, i);
  }
  return native_ok(L, 2);
}

// The order of look-ups decides between equal names: world objects first, then the lower-cased
// names table, then virtual objects. The last is tried only for a name that starts with a capital
// and has no underscore, so "Abc" gets there while "abc" and "Abc_1" end in nil.
int get_guid_by_name(lua_State* L, HostContext& host) {
  auto name = read_text(L, 1);
  if (!name) return one_nil(L);
  if (auto g = world_guid_by_name(host, *name)) return one_guid(L, *g);
  if (auto it = host.names.find(kq::ascii_lower(*name)); it != host.names.end())
    return one_guid(L, it->second);
  if (!name->empty() && (*name)[0] >= 'A' && (*name)[0] <= 'Z' &&
      name->find('_') == std::string::npos) {
    return one_guid(L, virtual_object_by_name(host, *name));
  }
  return one_nil(L);
}

// Missing coordinates and a missing yaw count as 0, but non-finite ones are refused before
// anything is spawned.
int spawn(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2, 3, 4, 5})) return refuse_non_finite(L, bad);
  if (arg_count(L) == 0) return one_nil(L);
  auto what = template_arg(L, host, 1);
  if (!what) return one_nil(L);
  Position p{read_f32(L, 2).value_or(0), read_f32(L, 3).value_or(0), read_f32(L, 4).value_or(0)};
  float yaw = read_f32(L, 5).value_or(0);
  return one_guid(L, spawn_script_object(host, *what, p, yaw));
}

// Works from an object's yaw and position, with no camera involved: the guid in argument 5 if it
// reads, otherwise the controlled object. Arguments 3 and 4 are not read.
int spawn_from_camera(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2})) return refuse_non_finite(L, bad);
  auto what = template_arg(L, host, 1);
  if (!what) return one_nil(L);
  float distance = read_f32(L, 2).value_or(10.0f);
  std::optional<Guid> viewer = arg_count(L) >= 5 ? read_guid(L, 5) : std::nullopt;
  if (!viewer) viewer = host.controlled_object;
  auto* v = find_record(host, viewer);
  if (!v) return one_nil(L);
  float a = v->yaw;
  // Yaw 0 faces along z, so the default distance of 10 from the origin gives (0, 0, 10). The
  // height stays the viewer's, and the new object takes the viewer's yaw.
  Position at{v->position[0] + distance * std::sin(a), v->position[1],
              v->position[2] + distance * std::cos(a)};
  return one_guid(L, spawn_script_object(host, *what, at, a));
}

// Uses the same heading as spawn_from_camera, but returns three loose numbers instead of spawning;
// without a record for the controlled object there is a single nil.
int find_point_from_camera(lua_State* L, HostContext& host) {
  float distance = read_f32(L, 1).value_or(0), height = read_f32(L, 2).value_or(0);
  auto* v = find_record(host, host.controlled_object);
  if (!v) return one_nil(L);
  float a = v->yaw;
  lua_pushnumber(L, v->position[0] + distance * std::sin(a));
  lua_pushnumber(L, v->position[1] + height);
  lua_pushnumber(L, v->position[2] + distance * std::cos(a));
  return native_ok(L, 3);
}

// Only the callback and its optional extra value are used. The call is queued, not made here, so
// the callback has not run yet when LoadAsset returns.
int load_asset(lua_State* L, HostContext& host) {
  if (lua_type(L, 3) != LUA_TFUNCTION) return no_values(L);
  QueuedCall call{keep_value(L, host, 3), arg_count(L) >= 4 ? keep_value(L, host, 4) : LuaRef{}};
  host.queued_calls.push_back(std::move(call));
  return no_values(L);
}

// Actions are keyed by guid, so a second one on the same object replaces the first.
int add_context_action(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  auto text = read_text(L, 2);
  if (!g || !text) return no_values(L);
  float radius = read_f32(L, 3).value_or(2.0f);
  // The negated test sends NaN to the default along with zero and negative radii.
  if (!(radius > 0)) radius = 2.0f;
  host.offered_actions[*g] = {std::move(*text), radius};
  return no_values(L);
}

int remove_context_action(lua_State* L, HostContext& host) {
  if (auto g = read_guid(L, 1)) host.offered_actions.erase(*g);
  return no_values(L);
}

int save_game(lua_State* L, HostContext& host) {
  push_request(host, request::Save{read_text(L, 1).value_or("")});
  return no_values(L);
}

// Entries are keyed by zone number, not by a running index, so scripts should walk the table with
// `pairs`. A missing group means 1, and an unknown group gives an empty table.
int get_all_landing_zones(lua_State* L, HostContext& host) {
  std::int64_t group = read_i64_via_f32(L, 1).value_or(1);
  lua_newtable(L);
  if (auto it = host.landing_zones.find(group); it != host.landing_zones.end()) {
    for (const auto& [number, guid] : it->second) {
      lua_pushnumber(L, static_cast<double>(number));
      push_guid(L, guid);
      lua_rawset(L, -3);
    }
  }
  return native_ok(L, 1);
}

// The answer tells whether the host holds a save; nothing is loaded within this call.
int load_game(lua_State* L, HostContext& host) {
  push_request(host, request::Notify{"Tq.LoadGame"});
  return one_bool(L, host.saved.has_value());
}

constexpr NativeEntry kPursuit[] = {
    {"SetPursuitLevelTimes", set_pursuit_level_times},
    {"GetPursuitState", get_pursuit_state},
    {"SetPursuit", set_pursuit},
    {"LockPursuit", lock_pursuit},
    {"SetCustomPursuit", set_custom_pursuit},
    {"ClearPursuitLock", clear_pursuit},
    {"ClearCustomPursuit", clear_pursuit},
    {"SetPursuitSeconds", shared_nothing},
    {"FastCollectBuildings", collect_buildings},
    {"FastCollectHumans", collect_humans},
    {"FastCollectTanks", collect_tanks},
    {"FastCollectHelicopters", collect_helicopters},
    {"FastCollectFlying", collect_flying},
    {"FastCollectGroundVehicles", collect_ground},
    {"GetLineRegionPoints", get_line_region_points},
    {"GetGuidByName", get_guid_by_name},
    {"SpawnFromCamera", spawn_from_camera},
    {"FindPointFromCamera", find_point_from_camera},
    {"Spawn", spawn},
};

constexpr NativeEntry kAssets[] = {
    {"LoadAsset", load_asset},
    {"UnloadAsset", shared_nothing},
    {"AddContextAction", add_context_action},
    {"RemoveContextAction", remove_context_action},
};

// Kept apart from kLanding because the contract notices are registered between the two.
constexpr NativeEntry kSave[] = {{"SaveGame", save_game}};

constexpr NativeEntry kLanding[] = {
    {"GetAllLandingZones", get_all_landing_zones},
    {"LoadIsRetry", shared_false},
    {"LoadGame", load_game},
};

}  // namespace

std::span<const NativeEntry> tq_natives() { return kPursuit; }
std::span<const NativeEntry> tq_asset_natives() { return kAssets; }
std::span<const NativeEntry> tq_save_natives() { return kSave; }
std::span<const NativeEntry> tq_landing_natives() { return kLanding; }

}  // namespace kq::game::api
