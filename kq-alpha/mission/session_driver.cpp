/*
 * Drives the mission scripts from loading to their fixed steps. While they load, each call of
 * run_mission_session polls the reader; the arrived objects build the host, which is configured,
 * given any saved script text and booted. From then on a call first does the per-frame work and
 * then as many script steps as the elapsed time holds. A step writes the world's state into the
 * host, updates it and carries out the requests it queued. Host log lines gather in the session
 * and are written at the end of the call.
 */
#include "kq-alpha/mission/session_driver.hpp"

#include <utility>

#include "kq-alpha/mission/carry_out.hpp"
#include "kq-alpha/mission/mission_helpers.hpp"
#include "kq-alpha/mission/scene_requests.hpp"
#include "kq-alpha/mission/script_support.hpp"
#include "kq-alpha/mission/shots_and_tables.hpp"
#include "kq-alpha/mission/world_updates.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-game/host/host_services.hpp"
#include "kq-game/mission/hero_state.hpp"
#include "kq-game/mission/host_hooks.hpp"
#include "kq-game/mission/host_notices.hpp"
#include "kq-game/mission/mission_glue.hpp"
#include "kq-game/mission/mission_states.hpp"
#include "kq-game/mission/startup_patches.hpp"
#include "kq-game/shop/shop_text.hpp"

