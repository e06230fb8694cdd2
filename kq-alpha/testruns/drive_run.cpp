/*
 * Runs a scripted drive and logs how it went. It waits for the island's vehicles to be parked,
 * seats the hero in a named vehicle or the nearest one, frees it from a tight spot or lifts it
 * off, then holds full throttle while a clearance search steers. The reports follow, and after
 * them the tests that damage the vehicle and the turret swing, so the reports describe it as the
 * drive left it. Ticks may change the vehicle list, so the driven vehicle is looked up anew
 * between stages. Errors from drawing or writing pictures end the run; a missing vehicle only ends
 * it early.
 */
#include "kq-alpha/testruns/drive_run.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "kq-alpha/app/spawn_at_start.hpp"
#include "kq-alpha/combat/drive_state.hpp"
#include "kq-alpha/combat/gunfire.hpp"
#include "kq-alpha/combat/selfplay_steering.hpp"
#include "kq-alpha/combat/vehicle_guns.hpp"
#include "kq-alpha/game/interaction_prompts.hpp"
#include "kq-alpha/game/vehicle_placing.hpp"
#include "kq-alpha/loading/vehicle_launch.hpp"
#include "kq-alpha/npc/people_orders.hpp"
#include "kq-alpha/testruns/drive_damage.hpp"
#include "kq-alpha/testruns/drive_reports.hpp"
#include "kq-alpha/testruns/driven_pose.hpp"
#include "kq-alpha/testruns/hijack_run.hpp"
#include "kq-alpha/testruns/plough.hpp"
#include "kq-alpha/testruns/turret_swing.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/audio/banks.hpp"
#include "kq-engine/audio/engine_sounds.hpp"
#include "kq-engine/physics/steering_clearance.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::testruns {

