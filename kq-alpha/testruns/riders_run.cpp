/*
 * Loads the hijack scripts, lets the riders settle and puts the hero beside the nearest one for a
 * picture; on request it then takes a vehicle from its driver and logs what became of him.
 * run_riders_shot prepares the hijack state and play_riders_shot runs the phases on it. That one
 * state passes through them all: load_round feeds the scripts before a game tick and driver_round
 * steps the hijack after it. A frame that fails to draw ends the run with its error.
 */
#include "kq-alpha/testruns/riders_run.hpp"

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "kq-alpha/hijack/hijack_driver.hpp"
#include "kq-alpha/hijack/hijack_scripts.hpp"
#include "kq-alpha/input/input_state.hpp"
#include "kq-alpha/npc/hijack_clips.hpp"
#include "kq-alpha/scene/wad_loaders.hpp"
#include "kq-alpha/testruns/drive_reports.hpp"
#include "kq-alpha/testruns/drive_run.hpp"
#include "kq-alpha/testruns/hijack_run.hpp"
#include "kq-alpha/testruns/run_controls.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;

// The fourth column of the matrix is its translation.
Vec3 rider_position(const scene::RiderFigure& r) { return Vec3(r.world[3]); }

// Goes by the seat's name in any letter case and does not look at who sits there.
bool has_driver_seat(const traffic::VehicleInPlay& v) {
  for (const auto& [seat, occupant] : v.crew)
    if (kq::ascii_lower(seat).find("driver") != std::string::npos) return true;
  return false;
}

// What one round of the run hands the hijack scripts: no presses, her health.
struct RoundInput {
  input::InputState input;
};

// The tick is built anew each round, so the scripts see her present health and not that of the
// first round.
void load_round(hijack::HijackState& state, game::Game& game, RoundInput& round) {
  hijack::HijackTick tick{round.input, game.scene.combat.health,
                          hijack::archive_clip_names(game.scene.asset_store.get())};
  hijack::load_hijack_scripts(state, game.scene, game.hijack_game, tick, kScenarioStep);
}

void driver_round(hijack::HijackState& state, game::Game& game) {
  hijack::step_hijack(state, game.scene, game.hijack_game, view_point(game), kScenarioStep);
}

std::expected<void, Error> failed(Error e) { return std::unexpected(std::move(e)); }

// She stands beside the rider, she and her view turned to face it.
void put_her_beside(player::HeroCharacter& her, const engine::Mat4& rider) {
  // Her position has to be set before the heading, which is measured from where she now stands to
  // the rider. She is put down above the spot, so she starts ungrounded and with no speed left
  // over.
  const Vec3 at(rider[3]);
  her.body.position = spot_beside_rider(rider);
  her.body.velocity_x = her.body.vertical_velocity = her.body.velocity_z = 0.0f;
  her.body.grounded = false;
  const float heading = std::atan2(at.x - her.body.position.x, at.z - her.body.position.z);
  her.facing = heading;
  her.yaw = heading;
}

// Finding no driver is logged and is not an error; the returned error comes only from drawing a
// frame.
std::optional<Error> take_and_watch(ScenarioInputs& in, hijack::HijackState& state) {
  game::Game& game = in.game;
  const auto chosen = nearest_rider(game.scene.riders, game.scene.vehicles, view_point(game), true);
  if (!chosen) {
    log_line("take: no seated driver to take a vehicle from");
    return std::nullopt;
  }
  const scene::RiderFigure& rider = game.scene.riders[*chosen];
  // The vehicle's index and the seat's place are copied before the take, which can change the
  // riders; the rider reference is not used after it.
  const std::uint32_t index = rider.vehicle;
  const Vec3 seat = rider_position(rider);
  // The length before the take marks where people added to the end of the list begin, which is
  // what the report reads from.
  const std::size_t before = game.scene.people.people.size();
  if (game.scene.hero) {
    auto& her = *game.scene.hero;
    her.body.position = seat;
    her.seat = player::SeatRef{index, game.scene.vehicles[index].driver_seat.value_or(0)};
    her.body.grounded = true;
  }
  take_vehicle_from_driver(game, index);
  const std::size_t after = game.scene.people.people.size();
  // Guards the unsigned subtraction: a list that became shorter gives 0 instead of a huge count.
  const std::size_t added = after > before ? after - before : 0;
  log_line(kq::format("take: the {} at {:.1}: {} put out", game.scene.vehicles[index].name,
                      shown(seat), added));

  for (std::uint32_t i = 0; i < kTakeTicks; ++i) {
    tick(game, game::neutral_controls());
    driver_round(state, game);
    if (i % kRidersFrameEvery == 0)
      if (auto e = frame(in)) return e;
  }

  for (const auto& line : put_out_report(game.scene.people.people, before, added, seat))
    log_line(line);
  // Counts riders of this vehicle whatever their seat, so passengers left inside are included.
  std::uint32_t still = 0;
  for (const auto& r : game.scene.riders)
    if (r.kind == scene::RiderSeat::Vehicle && r.vehicle == index) ++still;
  log_line(kq::format("take: riders still drawn in it: {}", still));
  return std::nullopt;
}

}  // namespace

