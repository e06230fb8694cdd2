// The `Sys`, `Net`, `Debug` and `__kq_support` tables: settings and game questions, guid text
// conversions, the single-player answers of the co-operative questions, the notes and the free
// support items.
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"

namespace kq::game::api {

namespace {

// The host stores the "off" flags, so this answer and the subtitles one are negated.
int tutorials_enabled(lua_State* L, HostContext& host) { return one_bool(L, !host.tutorials_off); }
int subtitles_enabled(lua_State* L, HostContext& host) { return one_bool(L, !host.subtitles_off); }
int ini_briefing(lua_State* L, HostContext& host) { return one_bool(L, host.ini_briefing); }

int get_skip_mission(lua_State* L, HostContext& host) {
  return host.skip_mission ? one_text(L, *host.skip_mission) : one_nil(L);
}

int set_skip_mission(lua_State* L, HostContext& host) {
  auto s = read_text(L, 1);
  // An empty text, or an argument that is no text, clears the mission, so GetSkipMission then
  // answers nil and not an empty string.
  if (s && !s->empty())
    host.skip_mission = std::move(*s);
  else
    host.skip_mission.reset();
  return no_values(L);
}

int request_autosave(lua_State* L, HostContext& host) {
  push_request(host, request::Save{"autosave"});
  return no_values(L);
}

int string_to_guid(lua_State* L, HostContext&) {
  auto s = read_text(L, 1);
  if (!s) return one_nil(L);
  // The trimmed view points into the string held by `s`, which has to live until the parsing is
  // done.
  std::string_view t = trim_ascii(*s);
  std::optional<std::uint32_t> v;
  if (t.starts_with("0x") || t.starts_with("0X")) {
    std::string_view digits = t.substr(2);
    // One plus sign after the prefix is accepted: "0x1F" and "0x+1F" both give 31. "0x++1F",
    // "0x0x1F" and a bare "0x" leave the value empty and answer nil.
    if (digits.starts_with("+")) digits.remove_prefix(1);
    // The hex grammar takes further "0x" prefixes; a guid's text takes one.
    if (!digits.empty() && !digits.starts_with("0x") && !digits.starts_with("0X") &&
        !digits.starts_with("+")) {
      v = kq::parse_hex_u32(digits);
    }
  } else {
    // Text without the prefix is read as decimal, so "31" gives the same guid as "0x1F".
    v = kq::parse_int<std::uint32_t>(t);
  }
  return one_guid_or_nil(L, v);
}

int guid_to_string(lua_State* L, HostContext&) {
  auto g = read_guid(L, 1);
  // A value that is no guid answers the text "nil" and not the nil value, so a script can join the
  // result to other text.
  return one_text(L, g ? kq::format("{}", *g) : std::string("nil"));
}

int request_game_state(lua_State* L, HostContext& host) {
  if (auto s = read_text(L, 1)) {
    // The copy has to come before the request, which moves the string away; in the other order the
    // host would record a moved-from text.
    host.game_state = *s;
    push_request(host, request::GameState{std::move(*s)});
  }
  return no_values(L);
}

int level_name(lua_State* L, HostContext&) { return one_text(L, "vz"); }

int ignore_layers(lua_State* L, HostContext&) {
  // Each call makes a new empty table, so a script that adds to it does not affect the next
  // caller.
  lua_newtable(L);
  return native_ok(L, 1);
}

int get_asset_request_max(lua_State* L, HostContext& host) {
  return one_number(L, host.asset_request_max);
}

int set_asset_request_max(lua_State* L, HostContext& host) {
  // An argument that does not read as a count leaves the current maximum in place.
  if (auto n = read_count(L, 1)) host.asset_request_max = *n;
  return no_values(L);
}

int set_loading_screen(lua_State* L, HostContext& host) {
  // Only the boolean true shows the screen; a number or a missing argument counts as false. Each
  // call queues a request.
  push_request(host, request::LoadingScreen{lua_type(L, 1) == LUA_TBOOLEAN && lua_toboolean(L, 1)});
  return no_values(L);
}

// A value's text in `Debug.Printf`: a string as it is, anything else in its debug form.
std::string printf_text(lua_State* L, int index) {
  // The type test makes the dereference sound, and it keeps strings out of the debug form that
  // other values take.
  if (lua_type(L, index) == LUA_TSTRING) return *read_text(L, index);
  return lua_debug_form(L, index);
}

int debug_printf(lua_State* L, HostContext& host) {
  std::string line;
  // The parts are joined with nothing between them, so Printf("a", "b") records "ab". A call
  // without arguments records an empty line.
  for (int i = 1; i <= arg_count(L); ++i) line += printf_text(L, i);
  host.prints.push_back(std::move(line));
  return no_values(L);
}

int get_callstack(lua_State* L, HostContext&) { return one_text(L, ""); }

int add_freebie(lua_State* L, HostContext& host) {
  auto key = read_text(L, 1);
  if (!key) return no_values(L);
  std::uint32_t quantity = read_count(L, 2).value_or(1);
  // The limit is the fifth argument; the third and fourth are not read. With fewer than five
  // arguments the request carries no limit, while a missing quantity counts as 1.
  std::optional<std::uint32_t> limit = arg_count(L) >= 5 ? read_count(L, 5) : std::nullopt;
  push_request(host, request::Freebie{std::move(*key), quantity, limit});
  return no_values(L);
}

int remove_freebie(lua_State* L, HostContext& host) {
  if (auto key = read_text(L, 1)) push_request(host, request::RemoveFreebie{std::move(*key)});
  return no_values(L);
}

// `StringToGuid` has to stay in this first half: the registration copies it to a global before the
// second half is added.
constexpr NativeEntry kSysFirst[] = {
    {"TutorialsEnabled", tutorials_enabled}, {"GetSkipMission", get_skip_mission},
    {"SetSkipMission", set_skip_mission},    {"GetINIBriefing", ini_briefing},
    {"GetForceNewGame", shared_nil},         {"RequestAutosave", request_autosave},
    {"SubtitlesEnabled", subtitles_enabled}, {"StringToGuid", string_to_guid},
};

constexpr NativeEntry kSysSecond[] = {
    {"GuidToString", guid_to_string},
    {"RequestGameState", request_game_state},
    {"GetLevelName", level_name},
    {"GetIgnoreLayers", ignore_layers},
    {"GetAssetRequestMax", get_asset_request_max},
    {"SetAssetRequestMax", set_asset_request_max},
};

// The fixed answers describe a single-player game: it is its own server, and neither a client nor
// multiplayer. Of these entries only SetLoadingScreen has an effect.
constexpr NativeEntry kNet[] = {
    {"IsServer", shared_true},
    {"IsClient", shared_false},
    {"IsActive", shared_false},
    {"IsMultiplayer", shared_false},
    {"BeginLayerEventGroup", shared_nothing},
    {"EndLayerEventGroup", shared_nothing},
    {"DoneReloadingLayers", shared_nothing},
    {"SetLoadingScreen", set_loading_screen},
};

constexpr NativeEntry kDebug[] = {{"Printf", debug_printf}, {"GetCallstack", get_callstack}};

constexpr NativeEntry kSupport[] = {{"AddFreebie", add_freebie}, {"RemoveFreebie", remove_freebie}};

}  // namespace

// The two `Sys` halves are handed out separately because the registration runs the global alias
// between them.
std::span<const NativeEntry> sys_natives_first() { return kSysFirst; }
std::span<const NativeEntry> sys_natives_second() { return kSysSecond; }
std::span<const NativeEntry> net_natives() { return kNet; }
std::span<const NativeEntry> debug_natives() { return kDebug; }
std::span<const NativeEntry> support_natives() { return kSupport; }

}  // namespace kq::game::api