namespace {

using Controls = player::HeroControls;

constexpr std::uint32_t kParkingAttemptsMade = 40;  // the world step's attempts at most

std::array<float, 3> shown(const Vec3& v) { return {v.x, v.y, v.z}; }

// --seated with an install: the hijack machinery loads and poses her in her seat, and the
// seated picture is written; the machinery is kept for the drive. Whether it was started.
std::expected<bool, Error> seated_picture(ScenarioInputs& in, const std::string& name) {
  // False means that nothing was started, so the caller has nothing to step or drop later.
  if (!in.options.seated || !in.install) return false;
  game::Game& game = in.game;
  start_hijack_machinery(game, *in.install, std::nullopt);
  input::InputState input;
  const double began = game::game_seconds(game);
  // The wait ends at the cap even if the scripts are still loading; the run then goes on with what
  // is there.
  while (hijack_scripts_loading(game) && game::game_seconds(game) - began < kSeatedWaitCap)
    hijack_scripts_tick(game, input);
  // Both calls are repeated so that the driver's pose can follow the scripts before the picture is
  // taken.
  for (std::uint32_t i = 0; i < kSeatedTicks; ++i) {
    hijack_scripts_tick(game, input);
    step_hijack_driver(game);
  }
  if (game.scene.hero)
    log_line(kq::format("seat: in the {}: seated {} at {:.2}", name,
                        game.hijack_game.hero_seated_drawn, shown(game.scene.hero->body.position)));
  // The frame is drawn first, since the picture below is meant to show the pose just reached.
  if (auto e = frame(in)) return std::unexpected(std::move(*e));
  if (!in.out.empty()) {
    // An output of runs/a.ppm gives runs/a-seated.ppm; a path ending in a slash has no file name
    // and gives drive-seated.ppm in that directory.
    const std::string stem = in.out.has_filename() ? in.out.stem().string() : "drive";
    if (auto e = write_picture(in.renderer, in.out.parent_path() / (stem + "-seated.ppm")))
      return std::unexpected(std::move(*e));
  }
  return true;
}

// Turns an error from the helpers, which return it as an optional, into the run's own result type.
std::expected<void, Error> failed(Error e) { return std::unexpected(std::move(e)); }

// A vehicle still waiting for the world step to place it: no body and no spawn place.
bool waits_to_be_placed(const traffic::VehicleInPlay& v) { return !v.body && !v.spawn; }

std::uint32_t parked_count(const game::Game& game) {
  // A vehicle counts as parked once it has a physics body; those still waiting for a place are
  // left out.
  return static_cast<std::uint32_t>(
      std::count_if(game.scene.vehicles.begin(), game.scene.vehicles.end(),
                    [](const auto& v) { return v.body.has_value(); }));
}

bool parking_goes_on(const game::Game& game) {
  // While the island loads, more vehicles may still come, so the wait goes on regardless of
  // attempts. After that it lasts as long as a vehicle waits and fewer than 40 attempts were made;
  // a vehicle that finds no place cannot hold the run up for good.
  if (game.scene.island_loads) return true;
  return game.parking_attempts < kParkingAttemptsMade &&
         std::any_of(game.scene.vehicles.begin(), game.scene.vehicles.end(), waits_to_be_placed);
}

Controls with_forward(float axis) {
  Controls c = game::neutral_controls();
  // 1 is full throttle forward and -1 is reverse, as used for backing out.
  c.move_y = axis;
  return c;
}

Controls with_up_held() {
  Controls c = game::neutral_controls();
  // The same held control is used as the brake after backing out and as the climb of a helicopter.
  c.up = true;
  return c;
}

// One tick and one frame while `more` holds and the game's time stays under the cap.
template <class More>
std::optional<Error> tick_and_draw_while(ScenarioInputs& in, double cap, More more) {
  const double began = game::game_seconds(in.game);
  for (;;) {
    tick(in.game, game::neutral_controls());
    if (auto e = frame(in)) return e;
    // Tested after the tick, so at least one tick and one frame take place. Reaching the cap ends
    // the wait just as success does, without an error.
    if (!more() || game::game_seconds(in.game) - began > cap) return std::nullopt;
  }
}

bool name_matches(const traffic::VehicleInPlay& v, std::string_view text) {
  // Only the name is lowered, so the text must already be in lower case to match. It may stand
  // anywhere in the name, and an empty text matches every name.
  return kq::ascii_lower(v.name).find(text) != std::string::npos;
}

bool named_vehicle_parked(const game::Game& game, std::string_view text) {
  return std::any_of(game.scene.vehicles.begin(), game.scene.vehicles.end(),
                     [&](const auto& v) { return v.body && name_matches(v, text); });
}

// A --vehicle that no parked vehicle matches asks the catalogue for one.
std::optional<Error> park_named_vehicle(ScenarioInputs& in, std::string_view text) {
  game::Game& game = in.game;
  // A match that is already parked is enough; the catalogue is then not asked.
  if (named_vehicle_parked(game, text)) return std::nullopt;
  std::vector<scene::VehicleCandidate> entries;
  std::string listed;
  if (game.scene.catalogue_tables) {
    for (const auto& v : game.scene.catalogue_tables->vehicles) {
      if (kq::ascii_lower(v.label).find(text) == std::string::npos) continue;
      if (!listed.empty()) listed += ", ";
      listed += kq::format("{} ({}, model {:08x})", v.kind, v.label, v.model);
      // All matching entries are handed over as candidates, while the log lists them so that a
      // reader can see what the text stood for.
      entries.push_back({v.kind, v.label, v.model});
    }
  }
  log_line(kq::format("drive: no {} parked; parking one of [{}]", text, listed));
  // Not an error: get_in later finds no such vehicle, and the run ends with its own log line.
  if (entries.empty()) return std::nullopt;
  scene::start_parked_vehicle_load({game.scene.loader_context, game.scene.scene_tx},
                                   std::move(entries));
  // The first parking may have used up its attempts, so the count and timer start again for the
  // new vehicle.
  game.parking_attempts = 0;
  game.parking_timer = 0;
  const double began = game::game_seconds(game);
  // The wait asks for a matching vehicle with a body, since get_in cannot use one without. If the
  // cap passes first, the run still carries on and get_in decides.
  while (!named_vehicle_parked(game, text) && game::game_seconds(game) - began < kVehicleWaitCap) {
    tick(game, game::neutral_controls());
    if (auto e = frame(in)) return e;
  }
  ticks(game, kSettleTicks, game::neutral_controls());
  return std::nullopt;
}

void seat_her(game::Game& game, std::uint32_t index) {
  auto& hero = *game.scene.hero;
  // The caller must have checked the hero and the index. A vehicle without a known driver seat
  // puts her in seat 0.
  hero.seat = player::SeatRef{index, game.scene.vehicles[index].driver_seat.value_or(0)};
  hero.body.grounded = true;
}

// The vehicle to get in; none logs the one line and ends the run.
bool get_in(game::Game& game, const std::optional<std::string>& wanted) {
  engine::PhysicsWorld* physics = physics_of(game);
  if (wanted) {
    const auto index = nearest_named_vehicle(game, *wanted, view_point(game));
    if (!index) return false;
    // Without a hero a found vehicle still counts as success, but nobody is seated and the later
    // steps that need her are skipped.
    if (game.scene.hero) {
      seat_her(game, *index);
      take_vehicle_from_driver(game, *index);
    }
    return true;
  }
  if (!physics || !game.scene.hero) return false;
  // The search without a name passes on the game's hidden models and blocked vehicles; the named
  // search above does not consult them.
  const std::unordered_set<std::uint32_t> hidden(game.hidden_model_keys.begin(),
                                                 game.hidden_model_keys.end());
  const std::unordered_set<std::uint32_t> blocked(game.blocked_vehicle_guids.begin(),
                                                  game.blocked_vehicle_guids.end());
  const auto index = game::nearest_vehicle_with_driver_seat(
      game.scene.vehicles, hidden, blocked, *physics, game.scene.hero->body.position,
      std::numeric_limits<float>::infinity());
  if (!index) {
    // Clears an earlier seat, so that she is not left in a vehicle this search did not give her.
    game.scene.hero->seat.reset();
    return false;
  }
  seat_her(game, *index);
  take_vehicle_from_driver(game, *index);
  return true;
}

engine::RigBox rig_box(const traffic::VehicleInPlay& v) {
  return {Vec3(v.model_box.min[0], v.model_box.min[1], v.model_box.min[2]),
          Vec3(v.model_box.max[0], v.model_box.max[1], v.model_box.max[2])};
}

std::optional<std::uint32_t> rider_model(const game::Game& game, std::string_view kind) {
  // The stream world must exist here; take_vehicle_from_driver checks it before this is called.
  const auto& world = game.scene.stream_world->world;
  if (!world) return std::nullopt;
  // Looked up by the lowered name. An unknown kind, or an entry without its model, gives no model
  // and leaves that case to the people code.
  const auto entry = world->tables.entry_by_name.find(kq::ascii_lower(kind));
  if (entry == world->tables.entry_by_name.end() || !entry->second.model_present)
    return std::nullopt;
  return entry->second.model_key;
}

void back_out_if_boxed_in(game::Game& game) {
  const auto driven = her_driven_vehicle(game);
  if (!driven) return;
  const auto& v = game.scene.vehicles[driven->index];
  // Without this step, full throttle would only press the vehicle against what stands in front of
  // it.
  if (!combat::obstacle_ahead(*physics_of(game), driven->body, v.model_box, kBackOutDistance))
    return;
  // The distance and time are written out in the text, so they must change together with
  // kBackOutDistance and kBackOutTicks.
  log_line("drive: something within 2 m ahead: backing out for 2 s");
  ticks(game, kBackOutTicks, with_forward(-1));
  // Braking takes out the backward speed before the drive begins.
  ticks(game, kBrakeTicks, with_up_held());
}

void lift_off_if_helicopter(game::Game& game) {
  if (!game.scene.hero || !game.scene.hero->seat) return;
  const std::uint32_t index = game.scene.hero->seat->vehicle;
  if (index >= game.scene.vehicles.size() || game.scene.vehicles[index].kind != "helicopter")
    return;
  // Taken before the climb and again after the hover, so the height logged includes drift while
  // hovering: from y = 10 to y = 25 reads 15.0 m.
  const auto before = driven_vehicle_pose(game);
  ticks(game, kClimbTicks, with_up_held());
  ticks(game, kHoverTicks, game::neutral_controls());
  const auto after = driven_vehicle_pose(game);
  if (before && after)
    log_line(kq::format("drive: helicopter climbed {:.1} m in 3 s, hovering at {:.1} m/s",
                        after->position.y - before->position.y, after->speed));
}

std::string held_text(game::Game& game, const Driven& d) {
  const auto& world = *game.scene.stream_world;
  // Holds the world by reference, which is enough because it is used only during the call below.
  const combat::DescribeOwner describe = [&world](const engine::ColliderOwner& owner) {
    return describe_hit_target(combat::hit_target_of(owner), world);
  };
  return combat::describe_drive_state(world.physics, d.body, game.scene.vehicles[d.index].model_box,
                                      false, describe);
}

}  // namespace

