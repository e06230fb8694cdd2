/*
 * Advances the whole game by one tick, as a fixed chain of phases over the shared Game. The order
 * carries data: the arrival phase may neutralise the controls before the player phase reads them,
 * the player phase leaves a UseOutcome for the pickups on foot, and the effects phase collects the
 * blasts and cues that combat, strikes and ordnance have made. Each phase checks for itself
 * whether there is a world and a placed hero. The outer timer reports each phase, and a second one
 * splits up the work on foot.
 */
#include "kq-alpha/game/step_world.hpp"

#include <algorithm>
#include <utility>

#include "kq-alpha/combat/combat_step.hpp"
#include "kq-alpha/combat/hero_damage.hpp"
#include "kq-alpha/destruct/combat_lists_sink.hpp"
#include "kq-alpha/destruct/world_hits.hpp"
#include "kq-alpha/game/candidate_models.hpp"
#include "kq-alpha/game/flying_objects.hpp"
#include "kq-alpha/game/loads_in_flight.hpp"
#include "kq-alpha/game/step_arrivals.hpp"
#include "kq-alpha/game/step_collisions.hpp"
#include "kq-alpha/game/step_pickups.hpp"
#include "kq-alpha/game/step_reports.hpp"
#include "kq-alpha/game/step_strikes.hpp"
#include "kq-alpha/game/tick_lists.hpp"
#include "kq-alpha/game/use_action.hpp"
#include "kq-alpha/game/view_queries.hpp"
#include "kq-alpha/game/walk_over_pickups.hpp"
#include "kq-alpha/game/weapon_lookups.hpp"
#include "kq-alpha/hijack/hijack_utilities.hpp"
#include "kq-alpha/npc/people_step.hpp"
#include "kq-alpha/npc/run_over.hpp"
#include "kq-alpha/props/moving_prop_rig.hpp"
#include "kq-alpha/props/placement.hpp"
#include "kq-alpha/scene/scene_update.hpp"
#include "kq-alpha/traffic/road_drivers.hpp"
#include "kq-alpha/traffic/road_traffic.hpp"
#include "kq-alpha/traffic/spawner_traffic.hpp"
#include "kq-alpha/traffic/vehicle_routes.hpp"
#include "kq-core/log.hpp"
#include "kq-core/profile.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/particles/particles.hpp"
#include "kq-engine/physics/physics_step.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::game {

namespace {

using Clock = std::chrono::steady_clock;

// Records the time since it last started under a label, then starts again.
class PhaseTimer {
 public:
  explicit PhaseTimer(const PhaseRecorder& record) : record_(record) {}
  void record(std::string_view label) {
    const auto now = Clock::now();
    record_(label, std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_));
    start_ = now;
  }
  void restart() { start_ = Clock::now(); }

 private:
  // Held by reference, so the recorder must outlive the timer.
  const PhaseRecorder& record_;
  Clock::time_point start_ = Clock::now();
};

engine::StreamWorld* stream_world(Game& g) {
  return g.scene.stream_world ? &*g.scene.stream_world : nullptr;
}

const engine::ModifierTable* modifier_table(const Game& g) {
  return g.scene.combat.modifiers ? &*g.scene.combat.modifiers : nullptr;
}

bool grounded(const Game& g) { return g.scene.hero && g.scene.hero->body.grounded; }

// The prop groups still being built and those waiting near the focus.
std::uint32_t props_pending(const Game& g) {
  // Counts groups in both states, so zero means that nothing near the focus is still to come. The
  // arrival clock and the hold on her both rest on this.
  const props::PropsStatus s = props::props_status(g.scene.props);
  return s.waiting + s.pending_in_range;
}

// Runs after she was put somewhere until the world around her has loaded.
void step_arrival_clock(Game& g, float dt) {
  if (!g.arrival_clock) return;
  // A reference into the optional, so the reset has to come after the log line that still reads
  // it.
  float& clock = *g.arrival_clock += dt;
  const bool pending = props_pending(g) != 0;
  const engine::StreamWorld* world = g.scene.stream_world ? &*g.scene.stream_world : nullptr;
  // Props still pending wait for the 20 s limit. With none pending, 1 s is enough without a world,
  // while with one its requested list must be empty as well, or 20 s have passed. So a clock at 3
  // s ends with an empty list and runs on with one request open.
  const bool loaded = pending  ? clock >= 20.0f
                      : !world ? clock >= 1.0f
                               : clock >= 20.0f || (clock >= 1.0f && world->requested.empty());
  if (!loaded) return;
  log_line(kq::format("arrival: loaded after {:.1} s", clock));
  g.arrival_clock.reset();
}