namespace kq::alpha::mission {
namespace {

// The host's whole request queue: what its runner collected and what is still queued.
std::vector<game::ScriptRequest> take_host_requests(game::ScriptHost& host) {
  std::vector<game::ScriptRequest> out = std::move(host.requests);
  host.requests.clear();
  for (game::ScriptRequest& r : game::take_requests(*host.context)) out.push_back(std::move(r));
  return out;
}

void fail(MissionSession& session, std::string text) {
  log_line("mission: " + text);
  write_mission_log_line(session, text);
  session.scripts = ScriptsFailed{std::move(text)};
}

void run_extra_snippets(MissionSession& session, game::ScriptHost& host) {
  // The list is moved out before the first one runs, so each snippet runs in one start only. One
  // that fails is logged and the next still runs.
  std::vector<Snippet> snippets = std::move(session.extra_snippets);
  session.extra_snippets.clear();
  for (const auto& [label, code] : snippets) {
    if (auto ran = game::run_snippet(host, code, label); !ran)
      write_mission_log_line(session, kq::format("{}: {}", label, kq::display(ran.error())));
  }
}

// The order matters: the hero, the glue, the extra snippets, the hooks and the settings are in
// place before boot_scripts, so that the booting scripts already find them. Saved script text is
// handed over before the boot for the same reason.
void start_sequence(MissionSession& session, game::ScriptHost& host, MissionWorld& world) {
  set_scripts_hero(host, session.hero_name, world.hero().max_health, "mission");
  game::run_mission_glue(host);
  run_extra_snippets(session, host);
  if (session.movies) game::install_movie_hold_and_teleports(host);
  game::set_scripts_subtitles(host, session.subtitles);
  game::set_scripts_tutorials(host, session.tutorials);
  if (session.skip_to) {
    game::set_skip_to(host, session.skip_to->contract, session.skip_to->briefing);
    write_mission_log_line(session,
                           kq::format("skip to: {} (briefing {})", session.skip_to->contract,
                                      session.skip_to->briefing));
    session.spawn_poll = kSkipToSpawnPoll;
  }
  if (session.pending_restore) {
    game::set_saved_script_text(host, std::move(*session.pending_restore));
    session.pending_restore.reset();
  }
  game::boot_scripts(host);
  if (session.movies && session.end_skip_mode) {
    game::end_skip_mode(host);
  } else if (session.movies) {
    log_line("mission: the scripts' skip mode stays on (--skip-mode-on)");
  }
  // Requests of the boot go to the scene handler alone; the rest of the queue is dropped.
  for (const game::ScriptRequest& request : take_host_requests(host))
    apply_scene_request(world, host, session, request);
  flush_host_log(session);
}

void poll_scripts(MissionSession& session, MissionWorld& world) {
  // Points into session.scripts, which fail and start_scripts replace, so it must not be used
  // after either of them.
  auto* loading = std::get_if<ScriptsLoading>(&session.scripts);
  if (!loading) return;
  auto message = loading->receiver.try_recv();
  // No message yet just means another try on the next call; a closed channel means none will come
  // and ends the wait as a failure.
  if (!message) {
    if (message.error() == kq::TryRecvError::Disconnected) fail(session, "script reader stopped");
    return;
  }
  if (!*message) {
    fail(session, "could not read the scripts: " + message->error());
    return;
  }
  start_scripts(session, world, std::move(**message));
}

void load_report(MissionSession& session, MissionWorld& world, float step) {
  if (!session.load_report_pending) return;
  session.load_report_clock += step;
  if (session.load_report_clock < kLoadReportSeconds) return;
  // Cleared before the host is looked for, so the report is tried once: if the scripts do not run
  // at this moment, it is dropped.
  session.load_report_pending = false;
  game::ScriptHost* host = running_host(session);
  if (!host) return;
  auto states = game::script_mission_states(*host);
  if (!states) {
    log_line(kq::format("mission: the contracts' states: {}", states.error()));
    return;
  }
  const Position at = focus_point(world);
  log_line(kq::format("load: {} s on, the scripts hold {}; she is at ({:.0}, {:.0}, {:.0})", 15,
                      *states, at[0], at[1], at[2]));
}

// Who swims, what she controls and which vehicles fly, for the scripts' questions about them:
// her character swims by its guid (the host's player character), the people by theirs; she
// controls her vehicle when she sits in one the scripts know, else her character; the vehicles
// the scripts know that are in the air fly.
void tell_swimmers_and_control(game::ScriptHost& host, MissionWorld& world) {
  const HeroRecord& her = world.hero();
  const std::optional<Guid> self = host.context->player_character;
  std::set<std::uint32_t> swimmers;
  if (her.present && her.swimming && self) swimmers.insert(*self);
  for (const PersonRecord& p : world.people())
    if (p.swimming && p.guid) swimmers.insert(*p.guid);
  game::set_swimmers(host, std::move(swimmers));
  std::optional<Guid> controlled = her.present ? self : std::nullopt;
  if (const VehicleRecord* v = her_seat_vehicle(world); v && v->guid) controlled = v->guid;
  game::set_controlled_object(host, controlled);
  std::set<std::uint32_t> flying;
  for (const VehicleRecord& v : world.vehicles())
    if (v.flying && v.guid) flying.insert(*v.guid);
  game::set_flying_vehicles(host, std::move(flying));
}

// The scripts' running camera shot, placed over her shoulder looking at its target (the target's
// place in the host's object table); without a target the game keeps her camera.
void place_camera_shot(game::ScriptHost& host, MissionWorld& world) {
  SceneSlots& scene = world.scene();
  // Cleared first, so that a shot that has ended, or whose target has left the object table, does
  // not leave last tick's view in place.
  scene.camera_shot_view.reset();
  if (!scene.camera_shot || !world.hero().present) return;
  const auto target = host.context->objects.find(scene.camera_shot->target);
  if (target == host.context->objects.end()) return;
  scene.camera_shot_view = over_shoulder_shot(scene.camera_shot->shot, world.hero().position, target->second.position);
}

// Runs once per call of run_mission_session with the frame's own step, before any script step of
// that call. The seat held for vehicle templates is carried out ahead of ashore_watch, so a watch
// it opens is looked at in the same tick.
void per_tick(MissionSession& s, game::ScriptHost& host, MissionWorld& world, float step) {
  music_region_update(s, host, world);
  deliveries_and_crates(s, host, world, step);
  people_moved(host, world);
  arrival_watch(s, host, world);
  spawn_point_poll(s, host, world);
  carry_out_held_seat(world, host, s);
  seat_wait(s, world);
  ashore_watch(s, world);
  blast_and_impact_points(s, world);
  posted_events_and_cues(s, host, world);
  context_action_taken(host, world);
  carried_and_extraction(s, host, world);
  ending_actions(host, world, step);
  state_texts(s, host, world);
  raw_clip_meetings(host, world);
  infractions_and_reporters(s, host, world, step);
  radio_update(s, host, world);
  // The scripts' shop closes with the last open screen.
  const std::size_t screens = world.scene().open_screens;
  // Only the change from some screens to none closes the shop: 2 to 1 does nothing, 1 to 0 closes
  // it, and staying at 0 does not close it again.
  if (s.open_screens_seen != 0 && screens == 0) game::close_script_shop(host);
  s.open_screens_seen = screens;
  attitude_poll(s, host, world, step);
  const HeroRecord& her = world.hero();
  game::set_hero_grappling(host, her.present && !her.seated() && her.grappling ? 1 : 0);
  tell_swimmers_and_control(host, world);
  place_camera_shot(host, world);
  game::rewrap_dialogs(host);
  object_poses(host, world);
  removed_objects(host, world);
  story_spawns(host, world);
  context_offered(s, host, world);
}

void take_tutorial_and_objectives(MissionSession& s, game::ScriptHost& host) {
  game::HudRecord& hud = host.context->hud;
  if (!hud.tutorial_messages.empty()) {
    auto messages = std::move(hud.tutorial_messages);
    hud.tutorial_messages.clear();
    for (const auto& m : messages) log_line(kq::format("mission: tutorial line {}", m));
    // All messages are logged but the last alone sets the line; a last message with no bracketed
    // entry clears it.
    if (auto entry = game::first_bracketed_entry(messages.back())) {
      s.tutorial_line = format_objectives_text(s, *entry);
    } else {
      s.tutorial_line.reset();
    }
  }
  if (!hud.objective_messages.empty()) {
    // Refers into the vector, so the caption is built before the clear. Of several messages only
    // the newest is shown, and its age starts at 0.
    const game::ObjectiveMessage& m = hud.objective_messages.back();
    s.caption = Caption{m.number, m.first, m.second, format_objectives_text(s, m.second)};
    s.caption_age = 0;
    hud.objective_messages.clear();
  }
  // Emptied here and filled again at the end of run_script_step, so people who are gone leave no
  // old position.
  s.live_positions.clear();
}

}  // namespace

void start_scripts(MissionSession& session, MissionWorld& world, game::MissionObjects objects) {
  session.strings = objects.strings;
  for (const auto& [layer, list] : objects.layers)
    for (const game::MissionObject& o : list)
      if (!o.path.empty()) session.paths[o.entity] = o.path;
  const HeroRecord& her = world.hero();
  auto host = game::setup_host(game::mission_scripts_of(std::move(objects)), session.hero_name,
                               her.present ? her.position : Position{});
  if (!host) {
    fail(session, "could not start the scripts: " + kq::display(host.error()));
    return;
  }
  game::ScriptHost& h = **host;
  h.skip_deliveries = world.physics_up();
  // The state is set to running before the start sequence and the restore, as restore_resources
  // finds its host through it. Moving the pointer leaves the host where it is, so h stays valid.
  session.scripts = ScriptsRunning{std::move(*host)};
  start_sequence(session, h, world);
  // The save's resources go to scripts that run and have read their own save data.
  if (auto saved = std::exchange(session.pending_resources, std::nullopt))
    restore_resources(session, saved->cash, saved->fuel, saved->stock);
}

void run_script_step(MissionSession& s, game::ScriptHost& host, MissionWorld& world) {
  HeroRecord& her = world.hero();
  Position at = her.position;
  // In a vehicle with a body her position is the vehicle's, if the world can give one; otherwise
  // her own record stands.
  if (const VehicleRecord* v = her_seat_vehicle(world); v && v->body) {
    if (auto p = world.vehicle_position(her.vehicle_index)) at = *p;
  }
  if (!s.watches.pending_seat) game::sync_hero_state(host, at);
  for (const ObjectPose& pose : world.delivery_draw_list())
    game::update_object_pose(host, pose.guid, pose.position, pose.heading);
  tell_her_vehicle(s, host, world);
  vehicles_from_host(s, host, world);
  vehicles_to_host(s, host, world);
  vehicle_loads(s, host, world);
  riders_step(s, host, world);
  // With the other riders: the scripts' step below sees her props' riders where the game drew
  // them this tick, and the game's next riders step seats whom the host seats now.
  prop_riders(host, world);
  dead_people(host, world);
  speed_gates_and_bomb(s, host, world);
  // Her death is told once, on the step where her health is first 0 or less: 20 to 0 notifies, 0
  // to 0 does not. While she is absent she counts as alive, so returning with no health notifies
  // as well.
  if (her.present && her.health <= 0 && s.was_alive) game::notify_hero_died(host);
  s.was_alive = !her.present || her.health > 0;
  game::set_object_health(host, 1, her.health);
  support_step(s, host, world);
  camera_and_visibility(s, host, world);
  // Everything above has written this tick's world into the host, so the scripts decide on current
  // positions, health and seats; their requests are carried out only after the update.
  game::update_host(host, kHostStep);
  for (std::string& line : host.log) s.pending_log.push_back(std::move(line));
  host.log.clear();
  for (const game::ScriptRequest& request : take_host_requests(host))
    carry_out_request(s, host, world, request);
  // Collected a second time because carrying out requests may have added lines, which would
  // otherwise wait for a later step.
  for (std::string& line : host.log) s.pending_log.push_back(std::move(line));
  host.log.clear();
  take_tutorial_and_objectives(s, host);
  for (const PersonRecord& p : world.people())
    if (p.guid) s.live_positions[*p.guid] = p.position;
}

void run_mission_session(MissionSession& session, MissionWorld& world, float step) {
  if (session.caption) session.caption_age += step;
  if (session.contract_done) session.contract_done_clock += step;
  poll_scripts(session, world);
  load_report(session, world, step);
  game::ScriptHost* host = running_host(session);
  if (!host) return;
  // With physics the game flies the scripts' deliveries and tells the scripts when they
  // arrive; the host completing them at once would move the carrier before its flight starts.
  host->skip_deliveries = world.physics_up();
  per_tick(session, *host, world, step);
  // Time left over is kept: a frame of 2.5 script steps runs two and leaves half a step, so a next
  // frame of 0.5 runs one. The scripts thereby advance in equal steps at any frame rate.
  session.step_clock += step;
  while (session.step_clock >= kScriptStep) {
    session.step_clock -= kScriptStep;
    run_script_step(session, *host, world);
  }
  std::vector<std::string> lines = std::move(session.pending_log);
  session.pending_log.clear();
  write_mission_log(session, lines);
}

}  // namespace kq::alpha::mission
