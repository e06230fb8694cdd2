/*
 * Turns Lua calls about hijacks, animation, attachment and effects into requests on the host's
 * queue. A typical native reads its arguments as optionals, returns early when a needed one is
 * missing, and otherwise hands a request to push_hijack. Some also change HostContext directly: a
 * human's action, an object's ride or hidden mark, and the single active hijack, which HijackStart
 * sets and HijackComplete or HijackAbortDone clears. The constant tables near the end bind script
 * names to these functions, and register_hijack_natives installs them.
 */
#include "kq-game/hijack/hijack_natives.hpp"

#include <utility>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-game/api/native_args.hpp"
#include "kq-game/api/table_natives.hpp"
#include "kq-game/host/object_table.hpp"

namespace kq::game {

namespace {

using namespace api;

void push_hijack(HostContext& host, HijackRequest r) {
  push_request(host, request::Hijack{std::move(r)});
}

// A number argument of the group: the Lua number as f32, 0 when absent or not a number.
float number_or_zero(lua_State* L, int index) { return read_f32(L, index).value_or(0.0f); }

// A flag is only the boolean true.
bool flag(lua_State* L, int index) {
  // lua_toboolean alone counts everything but nil and false as true, even the number 0, so the
  // type is tested first.
  return lua_type(L, index) == LUA_TBOOLEAN && lua_toboolean(L, index);
}

int set_state(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  auto state = read_text(L, 2);
  auto action = read_text(L, 3);
  if (!g || !state || !action) return no_values(L);
  // The match ignores ASCII case, so "Idle" works too. An idle human has no entry in either map,
  // rather than an entry that says idle.
  if (kq::ascii_iequals(*action, "idle")) {
    host.human_actions.erase(*g);
    host.action_complete.erase(*g);
  } else {
    // Copied, not moved, because the request below still needs the string. Setting an action marks
    // it not complete, even when it repeats the current one.
    host.human_actions[*g] = *action;
    host.action_complete[*g] = false;
  }
  push_hijack(host, hijack::State{*g, std::move(*state), std::move(*action)});
  return no_values(L);
}

int force_exit_seat(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  if (!g) return no_values(L);
  // The host's record loses its ride at once. The request is queued even when no record is found,
  // and goes as its own ExitVehicle kind, not inside a Hijack request.
  if (auto* r = find_record(host, g)) r->rides.reset();
  push_request(host, request::ExitVehicle{*g});
  return no_values(L);
}

int knockdown(lua_State* L, HostContext& host) {
  // The number is checked before anything is queued, so a refused call leaves no request behind.
  if (int bad = first_non_finite(L, {2})) return refuse_non_finite(L, bad);
  auto g = read_guid(L, 1);
  if (g) push_hijack(host, hijack::Knockdown{*g, number_or_zero(L, 2)});
  return no_values(L);
}

int play_animation(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  auto clip = read_text(L, 2);
  if (!g || !clip) return no_values(L);
  // Scripts pass looped third and channel fourth, but the request holds channel before looped. For
  // example (g, "run", true, nil, 0.5) queues channel "", looped true and blend 0.5.
  push_hijack(host, hijack::PlayAnimation{*g, std::move(*clip), read_text(L, 4).value_or(""),
                                          flag(L, 3), number_or_zero(L, 5)});
  return no_values(L);
}

int stop_animation(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  if (g) push_hijack(host, hijack::StopAnimation{*g, read_text(L, 2).value_or("")});
  return no_values(L);
}

// The prop is copied: a new object of the prop's name at the parent, spawned before it is
// attached, so the queue holds the spawn first.
int attach(lua_State* L, HostContext& host) {
  auto parent = read_guid(L, 1);
  auto bone = read_text(L, 2);
  auto prop = read_guid(L, 3);
  // Unusable arguments give nil, nil, while readable guids without a record give false, nil below,
  // so a script can tell the two cases apart.
  if (arg_count(L) < 3 || !parent || !bone || !prop) {
    lua_pushnil(L);
    lua_pushnil(L);
    return native_ok(L, 2);
  }
  auto* prop_record = find_record(host, prop);
  auto* parent_record = find_record(host, parent);
  if (!prop_record || !parent_record) {
    lua_pushboolean(L, 0);
    lua_pushnil(L);
    return native_ok(L, 2);
  }
  // Name and position are copied out first, so neither record pointer is used once the spawn has
  // run.
  std::string name = prop_record->name;
  Position at = parent_record->position;
  Guid made = spawn_script_object(host, name, at, 0.0f);
  // The request names the new object, not the prop the script passed in. The script gets that guid
  // as the second result and needs it to name the copy later, for example in Detach.
  push_hijack(host, hijack::Attach{*parent, std::move(*bone), made});
  lua_pushboolean(L, 1);
  push_guid(L, made);
  return native_ok(L, 2);
}

int detach(lua_State* L, HostContext& host) {
  auto parent = read_guid(L, 1);
  auto prop = read_guid(L, 2);
  if (parent && prop) push_hijack(host, hijack::Detach{*parent, *prop});
  return no_values(L);
}

// Shared body of DisablePhysics and EnablePhysics, which differ only in the flag they queue.
int physics(lua_State* L, HostContext& host, bool on) {
  if (auto g = read_guid(L, 1)) push_hijack(host, hijack::Physics{*g, on});
  return no_values(L);
}
int disable_physics(lua_State* L, HostContext& host) { return physics(L, host, false); }
int enable_physics(lua_State* L, HostContext& host) { return physics(L, host, true); }

int set_visible(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  if (!g) return no_values(L);
  // Only the boolean true shows the object: a missing second argument, or the number 1, hides it.
  bool visible = flag(L, 2);
  if (auto* r = find_record(host, g)) r->hidden = !visible;
  push_hijack(host, hijack::Visible{*g, visible});
  return no_values(L);
}

int hardpoint_position(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  auto name = read_text(L, 2);
  if (!g || !name) return no_values(L);
  // The hardpoint is looked up by the hash of its name. When that finds no point, the object's own
  // position is returned instead, and with no record either the script gets no values.
  if (auto at = hardpoint_point(host, *g, assets::hash_name(*name))) {
    push_position(L, *at);
    return native_ok(L, 3);
  }
  if (auto* r = find_record(host, g)) {
    push_position(L, r->position);
    return native_ok(L, 3);
  }
  return no_values(L);
}

int get_camera(lua_State* L, HostContext&) { return one_guid(L, kCameraGuid); }

int ai_enable(lua_State* L, HostContext& host) {
  if (auto g = read_guid(L, 1)) push_hijack(host, hijack::Ai{*g, flag(L, 2)});
  return no_values(L);
}

int enable_turret(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  auto turret = read_text(L, 2);
  if (g && turret) push_hijack(host, hijack::Turret{*g, std::move(*turret), flag(L, 3)});
  return no_values(L);
}

int hijack_start(lua_State* L, HostContext& host) {
  auto hero = read_guid(L, 1), driver = read_guid(L, 2), vehicle = read_guid(L, 3);
  if (!hero || !driver || !vehicle) return no_values(L);
  // There is one slot, so a second start replaces a hijack that has not ended.
  host.active_hijack = ActiveHijack{*hero, *driver, *vehicle};
  push_hijack(host, hijack::Started{*hero, *driver, *vehicle});
  return no_values(L);
}

int hijack_complete(lua_State* L, HostContext& host) {
  auto hero = read_guid(L, 1);
  if (!hero) return no_values(L);
  // Takes the active hijack and empties the slot in one step. The hero's ride comes from the
  // vehicle stored at the start, since this call passes only the hero. With an empty slot, as on a
  // repeated call, the ride is left alone but Completed is still queued.
  if (auto done = std::exchange(host.active_hijack, std::nullopt)) {
    if (auto* r = find_record(host, hero)) r->rides = done->vehicle;
  }
  push_hijack(host, hijack::Completed{*hero});
  return no_values(L);
}

// Only announces the abort. The active hijack stays in the host until HijackAbortDone clears it.
int hijack_abort(lua_State* L, HostContext& host) {
  if (auto hero = read_guid(L, 1)) push_hijack(host, hijack::Aborted{*hero});
  return no_values(L);
}

int hijack_abort_done(lua_State* L, HostContext& host) {
  auto hero = read_guid(L, 1);
  if (!hero) return no_values(L);
  host.active_hijack.reset();
  push_hijack(host, hijack::AbortDone{*hero});
  return no_values(L);
}

int is_flying(lua_State* L, HostContext& host) {
  auto g = read_guid(L, 1);
  // An unreadable guid answers false, and the test of g comes first so that it is never
  // dereferenced while empty.
  return one_bool(L, g && !host.flying_vehicles.empty() && host.flying_vehicles.contains(*g));
}

int rumble(lua_State* L, HostContext& host) {
  if (int bad = first_non_finite(L, {2})) return refuse_non_finite(L, bad);
  if (auto g = read_guid(L, 1)) push_hijack(host, hijack::Rumble{*g, number_or_zero(L, 2)});
  return no_values(L);
}

// The first three arguments are not read.
int camera_shake(lua_State* L, HostContext& host) {
  // Numbers in the error refer to the script's own argument positions: 4 is the amplitude and 5
  // the seconds. No guid is needed, so the request is queued whenever both pass.
  if (int bad = first_non_finite(L, {4, 5})) return refuse_non_finite(L, bad);
  push_hijack(host, hijack::CameraShake{number_or_zero(L, 4), number_or_zero(L, 5)});
  return no_values(L);
}

// Touches no host state and is not wrapped: a plain Lua function.
int is_interpolating(lua_State* L) {
  lua_pushboolean(L, 0);
  return 1;
}

constexpr NativeEntry kHuman[] = {
    {"SetState", set_state}, {"ForceExitSeatNoSnap", force_exit_seat}, {"Knockdown", knockdown}};
constexpr NativeEntry kObject[] = {
    {"PlayAnimation", play_animation}, {"StopAnimationChannel", stop_animation},
    {"Attach", attach},                {"Detach", detach},
    {"DisablePhysics", disable_physics}, {"EnablePhysics", enable_physics},
    {"SetVisible", set_visible},       {"GetHardpointPosition", hardpoint_position}};
constexpr NativeEntry kPlayer[] = {{"GetCamera", get_camera}};
constexpr NativeEntry kAi[] = {{"Enable", ai_enable}};
// The last three names have no function in this group and bind to the shared ones instead.
constexpr NativeEntry kVehicle[] = {
    {"EnableTurret", enable_turret},       {"HijackStart", hijack_start},
    {"HijackComplete", hijack_complete},   {"HijackAbort", hijack_abort},
    {"HijackAbortDone", hijack_abort_done}, {"IsFlying", is_flying},
    {"IsHijackRemote", shared_false},      {"SetHijackSuccess", shared_nothing},
    {"SetHijackState", shared_nothing}};
constexpr NativeEntry kTq[] = {{"Rumble", rumble}};
constexpr NativeEntry kCamera[] = {{"Shake", camera_shake}};

constexpr std::pair<const char*, std::uint32_t> kControls[] = {
    {"RPad_Up", control::kRPadUp},         {"RPad_Down", control::kRPadDown},
    {"RPad_Left", control::kRPadLeft},     {"RPad_Right", control::kRPadRight},
    {"LStick_Left", control::kLStickLeft}, {"LStick_Right", control::kLStickRight},
    {"LStick_Up", control::kLStickUp},     {"LStick_Down", control::kLStickDown}};

// `Graphics.Atmosphere.IsInterpolating`, when `Graphics` is a table; a non-table `Atmosphere`
// becomes the stub of its name first.
void register_is_interpolating(lua_State* L) {
  // The early return below leaves the value it read on the stack, and the guard takes care of
  // that.
  StackGuard guard(L);
  // Raw reads: the globals' and the host tables' fallbacks would make what is missing.
  lua_pushliteral(L, "Graphics");
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (lua_type(L, -1) != LUA_TTABLE) return;
  // Kept as an absolute index, because the pushes that follow would shift a relative one.
  int graphics = lua_gettop(L);
  lua_pushliteral(L, "Atmosphere");
  lua_rawget(L, graphics);
  if (lua_type(L, -1) != LUA_TTABLE) {
    lua_pop(L, 1);
    make_stub_table(L, "Graphics.Atmosphere");
    // lua_setfield pops the copy, so the stub stays on top. Both paths then reach the last step
    // with the Atmosphere table on top, where the function is stored.
    lua_pushvalue(L, -1);
    lua_setfield(L, graphics, "Atmosphere");
  }
  lua_pushcfunction(L, is_interpolating);
  lua_setfield(L, -2, "IsInterpolating");
}

}  // namespace

// Sets the constants first, then the native tables in the order of steps, then the plain function.
// A failing table returns its error at once: later tables and IsInterpolating are skipped, and
// nothing here undoes what was already registered.
std::expected<void, std::string> register_hijack_natives(LuaParts& parts,
                                                         std::shared_ptr<HostContext> host) {
  lua_State* L = parts.L();
  {
    StackGuard guard(L);
    push_module_table(L, "Controller");
    for (const auto& [name, value] : kControls) {
      lua_pushinteger(L, static_cast<lua_Integer>(value));
      // The value is popped by the store, so the Controller table is on top again for the next
      // pair.
      lua_setfield(L, -2, name);
    }
  }
  const std::pair<std::string_view, std::span<const NativeEntry>> steps[] = {
      {"Human", kHuman}, {"Object", kObject}, {"Player", kPlayer}, {"Ai", kAi},
      {"Vehicle", kVehicle}, {"Tq", kTq}, {"Camera", kCamera}};
  for (const auto& [name, natives] : steps) {
    if (auto r = register_native_table(parts, host, name, natives); !r) return r;
  }
  register_is_interpolating(L);
  return {};
}

}  // namespace kq::game
