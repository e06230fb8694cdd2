/*
 * Gives the scenario runs their common means of ticking, drawing and finding her, and hands a
 * chosen scenario to its run with the launch options it needs. `scenario_is_built` has to be asked
 * first, because `run_scenario` stops the program on a scenario its switch does not handle. A
 * mission run leaves its session in the inputs, and the satellite and mission look runs play on
 * from it, so it has to come before them.
 */
#include "kq-alpha/testruns/scenario.hpp"

#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/mission/game_mission_world.hpp"
#include "kq-alpha/testruns/blast_run.hpp"
#include "kq-alpha/testruns/closeup_run.hpp"
#include "kq-alpha/testruns/demolish_run.hpp"
#include "kq-alpha/testruns/drive_run.hpp"
#include "kq-alpha/testruns/fight_run.hpp"
#include "kq-alpha/testruns/gates_run.hpp"
#include "kq-alpha/testruns/look_runs.hpp"
#include "kq-alpha/testruns/mission_run.hpp"
#include "kq-alpha/testruns/probe_run.hpp"
#include "kq-alpha/testruns/riders_run.hpp"
#include "kq-alpha/testruns/satellite_run.hpp"
#include "kq-alpha/testruns/traffic_run.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

void tick(game::Game& game, player::HeroControls controls, float step) {
  game::step_world(game, controls, step);
}

// The same controls are held through all n ticks at the constant step, so 60 make one second. Only
// the game world moves: a kept mission session is not advanced here.
void ticks(game::Game& game, std::uint32_t n, const player::HeroControls& controls) {
  for (std::uint32_t i = 0; i < n; ++i) tick(game, controls);
}

// A value here means failure and an empty result success, the reverse of `expected`. No tick is
// made, so drawing leaves the game's time where it was.
std::optional<Error> frame(ScenarioInputs& in) {
  return stream_draw_present(in.renderer, in.game, in.fov, in.aspect);
}

engine::Vec3 view_point(const game::Game& game) {
  if (game.scene.hero && game.camera_follows_hero) return game.scene.hero->body.position;
  return game.free_camera.position;
}

// The pointer leads into the stream world, so it must not be kept beyond that world's life.
engine::PhysicsWorld* physics_of(game::Game& game) {
  return game.scene.stream_world ? &game.scene.stream_world->physics : nullptr;
}

// The matrix is a copy from the moment of the call; after a tick it has to be asked for again.
std::optional<Driven> her_driven_vehicle(game::Game& game) {
  engine::PhysicsWorld* physics = physics_of(game);
  if (!physics || !game.scene.hero || !game.scene.hero->seat) return std::nullopt;
  const std::uint32_t index = game.scene.hero->seat->vehicle;
  // The seat holds only an index, so it is checked against the list before use, and a vehicle
  // without a body counts as none.
  if (index >= game.scene.vehicles.size() || !game.scene.vehicles[index].body) return std::nullopt;
  const std::uint32_t body = *game.scene.vehicles[index].body;
  const auto m = engine::vehicle_matrix(*physics, body);
  if (!m) return std::nullopt;
  return Driven{index, body, *m};
}

// These cases have to match the switch in `run_scenario`. Because of the default, a new scenario
// left out here is quietly reported as not built.
bool scenario_is_built(Scenario scenario) {
  switch (scenario) {
    case Scenario::Drive:
    case Scenario::Fight:
    case Scenario::Blast:
    case Scenario::Demolish:
    case Scenario::Traffic:
    case Scenario::Probe:
    case Scenario::LookPickup:
    case Scenario::Satellite:
    case Scenario::Mission:
    case Scenario::Riders:
    case Scenario::Gates:
    case Scenario::Closeup:
    case Scenario::Behind:
    case Scenario::HitFrom:
    case Scenario::MissionLook:
      return true;
    default:
      return false;
  }
}

// An option that was not given becomes 0, or the Menu stage for the satellite run. Runs that
// return no result count as successful.
std::expected<void, Error> run_scenario(Scenario scenario, ScenarioInputs& in) {
  switch (scenario) {
    case Scenario::Drive:
      return run_drive_shot(in);
    case Scenario::Fight:
      return run_fight_shot(in, in.options.fight_wait);
    case Scenario::Blast:
      return run_blast_shot(in, in.options.fight_wait);
    case Scenario::Demolish:
      return run_demolish_shot(in, in.options.demolish.value_or(0));
    case Scenario::Traffic:
      return run_traffic_shot(in, in.options.traffic.value_or(0));
    case Scenario::Probe:
      run_probe_shot(in);
      return {};
    case Scenario::Satellite:
      return run_satellite_shot(in, in.options.satellite.value_or(SatelliteStage::Menu));
    case Scenario::Mission: {
      // The session is moved into the inputs only on success; a failed run leaves whatever was
      // kept there before.
      auto played = run_mission_shot(in);
      if (!played) return std::unexpected(std::move(played.error()));
      in.mission = std::move(*played);
      return {};
    }
    case Scenario::LookPickup:
      run_look_pickup_shot(in.game, in.options.look_pickup.value_or(0));
      return {};
    case Scenario::Riders:
      return run_riders_shot(in, in.options.take);
    case Scenario::Gates:
      return run_gates_shot(in);
    case Scenario::Closeup:
      run_closeup_shot(in.game);
      return {};
    case Scenario::Behind:
      run_behind_shot(in.game);
      return {};
    case Scenario::HitFrom:
      run_hit_from_shot(in.game, in.options.hit_from);
      return {};
    case Scenario::MissionLook:
      // Only while the mission run's session is kept.
      if (!in.mission) return {};
      return run_mission_look_shot(in, in.options.mission_look.value_or(0), in.mission->session);
    // Goes on to the fatal stop instead of returning success, so a scenario without a run cannot
    // pass for one that was played.
    default:
      break;
  }
  // The picture run asks `scenario_is_built` first.
  kq::fatal_stop(kq::format("scenario {} run without being built", scenario_option(scenario)));
}

}  // namespace kq::alpha::testruns
