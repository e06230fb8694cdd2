/*
 * Lets scripts record what the HUD should show: each native converts its Lua arguments and stores
 * them in `host.hud`, without drawing anything. The `hud_arg` conversions replace a missing or
 * unsuitable argument with a default instead of raising, so most natives accept incomplete calls.
 * Objectives are kept by text key and replaced when sent again, messages accumulate, and markers
 * get an id that the script hands back to remove them. Registration wraps each body in a closure
 * that borrows the host context for the length of the call.
 */
#include "kq-game/shop/net_natives.hpp"

#include <array>
#include <span>
#include <utility>

#include "kq-core/float_text.hpp"
#include "kq-core/numeric.hpp"
#include "kq-game/api/api_natives.hpp"
#include "kq-game/api/native_args.hpp"
#include "kq-game/host/lua_util.hpp"

namespace kq::game {

namespace hud_arg {

std::string text(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER: {
      double v = lua_tonumber(L, index);
      // Whole values go through an integer so that 3.0 gives "3", while 2.5 takes the other path
      // and gives "2.5".
      if (is_lua_integer(v)) return std::to_string(static_cast<long long>(v));
      return kq::float_display(v);
    }
    case LUA_TSTRING:
      return read_text(L, index).value_or("");
    default:
      return {};
  }
}

std::string full_text(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return "nil";
    case LUA_TBOOLEAN:
      return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TNUMBER:
    case LUA_TSTRING:
      return text(L, index);
    default:
      return key_type_name(L, index);  // "lightuserdata", "table", "function", ...
  }
}

std::optional<std::uint32_t> guid(lua_State* L, int index) {
  if (lua_type(L, index) == LUA_TNUMBER) {
    double v = lua_tonumber(L, index);
    // Tested before the conversion, so -0.5 gives no guid instead of being truncated to 0. NaN is
    // not below 0 and passes on to become 0.
    if (v < 0) return std::nullopt;
    return kq::sat_cast<std::uint32_t>(v);
  }
  if (lua_type(L, index) == LUA_TLIGHTUSERDATA) return read_guid(L, index);
  return std::nullopt;
}

float number(lua_State* L, int index, float otherwise) {
  return read_f32(L, index).value_or(otherwise);
}

// 127.9 gives 127, 300 gives 255 and -4 gives 0. The fallback of 255 means that a colour left out
// altogether is white, and an alpha left out is opaque.
std::uint8_t channel(lua_State* L, int index) {
  auto v = read_number(L, index);
  return v ? kq::sat_cast<std::uint8_t>(*v) : std::uint8_t{255};
}

std::int64_t whole(lua_State* L, int index) {
  auto v = read_number(L, index);
  return v ? kq::sat_cast<std::int64_t>(*v) : 0;
}

}  // namespace hud_arg

