/*
 * Copies what the game knows into the host context, where the script side can read it. Plain
 * setters overwrite one field; the history functions append a time-stamped entry and trim the
 * list; the report functions also call the scripts' callback with a stage number, 0 to ask, 1 on
 * arrival and 2 when stopped. A report is open from may_report on, and one still open when stopped
 * moves to finished_reports, which take_finished_reporters empties.
 */
#include "kq-game/mission/host_notices.hpp"

#include "kq-core/ascii.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/lua_util.hpp"
#include "kq-game/host/object_table.hpp"
#include "kq-game/mission/watch_routines.hpp"

namespace kq::game {

namespace {

template <class T>
void keep_last(std::vector<T>& history, std::size_t bound) {
  // Drops the oldest entries from the front: with 12 entries and a bound of 10, the first 2 go.
  // The size test matters, as end minus the bound would otherwise point before the beginning.
  if (history.size() > bound) history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(bound));
}

ObjectRecord* record_of(ScriptHost& host, std::uint32_t guid) {
  auto it = host.context->objects.find(guid);
  return it == host.context->objects.end() ? nullptr : &it->second;
}

void report_stage(ScriptHost& host, std::uint32_t guid, int stage) {
  // A failed callback only leaves a line in prints; the caller goes on as if it had run.
  if (auto r = call_report_callback(host, guid, stage); !r) {
    host.context->prints.push_back("report: " + join_lines(kq::format("{}{}", "script: ", r.error())));
  }
}

// A C function so the global can be read under pcall: lua_getglobal may raise through a
// metamethod, and here that becomes an error result.
int read_player(lua_State* L) {
  lua_getglobal(L, "uPlayer");
  return 1;
}

}  // namespace

void set_object_health(ScriptHost& host, std::uint32_t guid, float health) {
  ObjectRecord* r = record_of(host, guid);
  if (!r) return;
  const float old = r->health;
  r->health = health;
  // Logs only for guid 1, only with stub_args set and only for a loss above 5: 100 to 95 is
  // silent, 100 to 94 is logged. The new health is stored in either case.
  if (guid != 1 || !(old - health > 5.0f) || !host.lua.shared->stub_args) return;
  std::string pending;
  for (const auto& e : describe_events(*host.events)) {
    if (!pending.empty()) pending += ' ';
    pending += e;
  }
  host.log.push_back(kq::format("  t={:.1} her health {:.1} -> {:.1}; pending: {}", host.clock, old, health, pending));
}

void seat_object(ScriptHost& host, std::uint32_t guid, std::uint32_t vehicle) {
  if (ObjectRecord* r = record_of(host, guid)) {
    r->rides = vehicle;
    r->seated = false;
  }
}

void unseat_object(ScriptHost& host, std::uint32_t guid) {
  if (ObjectRecord* r = record_of(host, guid)) {
    r->rides.reset();
    r->seated = false;
  }
}

void mark_script_object_ready(ScriptHost& host, std::uint32_t guid) {
  if (ObjectRecord* r = record_of(host, guid)) r->ready = true;
  // Spawned entries are keyed by a pair, so several can share this first half; each match is
  // marked.
  for (auto& [keys, spawned] : host.context->mission.spawned) {
    if (keys.first == guid) spawned.ready = true;
  }
}

std::optional<SpawnedObject> record_spawned_object(ScriptHost& host, std::uint32_t a, std::uint32_t b,
                                                   Position position) {
  auto& spawned = host.context->mission.spawned;
  std::optional<SpawnedObject> previous;
  // Copied before the overwrite below, so the caller gets the earlier entry; the new one starts as
  // not ready.
  if (auto it = spawned.find({a, b}); it != spawned.end()) previous = it->second;
  spawned[{a, b}] = SpawnedObject{position, false};
  return previous;
}

void report_infraction(ScriptHost& host, std::string_view faction, std::string_view text) {
  record_infraction(host.context->infractions, faction, text);
}

bool may_report(ScriptHost& host, std::uint32_t guid, std::string_view faction) {
  auto& c = *host.context;
  if (!c.report_callback.is_function()) return false;
  c.open_reports[guid] = std::string(faction);
  bind_infractions(c.infractions, guid, faction);
  report_stage(host, guid, 0);
  // The report is opened before the callback and looked up again after it, since the callback may
  // close it; still open means yes. A callback that fails without closing it therefore also yields
  // true.
  return host.context->open_reports.contains(guid);
}

void report_arrived(ScriptHost& host, std::uint32_t guid) { report_stage(host, guid, 1); }

