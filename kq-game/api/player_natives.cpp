// The `Player` table: one player, numbered 1, whose character is the host's player character;
// the play-area boundaries, her switches, cash, fuel, costume, outfit and vehicle disguise.
#include <algorithm>
#include <cmath>

#include "kq-core/numeric.hpp"
#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"
#include "kq-game/hijack/hijack_natives.hpp"

namespace kq::game::api {

namespace {

// The value of a boolean argument, or `otherwise` for any other value.
bool boolean_or(lua_State* L, int index, bool otherwise) {
  return lua_type(L, index) == LUA_TBOOLEAN ? lua_toboolean(L, index) != 0 : otherwise;
}

// Answers null when no record is found for the player character, so the fuel natives below test
// the pointer before they touch it.
ObjectRecord* character_record(HostContext& host) { return find_record(host, host.player_character); }

// The guid is the second argument; the first is not looked at. The other boundary setters here
// read slot 2 in the same way.
int add_boundary(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 2);
  // The search keeps each guid in the list once, so adding the same boundary twice and removing it
  // once leaves none behind.
  if (g && std::find(host.boundaries.begin(), host.boundaries.end(), *g) == host.boundaries.end())
    host.boundaries.push_back(*g);
  return no_values(L);
}

int remove_boundary(lua_State* L, HostContext& host) {
  // A guid that is not in the list, or an argument that is no guid, leaves the boundaries as they
  // were.
  if (auto g = read_guid(L, 2)) std::erase(host.boundaries, *g);
  return no_values(L);
}

int remove_all_boundaries(lua_State* L, HostContext& host) {
  host.boundaries.clear();
  return no_values(L);
}

int set_out_boundary(lua_State* L, HostContext& host) {
  // Anything but a boolean counts as false, so a call without the argument marks her as inside the
  // area.
  host.out_of_area = boolean_or(L, 2, false);
  return no_values(L);
}

int get_camera(lua_State* L, HostContext&) { return one_guid(L, kCameraGuid); }

int set_cinematic_mode(lua_State* L, HostContext& host) {
  // The flag may stand in any position: the scan passes over other types, so (nil, 5, true, false)
  // reads the third argument. With no boolean at all the mode stays as it is.
  for (int i = 1; i <= arg_count(L); ++i) {
    if (lua_type(L, i) != LUA_TBOOLEAN) continue;
    bool on = lua_toboolean(L, i) != 0;
    // The stored flag is compared first, so a script that repeats the same mode queues one request
    // and not one for each call.
    if (on != host.player.cinematic) {
      host.player.cinematic = on;
      push_request(host, request::Cinematic{on});
    }
    // Only the first boolean counts, even when it matches the current mode; without this a later
    // boolean could overrule it.
    break;
  }
  return no_values(L);
}

int in_cinematic_mode(lua_State* L, HostContext& host) { return one_bool(L, host.player.cinematic); }

int set_health_clamp(lua_State* L, HostContext& host) {
  bool on = boolean_or(L, 2, false);
  // As with the cinematic mode, only a change is recorded and queued. An argument that is no
  // boolean asks for the clamp to be off.
  if (on != host.player.health_clamp) {
    host.player.health_clamp = on;
    push_request(host, request::HealthClamp{on});
  }
  return no_values(L);
}

int set_input_enabled(lua_State* L, HostContext& host) {
  // No flag is kept for this one, so every call queues a request, repeated or not. A missing
  // argument enables input.
  push_request(host, request::InputEnabled{boolean_or(L, 2, true)});
  return no_values(L);
}

int set_survival_mode(lua_State* L, HostContext& host) {
  host.player.survival = boolean_or(L, 2, false);
  return no_values(L);
}

int set_boundary_callback(lua_State* L, HostContext& host) {
  // A value that is no function replaces the held callback with an empty reference, which is how a
  // script takes its callback away.
  host.boundary_callback = lua_type(L, 2) == LUA_TFUNCTION ? keep_value(L, host, 2) : LuaRef{};
  return no_values(L);
}

int get_player_start(lua_State* L, HostContext&) { return one_text(L, "PlayerLocation_Start"); }

int get_cash(lua_State* L, HostContext& host) { return one_number(L, host.player.cash); }

int set_cash(lua_State* L, HostContext& host) {
  // The check comes before the write, so a refused call leaves the cash as it was. The argument is
  // the first one here, not the second.
  if (int bad = first_non_finite(L, {1})) return refuse_non_finite(L, bad);
  if (auto v = read_f32(L, 1)) host.player.cash = *v;
  return no_values(L);
}

// The capacity stays unset until a script sets it, and 100 stands in for it. Read it through this
// function so that the getter and the clamp in add_fuel agree.
float fuel_capacity(const HostContext& host) { return host.player.fuel_capacity.value_or(100.0f); }

int get_fuel_capacity(lua_State* L, HostContext& host) { return one_number(L, fuel_capacity(host)); }

// A capacity that is no finite number is refused: the tank it bounds would be emptied.
int set_fuel_capacity(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {1})) return refuse_non_finite(L, bad);
  if (auto v = read_f32(L, 1)) host.player.fuel_capacity = *v;
  return no_values(L);
}