std::optional<std::uint32_t> nearest_named_vehicle(game::Game& game, std::string_view text,
                                                   const engine::Vec3& from) {
  engine::PhysicsWorld* physics = physics_of(game);
  if (!physics) return std::nullopt;
  std::optional<std::uint32_t> best;
  float best_distance = 0;
  for (std::uint32_t i = 0; i < game.scene.vehicles.size(); ++i) {
    const auto& v = game.scene.vehicles[i];
    if (!v.body || !name_matches(v, text)) continue;
    const auto m = engine::vehicle_matrix(*physics, *v.body);
    if (!m) continue;
    const float d = glm::length(transform_point(*m, Vec3(0)) - from);
    // The first candidate is taken whatever its distance, as best_distance means nothing until
    // then. Later ones must be strictly nearer, so of two equally near vehicles the one earlier in
    // the list wins.
    if (!best || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

void take_vehicle_from_driver(game::Game& game, std::uint32_t index) {
  if (!game.scene.stream_world || !game.scene.hero) return;
  // A bad index is a caller's mistake and stops the program, whereas a missing world or hero above
  // is an ordinary case and does nothing.
  if (index >= game.scene.vehicles.size())
    kq::fatal_stop(kq::format("take_vehicle_from_driver: vehicle {} of {}", index,
                              game.scene.vehicles.size()));
  traffic::VehicleInPlay& v = game.scene.vehicles[index];
  // The drivers are taken from the crew first; the call below then finds each a spot beside the
  // vehicle, and its callback adds them to the people there.
  const std::vector<std::string> drivers = game::take_drivers(v.crew, v.name);
  const Vec3 her = game.scene.hero->body.position;
  game::put_out_riders(game.scene.stream_world->physics, v.body, rig_box(v), v.seat_point, drivers,
                       [&](std::string_view kind, const engine::Vec3& spot) {
                         return npc::put_out_rider(game.scene.people, kind, rider_model(game, kind),
                                                   std::nullopt, spot, her);
                       });
}

float drive_steering(game::Game& game) {
  const auto d = her_driven_vehicle(game);
  if (!d) return 0;
  const engine::PhysicsWorld& physics = *physics_of(game);
  const auto& box = game.scene.vehicles[d->index].model_box;
  engine::SteeringFrame f;
  // Columns 1 and 2 of the vehicle's matrix are its up and forward directions in the world.
  f.up = Vec3(d->matrix[1]);
  f.forward = Vec3(d->matrix[2]);
  f.min_x = box.min[0];
  f.min_y = box.min[1];
  f.max_x = box.max[0];
  f.max_z = box.max[2];
  f.matrix = d->matrix;
  f.vehicle = d->body;
  // The callback writes the look-ahead into the shared frame before each probe, so the frame must
  // stay alive and be used by one probe at a time.
  const combat::SteeringClearance clearance = [&](float angle, float look_ahead) {
    f.look_ahead = look_ahead;
    return engine::steering_clearance(physics, f, angle);
  };
  const float angle = combat::pick_steering(clearance, 0, engine::vehicle_speed(physics, d->body));
  // Doubling makes the stick reach its end early: an angle of 0.3 gives 0.6, and 0.5 or more gives
  // 1.
  return std::clamp(angle * 2, -1.0f, 1.0f);
}

namespace {

// The vehicle lines and its engine bank while she has a vehicle; with an install the bank
// (and a cannon's shot) are loaded as the sound would load them, their own lines logged.
void report_vehicle(ScenarioInputs& in) {
  game::Game& game = in.game;
  const scene::SceneState& scene = game.scene;
  if (!scene.hero || !scene.hero->seat || scene.hero->seat->vehicle >= scene.vehicles.size()) return;
  const traffic::VehicleInPlay& v = scene.vehicles[scene.hero->seat->vehicle];
  const engine::PhysicsWorld* physics = physics_of(game);
  // Null without physics or a loaded world; the armament is then left out and the bank counts as
  // chosen by kind.
  const engine::WorldTables* tables =
      physics && scene.stream_world->world ? &scene.stream_world->world->tables : nullptr;
  DrivenReportFacts facts;
  facts.seat = scene.hero->seat->seat;
  if (physics && v.body) facts.wheels_rolled = engine::wheels_rolled(*physics, *v.body);
  if (tables) facts.armament = engine::weapon_couplings_by_name(*tables, v.name, traffic::vehicle_model_key(v));
  for (const std::string& line : vehicle_report_lines(v, facts)) log_line(line);

  const auto engine = game::driven_vehicle_engine_state(game);
  if (!engine) return;
  // The bank is credited to the template when the tables name a sound effect for this model.
  const bool template_bank =
      tables && engine::most_common_sound_effect_for_model(*tables, traffic::vehicle_model_key(v)).has_value();
  log_line(engine_bank_line(*engine, template_bank));
  if (!in.install) return;
  (void)engine::load_engine_banks(*in.install, engine->bank);
  if (combat::has_cannon(v)) engine::load_tank_gun_sound(*in.install);
}

}  // namespace

std::expected<void, Error> run_drive_shot(ScenarioInputs& in) {
  game::Game& game = in.game;

  // The island's parked vehicles.
  const double began = in.clock();
  if (auto e = tick_and_draw_while(in, kParkedWaitCap, [&] { return parking_goes_on(game); }))
    return failed(std::move(*e));
  // This time comes from the run's clock, while the cap on the wait counts the game's own seconds,
  // so the two can differ.
  log_line(kq::format("vehicles: {} parked after {:.1} s", parked_count(game), in.clock() - began));
  ticks(game, kSettleTicks, game::neutral_controls());

  // Into a vehicle.
  const std::optional<std::string>& wanted = in.options.vehicle;
  // Must come before get_in, which searches only vehicles that already have a body.
  if (wanted)
    if (auto e = park_named_vehicle(in, *wanted)) return failed(std::move(*e));
  // The hijack run takes over from here, so nothing below happens with that option.
  if (in.options.hijack) return run_hijack_shot(in);
  if (!get_in(game, wanted)) {
    log_line("drive: no vehicle to get in");
    return {};
  }
  // Copied as text, because the vehicle list may change during the ticks before the name is
  // logged.
  const std::string name = game.scene.hero && game.scene.hero->seat &&
                                   game.scene.hero->seat->vehicle < game.scene.vehicles.size()
                               ? game.scene.vehicles[game.scene.hero->seat->vehicle].name
                               : std::string();

  // Her seat posed and pictured; the machinery lives until the run returns.
  const auto seated = seated_picture(in, name);
  // The guard below does not exist yet, so the machinery has to be dropped by hand on this path.
  if (!seated) {
    drop_hijack_machinery(game);
    return failed(std::move(seated.error()));
  }
  // Its destructor runs on each return from here on, including those after a failed frame, and
  // drops the machinery only if it was started.
  struct Dropped {
    game::Game& game;
    bool started;
    ~Dropped() {
      if (started) drop_hijack_machinery(game);
    }
  } dropped{game, *seated};

  // Out of a tight spot, and a helicopter into the air.
  if (game.scene.hero) {
    back_out_if_boxed_in(game);
    lift_off_if_helicopter(game);
  }

  // The plough's parking; the drive then runs straight.
  const bool ploughing = in.options.plough && set_up_plough(game, *in.options.plough);

  // Four seconds at full throttle.
  std::optional<Vec3> start;
  if (const auto d = her_driven_vehicle(game); d && game.scene.hero)
    start = transform_point(d->matrix, Vec3(0));
  // Positions are copied before the drive, in list order, because people_moved_line pairs them
  // with the later list by place.
  std::vector<Vec3> before;
  for (const auto& p : game.scene.people.people) before.push_back(p.position);
  for (std::uint32_t i = 0; i < kDriveTicks; ++i) {
    Controls c = with_forward(1);
    // The steering is worked out anew for each tick from the current pose. Ploughing holds it at
    // zero, so the vehicle stays on course for what was set up ahead of it.
    c.move_x = ploughing ? 0.0f : drive_steering(game);
    tick(game, c);
    // Follows the tick so that her pose is stepped from the vehicle's new state.
    if (*seated) step_hijack_driver(game);
    if (i % kDriveFrameEvery == 0)
      if (auto e = frame(in)) return failed(std::move(*e));
  }
  if (const auto d = her_driven_vehicle(game); d && start) {
    const Vec3 end = transform_point(d->matrix, Vec3(0));
    const float speed = engine::vehicle_speed(*physics_of(game), d->body);
    // Straight from start to end, not along the path, so a curved drive logs less than it covered.
    const float distance = glm::length(end - *start);
    log_line(kq::format(
        "drive: {} from {:.2} to {:.2} ({:.1} m), {:.1} m/s, {} objects knocked loose", name,
        shown(*start), shown(end), distance, speed, game.scene.stream_world->loose.size()));
    // Either sign is enough to ask what holds the vehicle: little ground gained, or hardly any
    // speed at the end. The absolute value lets rolling backwards count as motion.
    if (distance < kHeldDistance || std::fabs(speed) < kHeldSpeed)
      log_line(kq::format("drive: held: {}", held_text(game, *d)));
  }

  // What she drove and what the people did, then the wreck.
  report_vehicle(in);
  log_line(people_moved_line(before, game.scene.people.people));
  if (in.options.wreck) wreck_and_watch(game);
  if (in.options.shoot_up) shoot_up(game, *in.options.shoot_up);
  swing_turret(game, SwingAsks{in.options.look, in.options.gunner, in.options.switch_,
                               in.options.fire});
  return {};
}

}  // namespace kq::alpha::testruns