namespace {

// A body over the HUD record (`host.hud`); the whole context is taken for it.
using HudNative = int (*)(lua_State* L, HostContext& host);
// One row of a registration table: the field name scripts use and the body behind it.
struct HudEntry {
  const char* name;
  HudNative native;
};

// Backs names that scripts may call but that record nothing; the call succeeds and returns no
// values.
int nothing(lua_State*, HostContext&) { return 0; }

int set_tutorial_message(lua_State* L, HostContext& host) {
  HudRecord& hud = host.hud;
  std::vector<std::string> texts;
  // Uses `full_text` so that a nil or boolean argument stays visible as a word in its place, where
  // `text` would leave it blank. A call without arguments still adds an empty message.
  for (int i = 1; i <= lua_gettop(L); ++i) texts.push_back(hud_arg::full_text(L, i));
  hud.tutorial_messages.push_back(std::move(texts));
  return 0;
}

// `entry` must be an absolute index, as `add_pda_mission` calls this twice for the same row. A
// missing element gives the empty text.
std::string pair_text(lua_State* L, int entry, int key) {
  lua_rawgeti(L, entry, key);
  std::string out = hud_arg::text(L, -1);
  lua_pop(L, 1);
  return out;
}

// The list is emptied first, so an entry that is not a table leaves the ones before it.
int add_pda_mission(lua_State* L, HostContext& host) {
  HudRecord& hud = host.hud;
  hud.pda_missions.clear();
  // The list is the second argument. Anything but a table there just leaves the mission list
  // empty.
  if (lua_type(L, 2) != LUA_TTABLE) return 0;
  for (int i = 1;; ++i) {
    lua_rawgeti(L, 2, i);
    int t = lua_type(L, -1);
    // The nil stays on the stack, which does no harm because the native returns no results.
    if (t == LUA_TNIL) break;
    if (t != LUA_TTABLE) return native_fail(L, kq::format("error converting Lua {} to table", lua_typename(L, t)));
    int entry = lua_gettop(L);
    hud.pda_missions.emplace_back(pair_text(L, entry, 1), pair_text(L, entry, 2));
    lua_pop(L, 1);
  }
  return 0;
}

int add_pda_objective(lua_State* L, HostContext& host) {
  HudRecord& hud = host.hud;
  // The key is the first argument as text, so the number 3 and the string "3" name the same
  // objective. Sending a key again replaces the whole entry.
  hud.pda_objectives.insert_or_assign(
      hud_arg::text(L, 1), PdaObjective{hud_arg::guid(L, 2), hud_arg::text(L, 3),
                                        hud_arg::whole(L, 4), hud_arg::whole(L, 5)});
  return 0;
}

int remove_pda_objective(lua_State* L, HostContext& host) {
  HudRecord& hud = host.hud;
  // A key that isn't there is ignored.
  hud.pda_objectives.erase(hud_arg::text(L, 1));
  return 0;
}

// Arguments 8 and 9 are not read; the guid is the eleventh.
int add_radar_objective(lua_State* L, HostContext& host) {
  HudRecord& hud = host.hud;
  RadarObjective o;
  o.x = hud_arg::number(L, 2);
  o.y = hud_arg::number(L, 3);
  o.z = hud_arg::number(L, 4);
  o.red = hud_arg::channel(L, 5);
  o.green = hud_arg::channel(L, 6);
  o.blue = hud_arg::channel(L, 7);
  o.number = hud_arg::whole(L, 10);
  if (lua_gettop(L) >= 11) o.guid = hud_arg::guid(L, 11);
  hud.radar_objectives.insert_or_assign(hud_arg::text(L, 1), o);
  return 0;
}

int remove_radar_objective(lua_State* L, HostContext& host) {
  HudRecord& hud = host.hud;
  hud.radar_objectives.erase(hud_arg::text(L, 1));
  return 0;
}

int objective_message(lua_State* L, HostContext& host) {
  HudRecord& hud = host.hud;
  hud.objective_messages.push_back({hud_arg::whole(L, 1), hud_arg::text(L, 2), hud_arg::text(L, 3)});
  return 0;
}

// Gives the id and then advances the counter. Blips and discs share it: after a blip with
// 0x50000000 the next disc gets 0x50000001, which lets `remove_marker` work from the id alone.
std::uint32_t next_marker(HudRecord& hud) { return kFirstMarkerId + hud.marker_counter++; }

int add_blip(lua_State* L, HostContext& host) {
  HudRecord& hud = host.hud;
  std::uint32_t id = next_marker(hud);
  MarkerBlip b;
  b.guid = hud_arg::guid(L, 1);
  b.label = hud_arg::text(L, 2);
  b.value_3 = hud_arg::number(L, 3);
  b.red = hud_arg::channel(L, 4);
  b.green = hud_arg::channel(L, 5);
  b.blue = hud_arg::channel(L, 6);
  b.alpha = hud_arg::channel(L, 7);
  b.height_offset = hud_arg::number(L, 8);
  // The fallbacks 5 and 175 repeat the defaults of `MarkerBlip`; they have to be passed because
  // `number` would otherwise give 0. Change both places together.
  b.value_9 = hud_arg::number(L, 9, 5);
  b.value_10 = hud_arg::number(L, 10, 175);
  b.value_11 = hud_arg::number(L, 11);
  b.name_12 = hud_arg::full_text(L, 12);
  b.flag_13 = lua_type(L, 13) == LUA_TBOOLEAN && lua_toboolean(L, 13);
  hud.blips.emplace(id, std::move(b));
  push_guid(L, id);
  return 1;
}

// A coordinate from its named field when that is a number, else from its index, read through
// Lua; a failed read fails the native (`t`).
std::optional<float> coordinate(lua_State* L, api::TableReader& t, const char* name, int index) {
  // Up to two values are pushed below, the named field and then the indexed one, and neither is
  // popped by hand.
  StackGuard guard(L);
  t.push(name);
  if (auto v = read_f32(L, -1)) return v;
  t.push(index);
  return read_f32(L, -1);
}

int add_disc(lua_State* L, HostContext& host) {
  HudRecord& hud = host.hud;
  MarkerDisc d;
  if (lua_type(L, 1) == LUA_TTABLE) {
    api::TableReader t(L, host, 1);
    auto x = coordinate(L, t, "x", 1), y = coordinate(L, t, "y", 2), z = coordinate(L, t, "z", 3);
    // Checked once after all three reads and before anything is stored, so a failed read leaves
    // the record untouched.
    if (t.failed()) return t.fail();
    // A position needs all three coordinates. If one is missing, the disc is still added, with
    // neither position nor guid.
    if (x && y && z) d.position = std::array<float, 3>{*x, *y, *z};
  } else {
    d.guid = hud_arg::guid(L, 1);
  }
  d.radius = hud_arg::number(L, 2, 1);
  d.red = hud_arg::channel(L, 3);
  d.green = hud_arg::channel(L, 4);
  d.blue = hud_arg::channel(L, 5);
  d.height_offset = hud_arg::number(L, 6);
  std::uint32_t id = next_marker(hud);  // taken once the table is read: a failed call uses none
  hud.discs.emplace(id, d);
  push_guid(L, id);
  return 1;
}

int remove_marker(lua_State* L, HostContext& host) {
  HudRecord& hud = host.hud;
  // The id doesn't tell which kind of marker it is, so both maps are tried; erasing an absent id
  // does nothing. An argument that gives no guid is ignored.
  if (auto id = hud_arg::guid(L, 1)) {
    hud.blips.erase(*id);
    hud.discs.erase(*id);
  }
  return 0;
}

// The order of the rows is the order of registration.
constexpr HudEntry kNet[] = {
    {"SetTutorialMessage", set_tutorial_message},
    {"SendEvent_AddPDAMission", add_pda_mission},
    {"SendEvent_AddPdaObjective", add_pda_objective},
    {"SendEvent_RemovePdaObjective", remove_pda_objective},
    {"SendEvent_AddRadarObjective", add_radar_objective},
    {"SendEvent_RemoveRadarObjective", remove_radar_objective},
    {"SendEvent_ObjectiveMessage", objective_message},
    {"SendEvent_AddMarkerObjective", nothing},
    {"SendEvent_RemoveMarkerObjective", nothing},
};
constexpr HudEntry kMarker[] = {{"AddBlip", add_blip}, {"AddDisc", add_disc}, {"Remove", remove_marker}};

std::expected<void, std::string> register_hud_table(lua_State* L, const std::shared_ptr<HostContext>& host,
                                                    const char* table, std::span<const HudEntry> natives) {
  StackGuard guard(L);
  push_module_table(L, table);
  int t = lua_gettop(L);
  for (const auto& entry : natives) {
    HudNative fn = entry.native;
    // The closure holds its own `shared_ptr`, so the context lives at least as long as Lua keeps
    // the native.
    auto body = [host, fn](lua_State* L) -> int {
      HostBorrow held(*host);  // the whole context is what is taken
      return fn(L, *host);
    };
    // The first failure ends the registration; natives set before it stay in the table.
    if (auto r = set_native(L, t, entry.name, body); !r) return r;
  }
  return {};
}

}  // namespace

std::expected<void, std::string> register_net_natives(LuaParts& parts, std::shared_ptr<HostContext> host) {
  lua_State* L = parts.L();
  if (auto r = register_hud_table(L, host, "Net", kNet); !r) return r;
  return register_hud_table(L, host, "Marker", kMarker);
}

}  // namespace kq::game