// The record is clamped to the tank; the game is asked for the amount itself. A capacity below
// 0 bounds the tank at 0, so the clamp never turns over.
int add_fuel(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {1})) return refuse_non_finite(L, bad);
  auto amount = read_f32(L, 1);
  if (!amount) return no_values(L);
  const float top = kq::nan_max(fuel_capacity(host), 0.0f);
  // With a capacity of 100 and 90 in the record, adding 30 stores 100 while the request below
  // still carries 30; adding -120 stores 0 and requests -120. A missing record skips the store but
  // not the request.
  if (auto* r = character_record(host))
    r->fuel = kq::nan_min(kq::nan_max(r->fuel + *amount, 0.0f), top);
  push_request(host, request::AddFuel{*amount});
  return no_values(L);
}

int get_profile_costume(lua_State* L, HostContext& host) {
  return one_number(L, host.player.profile_costume);
}

int set_profile_costume(lua_State* L, HostContext& host) {
  if (auto v = read_f32(L, 1)) host.player.profile_costume = *v;
  return no_values(L);
}

int set_outfit(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  auto model = read_text(L, 2);
  // Both the guid and the model text are needed; if either fails to read, nothing is queued.
  if (g && model) push_request(host, request::Outfit{*g, std::move(*model)});
  return no_values(L);
}

int set_grapple_enabled(lua_State* L, HostContext& host) {
  // A missing or nil argument disables the grapple, a boolean is taken as it is, and any other
  // value enables it, the number 0 included.
  host.player.grapple = lua_isnoneornil(L, 2) ? false : boolean_or(L, 2, true);
  return no_values(L);
}

int get_fuel(lua_State* L, HostContext& host) {
  auto* r = character_record(host);
  return one_number(L, r ? r->fuel : 0.0f);
}

int set_fuel(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {1})) return refuse_non_finite(L, bad);
  auto v = read_f32(L, 1);
  // The value is stored without the clamp of add_fuel and no request is queued. After SetFuel(500)
  // on a tank of 100, the next AddFuel(0) brings the record to 100.
  if (auto* r = character_record(host); r && v) r->fuel = *v;
  return no_values(L);
}

int get_controlled_object(lua_State* L, HostContext& host) {
  auto subject = read_guid(L, 1);
  // An argument that is no guid means the player character; nil is answered only when there is no
  // such character either.
  if (!subject) subject = host.player_character;
  if (!subject) return one_nil(L);
  auto* r = find_record(host, subject);
  // Someone who rides answers with the guid of what is ridden. A subject on foot, or one without a
  // record, answers with its own guid.
  return one_guid(L, r && r->rides ? *r->rides : *subject);
}

// Only the first argument is read: true, or a number other than 0.
int set_vehicle_disguise(lua_State* L, HostContext& host) {
  bool on = false;
  if (lua_type(L, 1) == LUA_TBOOLEAN) on = lua_toboolean(L, 1) != 0;
  else if (auto v = read_number(L, 1)) on = *v != 0;
  host.player.vehicle_disguise = on;
  // Two fields are in play: the player's own flag, set above, and the host's state, which
  // GetVehicleDisguiseState reads. Switching off puts the state at 2, which reads as nil;
  // switching on leaves it alone.
  if (!on) host.vehicle_disguise = 2;
  return no_values(L);
}

