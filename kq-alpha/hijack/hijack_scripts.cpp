/*
 * Runs the hijack scripts on the frame's tick, from loading them to the end of each hijack. Every
 * tick first looks for the loader's message, then passes input on, then either searches for an
 * entrance in reach or advances the running hijack in fixed steps. Starting a hijack spawns its
 * vehicle and crewman in the script host, fills the shared state and carries out the first
 * requests at once. After each step the host's log and requests are taken and given to
 * run_hijack_requests, whose answer decides whether end_hijack clears the state. The stage is the
 * mark of a hijack: while it is empty, none is running.
 */
#include "kq-alpha/hijack/hijack_scripts.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kq-alpha/gamehud/script_calls.hpp"
#include "kq-alpha/hijack/gui_call_recorder.hpp"
#include "kq-alpha/hijack/hijack_model_data.hpp"
#include "kq-alpha/hijack/hijack_requests.hpp"
#include "kq-alpha/hijack/hijack_table.hpp"
#include "kq-alpha/hijack/seat_resolution.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/player/hero_actions.hpp"
#include "kq-alpha/traffic/vehicle_flight.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/table/animation_table.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-game/host/host_services.hpp"
#include "kq-game/mission/hero_state.hpp"
#include "kq-game/mission/host_hooks.hpp"
#include "kq-game/mission/host_notices.hpp"
#include "kq-game/mission/mission_objects.hpp"