void report_stopped(ScriptHost& host, std::uint32_t guid) {
  report_stage(host, guid, 2);
  auto& c = *host.context;
  // Erase gives 0 when the report is no longer open, for instance closed during the stage 2
  // callback, which avoids a second finished entry.
  if (c.open_reports.erase(guid) > 0) c.finished_reports.emplace_back(guid, false);
}

std::vector<std::pair<std::uint32_t, bool>> take_finished_reporters(ScriptHost& host) {
  return std::exchange(host.context->finished_reports, {});
}

void set_music_region(ScriptHost& host, std::optional<std::uint32_t> region) {
  auto& c = *host.context;
  c.music.region = region;
  if (auto music = select_faction_music(c.music)) push_request(c, std::move(*music));
}

void set_current_music_name(ScriptHost& host, std::optional<std::string> name) {
  host.context->mission.music_name = std::move(name);
}

void set_script_view(ScriptHost& host, const PlayerView& view) { host.context->player_view = view; }

void set_visible_objects(ScriptHost& host, std::set<std::uint32_t> guids) {
  host.context->mission.visible = std::move(guids);
}

void set_weapon_count(ScriptHost& host, std::string_view weapon, std::uint32_t count) {
  auto& c = *host.context;
  if (!c.mission.player_owner) return;
  const std::uint32_t held = owner_weapon_by_name(c, *c.mission.player_owner, weapon);
  if (auto it = c.held_items.item_entry.find(held); held != 0 && it != c.held_items.item_entry.end()) {
    it->second.reserve = count;
  }
}

void set_hero_grappling(ScriptHost& host, std::uint8_t flag) { host.context->player_grappling = flag; }
void set_swimmers(ScriptHost& host, std::set<std::uint32_t> swimmers) { host.context->swimmers = std::move(swimmers); }
void set_controlled_object(ScriptHost& host, std::optional<std::uint32_t> guid) {
  host.context->controlled_object = guid;
}
void set_flying_vehicles(ScriptHost& host, std::set<std::uint32_t> guids) {
  host.context->flying_vehicles = std::move(guids);
}
void set_scripts_subtitles(ScriptHost& host, bool on) { host.context->subtitles_off = !on; }
void set_scripts_tutorials(ScriptHost& host, bool on) { host.context->tutorials_off = !on; }

void set_skip_to(ScriptHost& host, std::string contract, bool briefing) {
  host.context->skip_mission = std::move(contract);
  host.context->ini_briefing = briefing;
}

void set_carrying(ScriptHost& host, bool on, std::uint32_t carrier, std::uint32_t carried) {
  if (on) host.context->carried[carrier] = carried;
  else host.context->carried.erase(carrier);
}

void clear_pursuit_state(ScriptHost& host) { host.context->pursuit = PursuitState{}; }

void push_host_text(ScriptHost& host, std::string_view text) {
  auto& history = host.context->button_presses;
  history.push_back({host.clock, kq::ascii_lower(text)});
  keep_last(history, kTextHistory);
}

void push_meeting_notice(ScriptHost& host, std::uint32_t guid, std::string text) {
  auto& history = host.context->animation_events;
  history.push_back({host.clock, guid, std::move(text)});
  keep_last(history, kMeetingHistory);
}

void record_value_history(ScriptHost& host, std::uint32_t value) {
  auto& history = host.context->context_actions;
  history.push_back({host.clock, value});
  keep_last(history, kValueHistory);
}

void set_human_state(ScriptHost& host, std::uint32_t guid, std::string state) {
  auto& c = *host.context;
  // An object not seen before counts as Upright.Idle, so a first report of that state records no
  // transition, and a first report of another gives one from Upright.Idle.
  auto [it, fresh] = c.mission.human_states.try_emplace(guid, "Upright.Idle");
  std::string previous = std::exchange(it->second, state);
  if (previous == state) return;
  c.state_transitions.push_back({host.clock, std::move(previous), guid, std::move(state)});
  keep_last(c.state_transitions, kStateHistory);
}

void post_script_event(ScriptHost& host, std::string_view name, bool with_value) {
  LuaRef data;
  if (with_value) {
    lua_State* L = host.L();
    StackGuard guard(L);
    lua_pushcfunction(L, read_player);
    // The reference is taken while the value is still on the stack, before the guard's scope ends.
    // If the read fails, data stays empty and the event is posted anyway.
    if (pcall(L, 0, 1)) data = LuaRef::at(L, host.lua.state->anchor(), -1);
  }
  post_script_event(*host.events, std::string(name), std::move(data));
}

}  // namespace kq::game