// The layers the scripts load at start, once the probe answers: traffic and the people keep to
// them and the props of their named objects get their names. Without an answer every static
// layer counts.
void take_startup_layers(Game& g) {
  // The probe is driven each tick until it answers or ends; after that this function does nothing,
  // so the names and props are set up once.
  if (g.startup_layers_taken) return;
  hijack::start_up_layers(g.startup_probe);
  if (g.startup_probe.answer) {
    const scene::StartUpLayersAnswer& answer = *g.startup_probe.answer;
    g.startup_layers_taken = true;
    g.startup_layers = std::set<std::uint32_t>(answer.layers.begin(), answer.layers.end());
    g.scene.people.loaded_layers = g.startup_layers;
    for (const scene::StateLayerEntity& e : answer.entities)
      props::set_prop_name(g.scene.props, e.entity, e.name);
    std::uint32_t put_up = 0;
    // This happens in the tick of the answer alone. If the world or the prop source is absent
    // then, no models are put up and the line reports 0.
    const engine::StreamWorld* world = stream_world(g);
    if (world && world->world && g.prop_source)
      put_up =
          props::place_layer_props(g.scene.props, *g.prop_source, *world->world, answer.entities);
    log_line(kq::format("start-up state layers: {} models put up", put_up));
  } else if (g.startup_probe.ended) {
    g.startup_layers_taken = true;
    // An empty optional means no filter. An empty set would instead mean that no layer is loaded,
    // so the two must not be confused.
    g.startup_layers.reset();
    g.scene.people.loaded_layers.reset();
  }
}

void phase_moving(Game& g, float dt) {
  const engine::Vec3 focus = focus_point(g);
  engine::StreamWorld* world = stream_world(g);
  if (world && g.atmosphere_set) {
    const auto& set = *g.atmosphere_set;
    // A choice comes back only when the atmosphere changes, which keeps the log to one line a
    // change.
    if (auto choice = engine::step_atmosphere_blend(g.atmosphere, set.island_default, set.regions,
                                                    {focus.x, focus.y, focus.z}, dt)) {
      log_line(engine::atmosphere_change_line(*choice, set.regions, set.island_default));
    }
  }
  props::step_moving_props(g.moving_props, g.scene.props, world,
                           props::store_rig_loader(g.scene.asset_store), {focus.x, focus.y, focus.z},
                           dt);
  take_startup_layers(g);
}

void phase_arrival(Game& g, player::HeroControls& controls, float dt) {
  engine::StreamWorld* world = stream_world(g);
  const std::uint8_t mode = hero_mode(g);
  if (world && mode != kNoHeroPlaced) {
    place_recorded_vehicles(g);
    choose_island_vehicles(g, dt);
  }
  // Runs before the player phase, so a clock that ends in this tick no longer holds her in the
  // same tick.
  step_arrival_clock(g, dt);

  // The controls are the caller's object, so this also stills the designator below and the use
  // action, movement and combat of the later phases.
  if (g.scripts_hold_controls) controls = neutral_controls();

  if (mode != kNoHeroPlaced && grounded(g) && world && world->world) {
    // Until the catalogue's vehicle list has arrived the traffic orders nothing.
    const std::optional<traffic::CandidateModels> models = traffic::scene_candidate_models(g.scene);
    // The models are passed as a pointer into the local `models`, so the traffic game must not be
    // kept beyond this block.
    traffic::TrafficGame traffic_game{
        &world->physics, *world->world, g.scene.vehicles, models ? &*models : nullptr,
        traffic::vehicle_loader_start({g.scene.loader_context, g.scene.scene_tx})};
    const engine::Vec3 her = g.scene.hero->body.position;
    // Spawner traffic follows her and pauses under the free camera. Road traffic and the zone's
    // people count go on, measured from the camera's position instead.
    if (g.camera_follows_hero)
      traffic::spawn_traffic(g.spawner_traffic, traffic_game, her, g.startup_layers, dt);
    const engine::Vec3 reference = g.camera_follows_hero ? her : g.free_camera.position;
    const engine::TrafficZone* zone =
        zone_at_point(world->world->traffic_zones, g.startup_layers ? &*g.startup_layers : nullptr,
                      reference.x, reference.z);
    g.zone_people = zone ? zone_people_count(*zone) : 0;
    traffic::step_road_traffic(g.road_traffic, traffic_game, reference, g.startup_layers, dt);
  }

  run_designator(g, controls, dt);
}