// The rider's own x axis is flattened and scaled to the wanted distance: (0.6, 0.8, 0) becomes
// (0.6, 0, 0) and is stretched from 0.6 to kBesideRider. An axis pointing straight up leaves no
// length, so the world's x is used.
Vec3 spot_beside_rider(const engine::Mat4& rider) {
  const Vec3 at(rider[3]);
  const Vec3 across(rider[0].x, 0.0f, rider[0].z);
  const float length = glm::length(across);
  const Vec3 offset = length > 0.0f && std::isfinite(length) ? across * (kBesideRider / length)
                                                             : Vec3(kBesideRider, 0, 0);
  return at + offset + Vec3(0, kBesideRiderLift, 0);
}

// Gives nothing for an empty list, and the earlier rider on equal distances. The vehicles are
// looked at only when drivers_only is set.
std::optional<std::size_t> nearest_rider(std::span<const scene::RiderFigure> riders,
                                         std::span<const traffic::VehicleInPlay> vehicles,
                                         const Vec3& from, bool drivers_only) {
  std::optional<std::size_t> best;
  float best_distance = 0;
  for (std::size_t i = 0; i < riders.size(); ++i) {
    const scene::RiderFigure& r = riders[i];
    if (drivers_only) {
      // A rider whose vehicle place runs past the list is passed over.
      if (r.kind != scene::RiderSeat::Vehicle || r.vehicle >= vehicles.size()) continue;
      if (!has_driver_seat(vehicles[r.vehicle])) continue;
    }
    const float d = glm::length(rider_position(r) - from);
    if (!best || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

std::vector<std::string> put_out_report(std::span<const npc::PersonState> people,
                                        std::size_t first, std::size_t count, const Vec3& seat) {
  std::vector<std::string> lines;
  // Bounded by the list as well as the count, so people removed during the watch give fewer lines
  // and no read past the end.
  for (std::size_t k = first; k < first + count && k < people.size(); ++k) {
    const npc::PersonState& p = people[k];
    lines.push_back(kq::format(
        "take: put out, 3 s on: {:.1} m from the seat at {:.1}, {}, alive {}, landed {}",
        glm::length(p.position - seat), shown(p.position), person_state_word(p), p.alive != 0,
        p.landed != 0));
  }
  return lines;
}

// Loading still counts as pending, so scripts that miss the loading limit keep the settling loop
// going until they are in or its own limit ends it.
bool hijack_work_pending(const hijack::HijackState& state) {
  if (std::holds_alternative<hijack::ScriptsLoading>(state.script_host)) return true;
  return state.stage.has_value() && state.pending_looped.has_value();
}

// Without an install the state stays as constructed and the shot is still played.
std::expected<void, Error> run_riders_shot(ScenarioInputs& in, bool take) {
  hijack::HijackState state;
  if (in.install) {
    scene::HijackLoad load = scene::start_wad_loader(*in.install, in.options.hijack_crew);
    state = hijack::new_hijack_state(settled_hijack_load(std::move(*load.rx), kRidersLoadCap));
    state.fallback_crew = load.name;
  }
  return play_riders_shot(in, state, take);
}

std::expected<void, Error> play_riders_shot(ScenarioInputs& in, hijack::HijackState& state,
                                            bool take) {
  game::Game& game = in.game;
  RoundInput round;

  // Loading: the hijack scripts' slot leaves its loading state, or two minutes pass.
  const double load_began = game::game_seconds(game);
  while (std::holds_alternative<hijack::ScriptsLoading>(state.script_host) &&
         game::game_seconds(game) - load_began < kRidersLoadCap) {
    load_round(state, game, round);
    tick(game, game::neutral_controls());
  }

  // Settling: at least 61 rounds, then while the driver has work pending, within 90 s.
  const double settle_began = game::game_seconds(game);
  // The time limit is tested from the second round on, so one round runs in any case; it can also
  // cut the least number of rounds short.
  for (std::uint32_t i = 0; i < kRidersSettleLeast || hijack_work_pending(state); ++i) {
    if (i > 0 && game::game_seconds(game) - settle_began >= kRidersSettleCap) break;
    load_round(state, game, round);
    tick(game, game::neutral_controls());
    driver_round(state, game);
    if (i % kRidersFrameEvery == 0)
      if (auto e = frame(in)) return failed(std::move(*e));
  }

  // Beside the nearest rider for the picture.
  if (const auto nearest =
          nearest_rider(game.scene.riders, game.scene.vehicles, view_point(game), false);
      nearest && game.scene.hero) {
    const engine::Mat4 rider = game.scene.riders[*nearest].world;
    put_her_beside(*game.scene.hero, rider);
    log_line(kq::format("riders: the picture from beside {:.1}", shown(Vec3(rider[3]))));
    // These ticks let her drop from the lift and the view follow before the picture; no frame is
    // drawn here.
    for (std::uint32_t i = 0; i < kRidersPlaceTicks; ++i) {
      tick(game, game::neutral_controls());
      driver_round(state, game);
    }
  }
  log_line(kq::format("riders: for the picture {:?}", state.tally));
  if (!take) return {};
  if (auto e = take_and_watch(in, state)) return failed(std::move(*e));
  return {};
}

}  // namespace kq::alpha::testruns
