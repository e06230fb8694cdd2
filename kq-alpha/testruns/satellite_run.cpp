/*
 * Plays a satellite strike through key presses, as a player would, and logs what came of it. The
 * run goes from the support menu to steering the view, confirming the point, timing the wheel's
 * two wedges and watching the bomb fall, and the requested stage decides where it stops. Its
 * progress is read back from the designator's state variant, so the loops end on a change of state
 * and have a tick cap in case none comes. When a designator is already up, the menu and the wheel
 * are left out and the scripts decide what follows the confirmation.
 */
#include "kq-alpha/testruns/satellite_run.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "kq-alpha/mission/game_mission_world.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

namespace {

using Controls = player::HeroControls;
namespace d = player::designator;

std::expected<void, Error> failed(Error e) { return std::unexpected(std::move(e)); }

// Sets a single key, named by its member pointer, over neutral controls. The run gives each such
// press one tick and a neutral tick after it, so two presses never run together into one held key.
Controls pressing(bool Controls::*key) {
  Controls c = game::neutral_controls();
  c.*key = true;
  return c;
}

// Counts list entries whose `alive` is not 0, so a person who has left the list lowers the figure
// just as a dead one does.
std::uint32_t people_standing(const game::Game& game) {
  return static_cast<std::uint32_t>(std::count_if(game.scene.people.people.begin(),
                                                  game.scene.people.people.end(),
                                                  [](const auto& p) { return p.alive != 0; }));
}

// An expired entry of kind 0 is taken as the landing. The fall loop asks right after each step,
// before another tick can change the list.
bool landed_this_tick(const game::Game& game) {
  const auto& expired = game.designator.expired;
  return std::any_of(expired.begin(), expired.end(), [](const auto& e) { return e.kind == 0; });
}

// One tick; after a mission run, whose session is kept, its scripts play on at each, so that
// what the designator does reaches them (its events, its designation, where the bomb lands).
void step(ScenarioInputs& in, const Controls& controls) {
  // The world moves first and the scripts second, both by the same step, so the scripts see what
  // this tick did. `mission` is null unless a mission run came before.
  tick(in.game, controls);
  if (in.mission) mission::run_mission_session(*in.mission, in.game, kScenarioStep);
}

// Neutral ticks, at most 600, until the needle is in an open wedge.
void wait_for_open_wedge(ScenarioInputs& in) {
  // The wedge is tested before each step, so a needle already in an open wedge costs no tick.
  // After 600 ticks, 10 s, the wait gives up without an error and the caller carries on.
  for (std::uint32_t i = 0; i < kWedgeTicks && !open_wedge(in.game.designator.state); ++i)
    step(in, game::neutral_controls());
}

}  // namespace

// The choice is made at compile time, so states without an `at` need none. A new state with a view
// has to be added to this list, or steering stops at once when it comes up.
std::optional<player::GroundPoint> designator_view_point(const player::DesignatorState& state) {
  return std::visit(
      [](const auto& s) -> std::optional<player::GroundPoint> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, d::Viewing> || std::is_same_v<T, d::Timing> ||
                      std::is_same_v<T, d::Confirmed> || std::is_same_v<T, d::Designating>)
          return s.at;
        else
          return std::nullopt;
      },
      state);
}

// Gives nothing when the wheel is not turning, when the sweep has no position, when the needle is
// in no wedge's centre, or when that wedge is already hit.
std::optional<player::HitSector> open_wedge(const player::DesignatorState& state) {
  const auto* timing = std::get_if<d::Timing>(&state);
  if (!timing) return std::nullopt;
  const auto needle = player::sweep_position(timing->turned);
  if (!needle) return std::nullopt;
  const auto wedge = player::centre_hit_sector(needle->angle);
  if (!wedge || timing->hit[static_cast<std::size_t>(*wedge)]) return std::nullopt;
  return wedge;
}

// The division is cut down to whole ticks: 0.8 s or less gives 48, 2 s gives 120. A NaN wait
// passes through `max` and fails the comparison, so it gives 0 and never reaches the integer
// conversion.
std::uint32_t after_bomb_ticks(float seconds) {
  const float ticks = std::max(seconds, kLeastAfterWait) / kScenarioStep;
  return ticks > 0 ? static_cast<std::uint32_t>(ticks) : 0;
}