void phase_player_and_physics(Game& g, player::HeroControls& controls, float dt, UseOutcome& use) {
  engine::StreamWorld* world = stream_world(g);
  const std::uint32_t pending = props_pending(g);
  if (!world) return;
  // Without a controlled hero the physics still has to move on, so it is stepped here directly;
  // `use` then keeps its default value.
  if (!hero_controlled(g)) {
    engine::physics_step(world->physics, dt);
    return;
  }
  g.scene.hero->models_coming = !world->requested.empty();
  // She is held while her arrival's loading is unfinished: the props around her still being
  // built, or the arrival clock still running after the scripts put her somewhere (or raised
  // their loading screen). The missions read the same flag: their `--support` calls wait on it.
  g.scene.hero->hold = pending != 0 || g.arrival_clock.has_value();
  give_saved_spots(g);
  park_waiting_vehicles(g, dt);
  // Comes before the seat or foot step, which therefore already sees her as the use action left
  // her. The outcome is kept for the pickups in the on foot phase.
  use = use_action(g, controls);
  step_seat_or_foot(g, controls, dt);
}

void phase_vehicles(Game& g, float dt) {
  engine::StreamWorld* world = stream_world(g);
  if (!world) return;
  keep_simulation_range(g, dt);
  // Handed to the route, spawner and road drivers alike, so that they can tell the vehicle she
  // sits in from those they steer.
  const std::optional<std::size_t> seated = her_vehicle(g);
  traffic::drive_spawner_vehicles(g.spawner_traffic, world->physics, g.scene.vehicles, seated);
  traffic::drive_scripted_routes(g.vehicle_routes, world->physics, g.scene.vehicles, seated);
  if (world->world) {
    std::optional<engine::Vec3> her;
    // Her position is given to the road drivers only while she is on foot; in a vehicle she is
    // represented by `seated`.
    if (hero_mode(g) != kNoHeroPlaced && !seated) her = g.scene.hero->body.position;
    traffic::step_vehicle_drivers(g.road_traffic, world->physics, g.scene.vehicles,
                                  world->world->roads, seated, her, dt);
  }
  settle_collisions(g, dt);
  raise_boat_spray(g, dt);
  // The destruction's clocks: the collapsing props' walls sink by the time since they fell
  // (gone at once stays +inf).
  for (auto& [id, collapse] : g.scene.props.collapsing) collapse.elapsed += dt;
}

void phase_people(Game& g, float dt) {
  // Her armour class chooses the people's weapons against her: her vehicle's while she sits in it.
  if (const std::uint32_t armor = hero_armor_class(g); armor != g.scene.people.hero_armor) {
    log_line(kq::format("people: she counts as armour class {} now", armor));
    g.scene.people.hero_armor = armor;
  }
  engine::StreamWorld* world = stream_world(g);
  const std::uint8_t mode = hero_mode(g);
  npc::HeroTarget target;
  // She can be targeted only when placed, followed by the camera, on the ground and not waiting to
  // respawn. The aim point lies 1.2 m above her position: standing at height 5, she is aimed at
  // 6.2.
  if (mode != kNoHeroPlaced && g.camera_follows_hero && grounded(g) &&
      !(g.scene.combat.respawn_left > 0)) {
    target.targetable = true;
    target.aim = g.scene.hero->body.position + engine::Vec3(0, 1.2f, 0);
  }
  if (!world || !world->world) return;
  // While she is placed and followed but in the air, the people and the run-over check stand
  // still. With the free camera or no hero they go on without this condition.
  if (!(mode == kNoHeroPlaced || !g.camera_follows_hero || grounded(g))) return;
  npc::step_people(g.scene.people, world->physics, world->world->walkers, focus_point(g), target,
                   dt);
  // Built after the people have moved, from the vehicles' current matrices and velocities. A
  // vehicle without a rig gets a default hull box, and one without a body is left out.
  std::vector<npc::MovingVehicle> moving;
  for (const auto& v : g.scene.vehicles) {
    if (!v.body) continue;
    const auto m = engine::vehicle_matrix(world->physics, *v.body);
    if (!m) continue;
    const engine::RigBox hull = v.rig ? v.rig->hull_box : engine::RigBox{};
    moving.push_back(
        {*m, hull.min, hull.max, v.mass, engine::vehicle_velocity(world->physics, *v.body)});
  }
  if (const std::uint32_t killed = npc::run_over_people(g.scene.people, moving, modifier_table(g));
      killed != 0) {
    log_line(kq::format("run over: {} soldier(s) killed by a vehicle", killed));
  }
}

