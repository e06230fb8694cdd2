/*
 * Decides on which ticks the launch options' test hooks act in the mission run. hook_controls
 * alters the tick's controls, step_placed_and_props_checks runs the slower world checks, and
 * note_camera_shot logs where a scripted camera shot begins and ends. The state that has to
 * outlast a tick sits in MissionHooks, which new_mission_hooks fills from the options. The props
 * counter and the camera flag in it are only right if their functions are called on each tick in
 * turn.
 */
#include "kq-alpha/testruns/mission_hooks.hpp"

#include <algorithm>
#include <array>

#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/game/use_action.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

namespace {

PropsCheckHit hit_of(PropsCheck kind) {
  switch (kind) {
    case PropsCheck::Gun:
      return PropsCheckHit::Gun;
    case PropsCheck::Blast:
      return PropsCheckHit::Blast;
    case PropsCheck::Tank:
      return PropsCheckHit::Tank;
    // Vehicle shares the return after the switch, which also gives the function a result on every
    // path.
    case PropsCheck::Vehicle:
      break;
  }
  return PropsCheckHit::Vehicle;
}

// Looks for the words anywhere inside a text, so an objective with more words around them still
// counts.
bool landing_objective(const std::vector<std::string>& objectives) {
  return std::any_of(objectives.begin(), objectives.end(),
                     [](const std::string& o) { return o.find(kLandOnTheBeach) != std::string::npos; });
}

}  // namespace

MissionHooks new_mission_hooks(const LaunchOptions& options) {
  MissionHooks hooks;
  hooks.shop = new_shop_check(options);
  if (options.cheat_check) hooks.cheat.emplace();
  return hooks;
}

bool ashore(const std::vector<std::string>& objectives, const game::Game& game) {
  // An empty objective list passes the first test, so before any objective is set her footing
  // alone decides.
  return !landing_objective(objectives) && game.scene.hero && game.scene.hero->body.grounded;
}

bool she_drives(const game::Game& game) { return game::vehicle_she_drives(game).has_value(); }

void hook_controls(const LaunchOptions& options, std::uint32_t tick, const game::Game& game,
                   player::HeroControls& controls) {
  // The hooks only switch controls on, so whatever was already pressed for this tick stays
  // pressed.
  if ((!options.support.empty() || options.cheat_check) && game.scene.combat.free_flare) controls.throw_ = true;
  if (options.bombs && game.scene.hero && she_drives(game) && tick % kBombTicks == 0) controls.throw_ = true;
  if (options.fire) controls.fire = true;
}

bool props_check_due(float& counter, bool passes) {
  if (!passes) {
    counter = 0;
    return false;
  }
  // Passing tests in a row give 5, 10, 15, 20 and 25, and as 20 is not above 20 the fifth is the
  // first to run. The counter is left high afterwards, so a props check that tried nothing runs
  // again on the next passing test.
  counter += kPropsCounterStep;
  return counter > kPropsCounterAbove;
}

bool step_placed_and_props_checks(MissionHooks& hooks, const LaunchOptions& options, std::uint32_t tick,
                                  game::Game& game, const ObjectiveTexts& objectives, const PropsFrame& frame) {
  if (tick % kHookTestTicks != 0 || (!options.placed_check && !options.props_check)) return false;
  const bool on_shore = ashore(objectives(), game);
  // The placed check does not wait for the counter: the first test ashore runs it.
  if (options.placed_check && on_shore) run_placed_check(game, hooks.placed, kScenarioStep);
  if (!options.props_check) return false;
  const engine::Vec3 her = view_point(game);
  // Without an area given, every place counts as inside.
  const bool inside = !options.props_area || inside_props_area(*options.props_area, her.x, her.z);
  if (!props_check_due(hooks.props_counter, on_shore && inside)) return false;
  return run_props_check(game, hit_of(*options.props_check), options.props_area, kScenarioStep, frame) != 0;
}

void note_camera_shot(MissionHooks& hooks, const game::Game& game) {
  const bool now = game.camera_shot.has_value();
  // Logs changes only, by comparing with the tick before; a shot that gives way directly to
  // another is not logged again.
  if (now && !hooks.camera_shot_seen) {
    const engine::Vec3& eye = game.camera_shot->eye;
    const engine::Vec3& target = game.camera_shot->target;
    log_line(kq::format("mission run: the scripts' camera shot from {:.1} looking at {:.1}",
                        std::array{eye.x, eye.y, eye.z}, std::array{target.x, target.y, target.z}));
  } else if (!now && hooks.camera_shot_seen) {
    log_line("mission run: the scripts' camera shot ended");
  }
  hooks.camera_shot_seen = now;
}

std::string held_fire_line(const game::Game& game) {
  const combat::HeroCombat& c = game.scene.combat;
  return kq::format("mission run: she held fire: {} rounds fired, {} in her clip", c.rifle_shots,
                    c.rifle_rounds.clip);
}

}  // namespace kq::alpha::testruns