namespace kq::alpha::hijack {

namespace {

namespace kg = ::kq::game;

// Added to the height of the vehicle's roof to give the camera's target.
constexpr float kHatchCameraRise = 1.0f;
constexpr float kStartPitch = -0.35f;
const std::uint32_t kSeatDriver = assets::hash_name("seat_driver");

kg::Position pos(Vec3 v) { return {v.x, v.y, v.z}; }

std::string box_text(const engine::RigBox& b) {
  return kq::format("{:.2} to {:.2}", xyz(b.min), xyz(b.max));
}

// The slot: the loader's message taken, the host started, or the slot gone for the run.
void poll_scripts(HijackState& state, scene::SceneState& scene, float health) {
  auto* loading = std::get_if<ScriptsLoading>(&state.script_host);
  // Only the loading state is polled. Once the slot holds running scripts or is gone, nothing here
  // sets it back to loading.
  if (!loading) return;
  auto message = loading->rx.try_recv();
  if (!message) {
    // An empty channel means waiting for another tick; a closed one can bring no message any more,
    // so the slot is given up.
    if (message.error() == TryRecvError::Disconnected) state.script_host = ScriptsGone{};
    return;
  }
  // The message can itself be an error, apart from the channel's: the first test was whether
  // something arrived, this one whether the load worked.
  if (!*message) {
    log_line("hijacks: could not load the scripts: " + message->error());
    state.script_host = ScriptsGone{};
    return;
  }
  scene::IslandArchive<scene::VehicleAnimGroups> data = std::move(**message);
  auto host = kg::setup_host(kg::mission_scripts_of(std::move(data.objects)),
                             scene::hero_first_name(scene.hero_choice), kg::Position{});
  if (!host) {
    log_line(kq::format("hijacks: could not start the scripts: {}", host.error()));
    state.script_host = ScriptsGone{};
    return;
  }
  log_line("hijacks: scripts loaded");
  gamehud::set_scripts_hero(**host, static_cast<std::uint8_t>(scene.hero_choice), health,
                            "hijacks");
  // A failure here is only logged: hijacks still run, but their HUD calls are not recorded.
  if (auto r = run_gui_call_recorder(**host); !r) {
    log_line("hijacks: HUD calls not kept: " + r.error());
  }
  state.script_host = running_scripts(std::move(*host), std::move(data.vehicle_anim_groups));
}

void drop_pad_presses(input::InputState& input) {
  // The first four entries of the table are the ones dropped, so its order matters. Taking the
  // presses here keeps one made outside a hijack from reaching the scripts when the next hijack
  // starts.
  for (std::size_t i = 0; i < 4; ++i) input::take_pressed(input, kActionCodes[i].action);
}

void hand_input(HijackState& state, kg::ScriptHost& host, input::InputState& input) {
  const auto flick = flick_code(input.mouse_delta[0], input.mouse_delta[1]);
  // The movement is used up here, so whatever reads the input later in the tick sees a still mouse
  // during a hijack.
  input.mouse_delta = {0, 0};
  // One flick is sent when the movement first passes the threshold. A mouse that keeps moving
  // sends no more until a tick falls below it, even if the direction changes.
  if (flick && !state.stick_flicked) kg::push_controller_input(host, *flick);
  state.stick_flicked = flick.has_value();
  for (const ActionCode& a : kActionCodes) {
    if (input::take_pressed(input, a.action)) kg::push_controller_input(host, a.code);
    const bool held = input::action_held(input, a.action);
    // held_controls is what the host was last told. Comparing it with the input sends a change
    // only when a control goes down or up, not on every tick.
    const bool listed = std::find(state.held_controls.begin(), state.held_controls.end(), a.code) !=
                        state.held_controls.end();
    if (listed && !held) {
      kg::set_key_held(host, a.code, false, std::nullopt);
      std::erase(state.held_controls, a.code);
    } else if (!listed && held) {
      kg::set_key_held(host, a.code, true, std::nullopt);
      state.held_controls.push_back(a.code);
    }
  }
}

// Drops a hijack's fields: no hijack, and the game's flag cleared.
void end_hijack(HijackState& state, HijackGame& game) {
  // Clearing the stage is what stops the ticking and allows a new search. The ids, vehicle index,
  // camera target and start time keep old values, so they mean something only while the stage is
  // set; start_hijack writes them anew.
  state.stage.reset();
  state.lift.reset();
  state.lift_clip.reset();
  state.hatch_height.reset();
  state.hatch_point.reset();
  state.hijackee_clip.reset();
  state.crew_offset.reset();
  state.loop_lift.reset();
  state.crewman.reset();
  state.crewman_model.clear();
  state.crewman_shown = false;
  state.anim_group.reset();
  state.pistol_parent.reset();
  state.ready_timers.clear();
  state.held_controls.clear();
  state.lift_samples.clear();
  state.vehicle_clip.reset();
  state.vehicle_skeleton.reset();
  state.pending_looped.reset();
  state.hero_shown.reset();
  game.hijack_in_progress = false;
}

// Writes the host's log lines under "hijack: " and hands its queued requests to the runner;
// answers whether the hijack goes on.
bool carry_out(HijackState& state, ScriptsRunning& running, scene::SceneState& scene,
               HijackGame& game, const scene::ClipNameLookup& names) {
  // Exchanging with an empty list takes the lines out of the host, so the next step does not write
  // them again. The requests below are taken the same way, and those raised while the runner works
  // wait for the next step.
  for (const std::string& line : std::exchange(running.host->log, {})) log_line("hijack: " + line);
  auto requests = std::exchange(running.host->requests, {});
  return run_hijack_requests(state, running.data, *running.host, std::move(requests), scene, game,
                             names);
}

// Starts in two parts. First the script host gets the vehicle, the crewman and the script, and any
// failure returns with the hijack state untouched. Only after the script has started are the
// state, the game flags and her pose set. A caller learns of success from the stage.
void start_hijack(HijackState& state, ScriptsRunning& running, scene::SceneState& scene,
                  HijackGame& game, const EntranceInReach& e, const scene::ClipNameLookup& names) {
  kg::ScriptHost& host = *running.host;
  if (!scene.hero || !scene.stream_world) return;
  // The host's copy of her position is brought up to date before the script can ask for it.
  kg::sync_hero_state(host, pos(scene.hero->body.position));
  const auto player = host.context->player_character;
  if (!player) return;
  if (e.vehicle >= scene.vehicles.size()) return;
  const traffic::VehicleInPlay& v = scene.vehicles[e.vehicle];
  if (!v.body) return;
  const auto m = engine::vehicle_matrix(scene.stream_world->physics, *v.body);
  if (!m) return;
  const Vec3 at((*m)[3]);
  // The heading comes from the matrix's third column, the vehicle's z axis. An unturned vehicle
  // has (0, 0, 1) there, which gives atan2(0, 1) = 0.
  const float yaw = std::atan2((*m)[2][0], (*m)[2][2]);

  const auto vehicle_guid = kg::spawn_through_scripts(host, e.vehicle_name, at.x, at.y, at.z);
  const auto crew_guid =
      vehicle_guid ? kg::spawn_through_scripts(host, e.crew_name, at.x, at.y, at.z) : std::nullopt;
  if (!vehicle_guid || !crew_guid) {
    log_line("hijack: could not spawn " + e.vehicle_name + " or " + e.crew_name);
    return;
  }
  kg::update_object_pose(host, *vehicle_guid, pos(at), yaw);
  engine::AssetStore* store = scene.asset_store.get();
  const std::uint32_t model = vehicle_model_key(v);
  if (store) {
    // The scripts look up points by name hash, so each node is handed over in world space under
    // the vehicle's id, before the script starts.
    for (const NodePoint& p : model_node_points(store, model)) {
      kg::record_spawned_object(host, *vehicle_guid, p.name,
                                pos(Vec3(*m * glm::vec4(p.point, 1.0f))));
    }
    if (e.entrance.hardpoint) {
      kg::record_spawned_object(host, *vehicle_guid, *e.entrance.hardpoint, pos(e.point));
    }
  }
  // Its script asks whether the vehicle is in the air.
  std::set<std::uint32_t> flying;
  // The set is built anew for this hijack, so it holds this vehicle or nothing.
  if (mission::vehicle_in_the_air(&scene.stream_world->physics, v)) flying.insert(*vehicle_guid);
  kg::set_flying_vehicles(host, std::move(flying));
  if (!kg::start_hijack_script(host, *player, *crew_guid, *vehicle_guid,
                               e.entrance.hijack_script)) {
    log_line("hijack: " + e.vehicle_name + "'s script did not start");
    return;
  }
  log_line("hijack: " + e.vehicle_name + " started");
  const std::string turret =
      v.rig && v.rig->turret_box ? box_text(*v.rig->turret_box) : std::string("none");
  log_line("hijack: hull " + (v.rig ? box_text(v.rig->hull_box) : std::string("none")) +
           ", turret box " + turret);
  game.hijack_in_progress = true;
  // end_hijack leaves the clock alone, so a remainder from the last hijack would otherwise bring
  // the first step forward.
  state.script_clock = 0;

  std::optional<assets::Mat4> pistol;
  std::optional<VehicleSkeleton> skeleton;
  if (store) {
    pistol = pistol_parent_transform(store, model);
    skeleton = load_vehicle_skeleton(store, model);
  }
  // The animation sets are looked up by lower-case name. A vehicle without a set still starts, but
  // state_clip then finds no clips for it.
  const std::string name = ascii_lower(e.vehicle_name);
  std::optional<engine::VehicleAnimationRecord> group;
  if (auto it = running.data.animation_sets.find(name); it != running.data.animation_sets.end()) {
    group = it->second;
  }
  std::optional<std::uint32_t> hijackee;
  if (group && running.data.tables) {
    const auto& [stances, seats] = *running.data.tables;
    hijackee = assets::select_vehicle_animation_directed(
        stances, seats, "InVehicle", "ActionHijackHijackeeBLoopA", group->vehicle_class,
        group->vehicle_name, kSeatDriver);
  }

  // Clears what an earlier hijack may have left. It has to stand before the assignments below,
  // which it would wipe out; that is also why the lookups above are kept in locals. It clears the
  // game's flag too, so that is set again.
  end_hijack(state, game);
  game.hijack_in_progress = true;
  // Zero until her first clip plays; run_hijack_requests moves it on. It must be set before
  // carry_out, which would otherwise answer that the hijack is over.
  state.stage = HijackStage::Zero;
  state.hijackee_clip = hijackee;
  state.started_at = 0.0;
  state.anim_group = group;
  state.pistol_parent = pistol;
  state.crew_name = e.crew_name;
  state.vehicle_skeleton = std::move(skeleton);
  state.vehicle = e.vehicle;
  state.hero_guid = *player;
  const Vec3 top(*m * glm::vec4(0, v.model_box.max[1], 0, 1));
  // The target is over the entrance in x and z, but takes its height from the top of the model
  // box, so it does not depend on how high the entrance lies.
  state.camera_target = Vec3(e.point.x, top.y + kHatchCameraRise, e.point.z);
  state.crewman_guid = *crew_guid;
  state.stick_flicked = false;

  player::HeroCharacter& her = *scene.hero;
  game.hero_busy = true;
  player::clear_hero_action(her);
  const Vec3 local(glm::inverse(*m) * glm::vec4(e.point, 1.0f));
  // The sign of the entrance's x in the vehicle's space tells on which side she stands.
  const float side = local.x > 0 ? 1.0f : (local.x < 0 ? -1.0f : 0.0f);
  // She faces across the vehicle, away from the side she came from. At local x = 1.2 on an
  // unturned vehicle the direction is (-1, 0, 0), a yaw of atan2(-1, 0), or -90 degrees.
  const Vec3 d = Vec3((*m)[0]) * -side;
  her.yaw = std::atan2(d.x, d.z);
  her.pitch = kStartPitch;

  // Requests made while the script started are carried out in the same tick instead of waiting for
  // the first step. They may already end the hijack.
  if (!carry_out(state, running, scene, game, names)) end_hijack(state, game);
}

}  // namespace

HiddenPartMap hidden_part_map(const HijackAnimData& data) {
  HiddenPartMap out;
  for (const auto& [name, params] : data.state_params) {
    // The entry is made even when a name has no parameters, so every name of the data is present
    // in the map.
    auto& pairs = out[name];
    for (const engine::OsmStateParam& p : params) pairs.emplace_back(p.name, p.state_name);
  }
  return out;
}

PropSeatTables prop_seat_tables(const HijackAnimData& data) {
  return PropSeatTables{data.animation_sets, data.seat_links};
}

ScriptsRunning running_scripts(std::unique_ptr<::kq::game::ScriptHost> host, HijackAnimData data) {
  ScriptsRunning running{std::move(host), std::move(data), {}, {}};
  // Both tables are built from the moved data inside the result; the parameter has been moved from
  // by now and must not be read.
  running.props = prop_seat_tables(running.data);
  running.hidden_parts = hidden_part_map(running.data);
  return running;
}

HijackState new_hijack_state(Receiver<HijackDataMessage> rx) {
  HijackState state;
  state.script_host = ScriptsLoading{std::move(rx)};
  return state;
}

bool hijack_scripts_running(const HijackState& state) {
  return std::holds_alternative<ScriptsRunning>(state.script_host);
}

std::optional<std::uint32_t> flick_code(double x, double y) {
  // The larger movement decides the axis, and a tie goes to the horizontal one. Positive y means
  // down: (30, -40) gives kRPadUp if 40 is over kFlick, and nothing otherwise.
  if (std::fabs(y) > std::fabs(x)) {
    if (std::fabs(y) > kFlick) return y >= 0 ? kRPadDown : kRPadUp;
    return std::nullopt;
  }
  if (std::fabs(x) > kFlick) return x >= 0 ? kRPadRight : kRPadLeft;
  return std::nullopt;
}

// Finds the entrance she can use. Reach is measured to the vehicle's footprint, while the choice
// among those in reach goes by the distance to the entrance point. Both ignore height. Vehicles
// without a table row, crewman name, body or matrix are passed over.
std::optional<EntranceInReach> entrance_in_reach(HijackState& state, const scene::SceneState& scene,
                                                 Vec3 her) {
  if (!scene.stream_world) return std::nullopt;
  engine::AssetStore* store = scene.asset_store.get();
  std::optional<EntranceInReach> kept;
  float kept_distance = 0;
  for (std::uint32_t i = 0; i < scene.vehicles.size(); ++i) {
    const traffic::VehicleInPlay& v = scene.vehicles[i];
    const auto row = state.hijack_table.find(vehicle_model_key(v));
    if (row == state.hijack_table.end()) continue;
    const auto crew = crewman_name(v, state.fallback_crew);
    if (!crew || !v.body) continue;
    const auto m = engine::vehicle_matrix(scene.stream_world->physics, *v.body);
    if (!m) continue;
    // In the vehicle's own space the footprint is a rectangle along the axes, so plain clamping
    // works however the vehicle is turned.
    const Vec3 p(glm::inverse(*m) * glm::vec4(her, 1.0f));
    const traffic::ModelBox& box = v.model_box;
    // A box whose ends cross or hold a NaN has no footprint to reach.
    const bool box_sound = box.min[0] <= box.max[0] && box.min[2] <= box.max[2];
    for (const engine::VehicleEntrance& e : row->second.entrances) {
      if (!box_sound) continue;
      std::optional<Vec3> local;
      if (e.hardpoint && store) {
        local = hardpoint_point(state.hardpoint_cache, store, vehicle_model_key(v), *e.hardpoint);
      }
      // An entrance without a hardpoint, or whose hardpoint is not found, is placed at the
      // vehicle's origin.
      const Vec3 at = local.value_or(Vec3(0, 0, 0));
      // The nearest point of the footprint; inside it the distance is 0. With x from -1 to 1 and z
      // from -2 to 2, she at (2.5, 0) is 1.5 away.
      const float cx = std::clamp(p.x, box.min[0], box.max[0]);
      const float cz = std::clamp(p.z, box.min[2], box.max[2]);
      if (std::hypot(p.x - cx, p.z - cz) > e.use_distance + kReachMargin) continue;
      const Vec3 world(*m * glm::vec4(at, 1.0f));
      const float d = std::hypot(world.x - her.x, world.z - her.z);
      // A strict comparison keeps the first found of equally distant entrances, so the choice does
      // not flicker between them.
      if (!kept || d < kept_distance) {
        kept = EntranceInReach{e, row->second.class_name, *crew, i, world};
        kept_distance = d;
      }
    }
  }
  return kept;
}

void load_hijack_scripts(HijackState& state, scene::SceneState& scene, HijackGame& game,
                         HijackTick& tick, float step) {
  poll_scripts(state, scene, tick.health);
  auto* running = std::get_if<ScriptsRunning>(&state.script_host);
  // Presses are also discarded while the scripts load or are gone, because no hijack can use them.
  if (!running || !state.stage) drop_pad_presses(tick.input);
  if (!running) return;
  // Input goes in before the steps below, so the scripts can react to it within this tick.
  if (state.stage) hand_input(state, *running->host, tick.input);

  // The tables arrive with the streamed world, so this is tried each tick until the table has rows
  // and then not again. The game's set of models is rebuilt with it to keep the two in agreement.
  if (state.hijack_table.empty() && scene.stream_world && scene.stream_world->world) {
    state.hijack_table = build_hijack_table(scene.stream_world->world->tables);
    game.hijackable_models.clear();
    for (const auto& [key, row] : state.hijack_table) game.hijackable_models.insert(key);
  }

  if (!state.stage) {
    const bool search = !state.hijack_table.empty() && game.view_follows_her && scene.hero &&
                        !scene.hero->seat && scene.stream_world;
    state.entrance =
        search ? entrance_in_reach(state, scene, scene.hero->body.position) : std::nullopt;
    // The request is taken whether or not an entrance is in reach, so an old one cannot start a
    // hijack later.
    const bool grapple = std::exchange(game.grapple_request, false);
    if (!state.entrance) {
      if (grapple) log_line("grapple: no hijack in reach at the entrance");
    } else if (grapple || input::take_pressed(tick.input, input::Action::Use)) {
      // A copy, so the start does not depend on state.entrance while it rewrites the state.
      const EntranceInReach e = *state.entrance;
      start_hijack(state, *running, scene, game, e, tick.clip_names);
    }
  }

  if (!state.stage) return;
  // The frame's time is saved up and spent in steps of fixed length, so the scripts run alike at
  // any frame rate. A frame worth 2.5 steps runs two and leaves half a step for the next.
  state.script_clock += step;
  while (state.script_clock >= kScriptStep) {
    state.script_clock -= kScriptStep;
    kg::update_host(*running->host, kScriptStep);
    if (!carry_out(state, *running, scene, game, tick.clip_names)) {
      end_hijack(state, game);
      // The remaining steps must not run once the hijack is over; the unspent time is reset by the
      // next start.
      break;
    }
  }
}

}  // namespace kq::alpha::hijack
