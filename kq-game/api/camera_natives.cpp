// Four small tables: `Camera` (an object's heading, scripted shots), `Graphics.Atmosphere`
// (a line region's setting and how fast changes apply), `Gui` (the language) and `String`
// (the name hash). Nothing here is cached; the requests go to the game.
#include "kq-assets/archive/hash.hpp"
#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"

namespace kq::game::api {

namespace {

int get_yaw(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  if (!g) g = host.player_character;
  auto* r = find_record(host, g);
  return one_number(L, r ? r->yaw : 0.0f);
}

// The first argument, the camera, is not read.
int set_shot(lua_State* L, HostContext& host) {
  if (arg_count(L) < 4) return no_values(L);
  auto shot = read_text(L, 2);
  auto base = read_guid(L, 3);
  auto target = read_guid(L, 4);
  if (shot && base && target) push_request(host, request::CameraShot{std::move(*shot), *base, *target});
  return no_values(L);
}

int change_line_region_setting(lua_State* L, HostContext& host) {
  auto region = read_guid(L, 1);
  auto setting = read_text(L, 2);
  if (region && setting) push_request(host, request::Atmosphere{*region, std::move(*setting)});
  return no_values(L);
}

int immediate_change_mode(lua_State* L, HostContext& host) {
  if (lua_type(L, 1) == LUA_TBOOLEAN) push_request(host, request::AtmosphereImmediate{lua_toboolean(L, 1) != 0});
  return no_values(L);
}

int language_name(lua_State* L, HostContext&) { return one_text(L, "english"); }

// No value at all, not even nil, for anything but a string.
int get_hash(lua_State* L, HostContext&) {
  auto text = read_text(L, 1);
  if (!text) return no_values(L);
  return one_number(L, assets::hash_name(*text));
}

constexpr NativeEntry kCamera[] = {{"GetYaw", get_yaw}, {"SetShot", set_shot}};
constexpr NativeEntry kAtmosphere[] = {{"ChangeLineRegionSetting", change_line_region_setting},
                                       {"EnableImmediatelyChangeMode", immediate_change_mode}};
constexpr NativeEntry kGui[] = {{"GetLanguageName", language_name}};
constexpr NativeEntry kString[] = {{"GetHash", get_hash}};

}  // namespace

std::span<const NativeEntry> camera_natives() { return kCamera; }
std::span<const NativeEntry> atmosphere_natives() { return kAtmosphere; }
std::span<const NativeEntry> gui_language_natives() { return kGui; }
std::span<const NativeEntry> string_natives() { return kString; }

}  // namespace kq::game::api