int get_vehicle_disguise(lua_State* L, HostContext& host) {
  return one_bool(L, host.player.vehicle_disguise);
}

int get_vehicle_disguise_state(lua_State* L, HostContext& host) {
  // State 0 answers false, 1 answers true, and anything above 1 answers nil, so a script can tell
  // "no state" from "false".
  if (host.vehicle_disguise > 1) return one_nil(L);
  return one_bool(L, host.vehicle_disguise == 1);
}

int create_player(lua_State* L, HostContext& host) {
  auto v = read_number(L, 1);
  // Nothing is created: the number 0 answers the existing character, or nil if there is none, and
  // any other argument answers nil.
  return v && *v == 0 ? one_guid_or_nil(L, host.player_character) : one_nil(L);
}

int the_character(lua_State* L, HostContext& host) { return one_guid_or_nil(L, host.player_character); }

int all_characters(lua_State* L, HostContext& host) {
  lua_newtable(L);
  // Without a character the script still gets a table, an empty one, so it can loop over the
  // result without a nil test.
  if (host.player_character) {
    push_guid(L, *host.player_character);
    lua_rawseti(L, -2, 1);
  }
  return native_ok(L, 1);
}

// Player 1 as a guid: a light userdata of 1 or a number in [1, 2).
int is_local(lua_State* L, HostContext&) { return one_bool(L, read_guid(L, 1) == 1u); }

int all_players(lua_State* L, HostContext&) {
  lua_newtable(L);
  lua_pushinteger(L, 1);
  lua_rawseti(L, -2, 1);
  return native_ok(L, 1);
}

// This list and kPlayer both go into the `Player` table, in two separate steps of the registration
// with the `Camera` table between them.
constexpr NativeEntry kBoundaries[] = {
    {"AddBoundary", add_boundary},
    {"RemoveBoundary", remove_boundary},
    {"RemoveAllBoundary", remove_all_boundaries},
    {"SetOutBoundary", set_out_boundary},
    {"GetCamera", get_camera},
};

// With one player, the local, primary and any-character questions have the same answer and share
// one body; the secondary ones answer nil.
constexpr NativeEntry kPlayer[] = {
    {"SetCinematicMode", set_cinematic_mode},
    {"InCinematicMode", in_cinematic_mode},
    {"SetHealthClamp", set_health_clamp},
    {"SetInputEnabled", set_input_enabled},
    {"SetSurvivalMode", set_survival_mode},
    {"SetBoundaryCallback", set_boundary_callback},
    {"GetPlayerStart", get_player_start},
    {"GetCash", get_cash},
    {"SetCash", set_cash},
    {"GetFuelCapacity", get_fuel_capacity},
    {"SetFuelCapacity", set_fuel_capacity},
    {"AddFuel", add_fuel},
    {"GetProfileCostume", get_profile_costume},
    {"SetProfileCostume", set_profile_costume},
    {"SetOutfit", set_outfit},
    {"SetGrappleEnabled", set_grapple_enabled},
    {"GetFuel", get_fuel},
    {"SetFuel", set_fuel},
    {"GetControlledObject", get_controlled_object},
    {"SetVehicleDisguise", set_vehicle_disguise},
    {"GetVehicleDisguise", get_vehicle_disguise},
    {"GetVehicleDisguiseState", get_vehicle_disguise_state},
    {"GetMaximumPlayers", shared_one},
    {"CreatePlayer", create_player},
    {"GetLocalCharacter", the_character},
    {"GetAnyCharacter", the_character},
    {"GetPrimaryCharacter", the_character},
    {"GetCharacter", the_character},
    {"GetSecondaryCharacter", shared_nil},
    {"GetAllCharacters", all_characters},
    {"GetLocalPlayer", shared_one},
    {"GetPrimaryPlayer", shared_one},
    {"GetSecondaryPlayer", shared_nil},
    {"IsLocal", is_local},
    {"GetAllPlayers", all_players},
    {"GetCurrentPlayers", all_players},
};

}  // namespace

// The spans point into constant arrays with static storage, so they stay valid for as long as the
// program runs.
std::span<const NativeEntry> player_boundary_natives() { return kBoundaries; }
std::span<const NativeEntry> player_natives() { return kPlayer; }

}  // namespace kq::game::api