std::expected<void, Error> run_satellite_shot(ScenarioInputs& in, SatelliteStage stage) {
  game::Game& game = in.game;
  if (!game.scene.hero) return {};
  // Position and heading are copied before the first tick, so the spot stays put if she moves
  // later. Heading 0 puts it 45 m along +z, a quarter turn 45 m along +x.
  const engine::Vec3 her = game.scene.hero->body.position;
  const float heading = game.scene.hero->yaw;
  const player::GroundPoint spot{her.x + kSpotAhead * std::sin(heading),
                                 her.z + kSpotAhead * std::cos(heading)};
  // With a designator the scripts put in her hands she aims that, as it is; else she calls the
  // satellite bomb in from the support menu.
  const bool designator_up = std::holds_alternative<d::Designating>(game.designator.state);
  if (!designator_up) {
    // The first supply slot is overwritten, and created if the list is empty, so the menu has a
    // satellite strike to offer whatever she carried before.
    auto& supplies = game.designator.supplies;
    if (supplies.empty()) supplies.emplace_back();
    supplies[0] = player::StrikeSupply{1, player::DesignatorKind::Satellite};
    step(in, pressing(&Controls::support));
    step(in, game::neutral_controls());
  }
  // With a designator already up, this stage returns without a single tick.
  if (stage == SatelliteStage::Menu) return {};
  if (!designator_up) {
    step(in, pressing(&Controls::use));
    step(in, game::neutral_controls());
  }
  // Ends as soon as the state is no longer Holding, after at most 60 ticks.
  for (std::uint32_t i = 0; i < kHoldingTicks && std::holds_alternative<d::Holding>(game.designator.state); ++i)
    step(in, game::neutral_controls());

  for (std::uint32_t i = 0; i < kSteerTicks; ++i) {
    const auto& state = game.designator.state;
    const auto at = designator_view_point(state);
    if (!at) break;
    // A designation already being held ends the steering, wherever the view is by then.
    if (const auto* aiming = std::get_if<d::Designating>(&state); aiming && aiming->held > 0) break;
    const float dx = spot.x - at->x, dz = spot.z - at->z;
    const float length_squared = dx * dx + dz * dz;
    if (std::sqrt(length_squared) < kOverTheSpot) break;
    Controls steer = game::neutral_controls();
    // Beyond 1 m the offset is scaled to full stick; nearer, it is used as it is, so the view
    // slows down as it closes in. With dx 3 and dz 4 the scale is 5, giving move_x -0.6 and move_y
    // 0.8; with dx 0.5 alone move_x is -0.5. The x axis of the stick runs against world x, hence
    // the minus.
    const float scale = length_squared > 1 ? std::sqrt(length_squared) : 1.0f;
    steer.move_x = -dx / scale;
    steer.move_y = dz / scale;
    step(in, steer);
    if (i % 30 == 0)
      if (auto e = frame(in)) return failed(std::move(*e));
  }
  const engine::Vec3 now = game.scene.hero->body.position;
  log_line(kq::format("satellite: {:?}, her at {:.1}, the spot {:.1}", game.designator.state,
                      std::array<float, 3>{now.x, now.y, now.z}, std::array<float, 2>{spot.x, spot.z}));
  if (stage == SatelliteStage::View) return {};

  step(in, pressing(&Controls::fire));
  step(in, game::neutral_controls());
  // From here a designator that was already up ignores the stage: Wheel and the full run both end
  // after this wait.
  if (designator_up) {
    // The designator marks its point for the scripts, who call in what they will.
    for (std::uint32_t i = 0; i < after_bomb_ticks(in.options.fight_wait); ++i)
      step(in, game::neutral_controls());
    log_line(kq::format("satellite: the designator is put down: {:?}", game.designator.state));
    return {};
  }
  // Stops with the needle in the wedge and `use` not yet pressed.
  if (stage == SatelliteStage::Wheel) {
    wait_for_open_wedge(in);
    return {};
  }
  // A wedge marked hit no longer counts as open, so the second pass waits for another one. If the
  // state has left Timing by then, that wait runs its full 600 ticks.
  for (std::uint32_t n = 0; n < 2; ++n) {
    wait_for_open_wedge(in);
    step(in, pressing(&Controls::use));
    step(in, game::neutral_controls());
    log_line(kq::format("satellite: wedge {}: {:?}", n, game.designator.state));
  }

  // Taken before the fall, so the last log line can set them against the figures after it.
  const float health_before = game.scene.combat.health;
  const std::uint32_t standing_before = people_standing(game);
  bool landed = false;
  for (std::uint32_t i = 0; i < kFallTicks && !landed; ++i) {
    step(in, game::neutral_controls());
    landed = landed_this_tick(game);
    if (i % 30 == 0)
      if (auto e = frame(in)) return failed(std::move(*e));
  }
  // This wait runs even if the bomb never landed, so the closing line is logged either way. At the
  // least wait of 48 ticks it draws five frames.
  const std::uint32_t after = after_bomb_ticks(in.options.fight_wait);
  for (std::uint32_t i = 0; i < after; ++i) {
    step(in, game::neutral_controls());
    if (i % 10 == 0)
      if (auto e = frame(in)) return failed(std::move(*e));
  }
  log_line(kq::format(
      "satellite: the bomb {}; her health {} -> {}, people standing {} -> {}, flash {:.2}, shaking "
      "{:.2} s",
      landed ? "landed" : "never landed", health_before, game.scene.combat.health, standing_before,
      people_standing(game), game.designator.flash, game.designator.shake_time));
  return {};
}

}  // namespace kq::alpha::testruns