// The explosives that went off are gone from the island's objects.
void remove_spent_explosives(Game& g) {
  engine::StreamWorld* world = stream_world(g);
  if (!world) return;
  for (const auto& e : g.scene.explosives) {
    if (e.set_off) world->removed.insert(e.object);
  }
}

void phase_on_foot(Game& g, const player::HeroControls& controls, float dt, const UseOutcome& use,
                   const PhaseRecorder& record) {
  engine::StreamWorld* world = stream_world(g);
  // Everything below dereferences the hero, so a placed hero is required; with the free camera the
  // fighting on foot does not run.
  if (!world || !g.camera_follows_hero || hero_mode(g) == kNoHeroPlaced) return;
  auto& scene = g.scene;
  const GameWeapons weapons = game_weapons(g);
  combat::CombatContext ctx{world->physics,
                            *scene.hero,
                            scene.people.people,
                            scene.vehicles,
                            scene.explosives,
                            modifier_table(g),
                            &weapons,
                            {}};
  // Swimming and put-away weapons share one flag, so both limit the combat input in the same way.
  const combat::CombatInput input =
      combat::combat_input_of(controls, scene.hero->swimming || scene.hero->weapons_put_away);

  PhaseTimer nested(record);
  combat::step_on_foot_combat(scene.combat, ctx, input, dt);
  nested.record("on foot: combat");
  combat::run_over_hero(scene.combat, world->physics, *scene.hero, scene.people.people,
                        scene.vehicles, modifier_table(g), dt);
  nested.record("on foot: vehicles hit her");
  remove_spent_explosives(g);
  // Keeps the time spent on removing explosives out of the "on foot: hit world" figure.
  nested.restart();
  // The hits and blast points are moved out and their lists left empty, so none is resolved a
  // second time next tick. The sink also works on scene.combat, and must not change a list that is
  // being read.
  const auto shots = std::exchange(scene.combat.world_hits, {});
  std::vector<destruct::Vec3> blast_points;
  for (const auto& p : std::exchange(scene.combat.blast_points, {})) blast_points.push_back({p.x, p.y, p.z});
  destruct::CombatListsSink lists(scene.combat);
  destruct::resolve_shot_hits(*world, scene.props, scene.flights, g.prop_source, g.placed,
                              g.destruction, shots, blast_points, lists, placed_weapon_pickup());
  nested.record("on foot: hit world");

  walk_over_pickups(g, use.left_to_pickups);
  end_manned_gun(g);
}

void phase_effects(Game& g, float dt) {
  // Both landings come before the blast list and the cues are taken below; moved after them, their
  // blasts and effects would show a tick late.
  land_strikes(g);
  land_ordnance(g, dt);
  // Every blast of the tick, the strikes' and the ordnance's just landed among them.
  g.blasts_this_tick = std::exchange(g.scene.combat.blasts_made, {});
  // The tick's combat cues (shots, blasts, fires, the strikes just landed) join the requests.
  take_combat_cues(g);
  // Taken before the world check, so requests made while there is no world or particle system are
  // dropped rather than piling up.
  auto requests = std::exchange(g.effect_requests, {});
  engine::StreamWorld* world = stream_world(g);
  if (!world || !world->world || !g.scene.particles) return;
  auto& particles = *g.scene.particles;
  spawn_effect_requests(g.effect_cache, requests, world->world->tables, particles.live,
                        particles.library.effects);
  engine::update_particles(particles.live, particles.library.effects, dt);
}

