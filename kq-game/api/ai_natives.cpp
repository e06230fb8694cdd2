// The `Ai` table: relations, faction guids, infraction multipliers, drop-zone tests and the
// order natives (follow, unload riders, goals, deliveries). The order natives read every field
// of their table through Lua before they touch the host context, so a metamethod that calls a
// native meets the context as it was.
#include <cmath>

#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"
#include "kq-game/api/factions.hpp"
#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"

namespace kq::game::api {

namespace {

// The multiplier is stored under the record's lower-case name, not its guid, so objects that share
// a name share it. An unknown guid or an unreadable number changes nothing.
int set_infraction_multiplier(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  auto m = read_f32(L, 2);
  if (r && m) host.infractions.multiplier_by_name[kq::ascii_lower(r->name)] = *m;
  return no_values(L);
}

// A faction hash set on the record wins. Only without one is the faction's name looked up and
// turned into the guid of its virtual object. An unknown object, or one with no faction, gives
// nil.
int get_faction_guid(lua_State* L, HostContext& host) {
  auto* r = find_record(host, read_guid(L, 1));
  if (!r) return one_nil(L);
  if (r->faction_hash) return one_guid(L, *r->faction_hash);
  auto faction = record_faction(*r);
  if (!faction) return one_nil(L);
  return one_guid(L, virtual_object_by_name(host, *faction));
}

// A relation key: an integer's digits or a string in ASCII lower case.
std::optional<std::string> relation_key(lua_State* L, int index) {
  // The number 12 and the string "12" both give the key "12", so a script may mix the two forms. A
  // fraction such as 2.5 gives no key, and the callers then treat the pair as absent.
  if (auto s = read_text(L, index)) return kq::ascii_lower(*s);
  auto v = read_number(L, index);
  if (v && is_lua_integer(*v)) return kq::format("{}", static_cast<std::int64_t>(*v));
  return std::nullopt;
}

int set_relation(lua_State* L, HostContext& host) {
  auto a = relation_key(L, 1), b = relation_key(L, 2);
  // Only the direction (a, b) is written. An unreadable third argument stores 0 instead of erasing
  // the entry, and that stored 0 still counts as found in `get_relation`.
  if (a && b) host.relations[{std::move(*a), std::move(*b)}] = read_f32(L, 3).value_or(0.0f);
  return no_values(L);
}

int get_relation(lua_State* L, HostContext& host) {
  auto a = relation_key(L, 1), b = relation_key(L, 2);
  if (!a || !b) return one_number(L, 0.0);
  // The pair as asked comes first, the reverse pair second. After SetRelation("A", "B", 50),
  // GetRelation("b", "a") gives 50 until a value is set for (b, a) itself.
  if (auto it = host.relations.find({*a, *b}); it != host.relations.end())
    return one_number(L, it->second);
  if (auto it = host.relations.find({*b, *a}); it != host.relations.end())
    return one_number(L, it->second);
  return one_number(L, 0.0);
}

// The `Location` field: entries 1, 2 and 3, all numbers. A failed read of an entry fails `t`.
std::optional<Position> read_location(lua_State* L, HostContext& host, TableReader& t) {
  StackGuard guard(L);
  t.push("Location");
  // A `Location` that is absent or not a table does not fail `t`, so each caller decides what that
  // means: `goal` goes on without a place, `test_drop_zone` answers false.
  if (lua_type(L, -1) != LUA_TTABLE) return std::nullopt;
  TableReader loc(L, host, -1);
  Position p{};
  for (int i = 0; i < 3; ++i) {
    StackGuard entry(L);
    loc.push(i + 1);
    if (loc.failed()) {
      // The entries are read through a second reader, but the callers ask only `t` whether
      // something failed, so the failure has to be handed over.
      t.adopt(loc);
      return std::nullopt;
    }
    auto v = read_f32(L, -1);
    // An entry that is no number only voids the location, while an infinite or NaN one refuses the
    // whole call: {1, {}, 3} reads as no location, {1, 1/0, 3} as an error.
    if (!v) return std::nullopt;
    if (!std::isfinite(*v)) {
      t.refuse("bad field Location (finite numbers expected)");
      return std::nullopt;
    }
    p[static_cast<size_t>(i)] = *v;
  }
  return p;
}

LuaRef read_function_field(lua_State* L, const HostContext& host, TableReader& t,
                           const char* name) {
  StackGuard guard(L);
  t.push(name);
  return lua_type(L, -1) == LUA_TFUNCTION ? keep_value(L, host, -1) : LuaRef{};
}

int test_drop_zone(lua_State* L, HostContext& host) {
  if (lua_type(L, 1) != LUA_TTABLE) return one_bool(L, false);
  TableReader t(L, host, 1);
  auto at = read_location(L, host, t);
  LuaRef callback = read_function_field(L, host, t, "Callback");
  // The failure test comes before the test for missing values; otherwise an error raised while
  // reading a field would come back to the script as a plain false.
  if (t.failed()) return t.fail();
  if (!at || !callback.is_function()) return one_bool(L, false);
  // The callback is not run here. It waits in the list with its position, so true means only that
  // the test was queued.
  host.drop_zone_calls.push_back({std::move(callback), *at});
  return one_bool(L, true);
}

int role(lua_State* L, HostContext& host) {
  if (lua_type(L, 1) != LUA_TTABLE) return no_values(L);
  TableReader t(L, host, 1);
  auto ai = t.field("AIGuid", read_guid);
  if (t.failed()) return t.fail();
  // Without a guid there is nobody to order, so the call ends before the other fields are read.
  if (!ai) return no_values(L);
  auto role = t.field("Role", read_text);
  auto target = t.field("Target", read_guid);
  auto near = t.field("MoveDistance", read_f32);
  if (near && !std::isfinite(*near)) t.refuse("bad field MoveDistance (a finite number expected)");
  if (t.failed()) return t.fail();
  // Any role but "follow" still sends the request, with the target dropped. {AIGuid = g, Role =
  // "Follow", Target = t} follows t at the default distance of 4; with another role the same table
  // sends no target.
  bool follow = role && kq::ascii_iequals(*role, "follow");
  push_request(host, request::Follow{*ai, follow ? target : std::nullopt, near.value_or(4.0f)});
  return one_bool(L, true);
}

int deploy(lua_State* L, HostContext& host) {
  if (lua_type(L, 1) != LUA_TTABLE) return no_values(L);
  TableReader t(L, host, 1);
  auto vehicle = t.field("Vehicle", read_guid);
  if (t.failed()) return t.fail();
  if (!vehicle) return no_values(L);
  auto role = t.field("Role", read_text);
  LuaRef callback = read_function_field(L, host, t, "Callback");
  LuaRef data;
  // `CallbackData` is read only when there is a callback to receive it. Any type is kept here,
  // whereas `goal` accepts only a table or nil.
  if (callback.is_function()) {
    StackGuard guard(L);
    t.push("CallbackData");
    data = keep_value(L, host, -1);
  }
  if (t.failed()) return t.fail();
  bool passenger = role && kq::ascii_iequals(*role, "passenger");
  std::vector<Guid> riders;
  for (const auto& [guid, r] : host.objects) {
    // Both sides are optionals. `vehicle` is known to hold a value by now, so records that ride
    // nothing do not match.
    if (r.rides == vehicle) riders.push_back(guid);
  }
  if (passenger && !riders.empty()) riders.erase(riders.begin());  // the driver stays
  Position v{};
  if (auto* r = find_record(host, vehicle)) v = r->position;
  for (size_t i = 0; i < riders.size(); ++i) {
    // Riders are set down on a circle of radius 4 around the vehicle, 0.7 radians apart: the first
    // at z + 4, the second at about x + 2.6, z + 3.1. One full turn holds about nine of them.
    float a = 0.7f * static_cast<float>(i);
    Position at{v[0] + 4.0f * std::sin(a), v[1], v[2] + 4.0f * std::cos(a)};
    auto& r = host.objects.at(riders[i]);
    // The records change at once, beside the queued requests, so a later native that reads them
    // already sees the rider out of the vehicle and at its new place.
    r.rides.reset();
    r.seated = false;
    r.position = at;
    push_request(host, request::ExitVehicle{riders[i]});
    push_request(host, request::Move{riders[i], at});
  }
  if (callback.is_function()) host.queued_calls.push_back({std::move(callback), std::move(data)});
  return no_values(L);
}

int goal(lua_State* L, HostContext& host) {
  if (lua_type(L, 1) != LUA_TTABLE) return no_values(L);
  TableReader t(L, host, 1);
  auto ai = t.field("AIGuid", read_guid);
  if (t.failed()) return t.fail();
  if (!ai) return no_values(L);
  std::string name = t.field("Goal", read_text).value_or("");
  auto location = read_location(L, host, t);
  auto target = t.field("Target", read_guid);
  auto haste = t.field("Haste", read_f32);
  if (haste && !std::isfinite(*haste)) t.refuse("bad field Haste (a finite number expected)");
  LuaRef callback = read_function_field(L, host, t, "Callback");
  LuaRef data;
  // A wrong type is only noted here and reported further down, after the field reads are known to
  // have succeeded and the old callbacks are gone.
  std::optional<std::string> bad_data;
  if (callback.is_function()) {
    StackGuard guard(L);
    t.push("CallbackData");
    int type = lua_type(L, -1);
    if (type == LUA_TTABLE)
      data = keep_value(L, host, -1);
    else if (type != LUA_TNIL)
      bad_data = lua_typename(L, type);
  }
  if (t.failed()) return t.fail();
  // A new goal drops the callbacks still waiting for this guid, even if it brings none itself or
  // then fails on `CallbackData`. This must stay below the `t.failed()` test, so that a failed
  // field read leaves them in place.
  std::erase_if(host.goal_callbacks, [&](const GoalCallback& g) { return g.guid == *ai; });
  if (bad_data) return native_fail(L, kq::format("error converting Lua {} to table", *bad_data));
  if (callback.is_function())
    host.goal_callbacks.push_back({std::move(callback), *ai, std::move(data)});
  push_request(host, request::Goal{*ai, std::move(name), location, target, haste});
  return no_values(L);
}

int deliver(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2, 3, 4})) return refuse_non_finite(L, bad);
  auto g = read_guid(L, 1);
  if (!g) return no_values(L);
  std::optional<Position> at;
  auto x = read_f32(L, 2), y = read_f32(L, 3), z = read_f32(L, 4);
  // The position counts only when all three coordinates are there; otherwise the goal is sent
  // without one. Unlike `goal`, this native leaves the guid's waiting callbacks alone.
  if (arg_count(L) >= 4 && x && y && z) at = Position{*x, *y, *z};
  push_request(host, request::Goal{*g, "Deliver", at, std::nullopt, std::nullopt});
  return no_values(L);
}

constexpr NativeEntry kAi[] = {
    {"SetInfractionMultiplier", set_infraction_multiplier},
    {"GetFactionGuid", get_faction_guid},
    {"SetRelation", set_relation},
    {"GetRelation", get_relation},
    {"TestDropZone", test_drop_zone},
};

constexpr NativeEntry kOrders[] = {
    {"Role", role},
    {"Deploy", deploy},
    {"Goal", goal},
    {"Deliver", deliver},
};

}  // namespace

std::span<const NativeEntry> ai_natives() { return kAi; }
std::span<const NativeEntry> ai_order_natives() { return kOrders; }

}  // namespace kq::game::api