// The island's grappling tool gives the line its reach, speeds and time limit; the entity
// with the lowest id stands for the table's first entry.
void take_grapple_parameters(Game& g) {
  const engine::StreamWorld* world = stream_world(g);
  if (!world || !world->world) return;
  const auto& table = world->world->tables.grapple_templates;
  if (table.empty()) return;
  // The lowest id is searched for because the choice must not depend on the table's iteration
  // order: ids 40, 12 and 31 always give 12. With an empty table the record keeps its earlier
  // values.
  const auto first = std::min_element(
      table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const engine::GrappleTemplate& t = first->second;
  GrappleRecord& r = g.grapple;
  r.arrive_distance = t.min_distance;
  r.reach_limit = t.max_distance;
  r.reel_speed = t.reel_speed;
  r.hook_speed = t.hook_min_velocity;
  r.hook_time_limit = t.hook_time;
  r.flags[kGrappleToolFlag] = t.enabled ? 1 : 0;
}

void step_grapple(Game& g, float dt) {
  // The parameters are refreshed before the hook moves, so a newly loaded island's values count in
  // the same tick.
  take_grapple_parameters(g);
  const GrappleOutcome outcome = step_grapple_hook(g.grapple, g, dt);
  if (outcome.code == kGrappleNothing) return;
  log_line(grapple_outcome_line(outcome));
  // At the entrance she asks the hijack scripts for the hijack there, once.
  if (outcome.code == kGrappleArrived) {
    g.reached_entrance = true;
    g.hijack_game.grapple_request = true;
  }
}

void phase_scene(Game& g, float dt) {
  scene::update_scene(g.scene, dt);
  // The hero pointer is null when there is none, while the people are always passed.
  player::fire_timed_events(
      g.timed_events,
      player::RawClipCast{g.scene.hero ? &*g.scene.hero : nullptr, &g.scene.people, {}}, dt);
  step_grapple(g, dt);
}

}  // namespace

bool hero_controlled(const Game& game) {
  return game.scene.stream_world && game.camera_follows_hero && hero_mode(game) != kNoHeroPlaced;
}

std::optional<std::size_t> her_vehicle(const Game& game) {
  // Yields nothing under the free camera even if she is seated. The index is checked against the
  // list because a seat may name a vehicle that is no longer in it.
  if (!game.camera_follows_hero || !game.scene.hero || !game.scene.hero->seat) return std::nullopt;
  const std::size_t index = game.scene.hero->seat->vehicle;
  if (index >= game.scene.vehicles.size()) return std::nullopt;
  return index;
}

std::uint32_t hero_armor_class(const Game& game) {
  const auto& hero = game.scene.hero;
  if (!hero || !hero->seat || hero->seat->vehicle >= game.scene.vehicles.size()) return 1;
  const auto& rig = game.scene.vehicles[hero->seat->vehicle].rig;
  if (!rig || !rig->template_block) return 1;
  const std::optional<std::uint8_t> armor = rig->template_block->armor;
  // Only classes 1 to 4 are accepted: 3 stays 3, while 0, 7 or a missing value becomes 1, the same
  // class she has on foot. Unlike her_vehicle, this does not ask whether the camera follows her.
  return armor && *armor >= 1 && *armor <= 4 ? *armor : 1;
}

void step_world(Game& game, player::HeroControls& controls, float dt) {
  // Static, so the recorder is built once and stays alive for the timers that refer to it.
  static const PhaseRecorder profile = [](std::string_view label,
                                          std::chrono::nanoseconds elapsed) {
    kq::profile_phase(label, elapsed);
  };
  step_world(game, controls, dt, profile);
}

void step_world(Game& game, player::HeroControls& controls, float dt, const PhaseRecorder& record) {
  // The wait comes before the tick is counted and before any phase reads the world.
  if (game.ticks_wait_for_loads) wait_for_loads_in_flight(game);
  game.ticks += 1;
  // Clamped at zero: 0.01 s left and a tick of 0.02 s give 0, not a negative time.
  game.hud_countdown = std::max(game.hud_countdown - dt, 0.0f);
  census_line(game, dt);

  PhaseTimer timer(record);
  phase_moving(game, dt);
  timer.record("game: moving");
  phase_arrival(game, controls, dt);
  timer.record("game: arrival");
  // Carries what the use action left over from the player phase to the walk-over pickups; it stays
  // at its default when she is not controlled.
  UseOutcome use;
  phase_player_and_physics(game, controls, dt, use);
  timer.record("game: player and physics");
  phase_vehicles(game, dt);
  timer.record("game: vehicles");
  phase_people(game, dt);
  timer.record("game: people");
  phase_on_foot(game, controls, dt, use, record);
  timer.record("game: on foot");
  // Follows the people and on foot phases, so soldiers run over or shot in this tick can leave
  // their pickups in the same tick.
  drop_soldier_pickups(game);
  register_placed_objects(game, dt);
  timer.record("game: pickups");
  phase_effects(game, dt);
  timer.record("game: effects");
  phase_scene(game, dt);
  timer.record("game: scene");
  // Comes last, after every phase has had its chance to add to the tick's events.
  take_step_events(game);
}

}  // namespace kq::alpha::game
