/*
 * Sends cheats through the overlay's own action path in a running game and logs what came of them.
 * The caller runs it once per step until it returns true: it waits for an unbroken spell ashore
 * with scripts running, carries out the actions in a single step, and reports after a delay.
 * Readings taken around the actions are kept in the state, so the report can set later values
 * against them. One overload works through a set of callbacks alone; the other builds those
 * callbacks from the live game and session on each call.
 */
#include "kq-alpha/testruns/cheat_check.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kq-alpha/combat/pickups.hpp"
#include "kq-alpha/frontend/cheat_catalogue.hpp"
#include "kq-alpha/game/candidate_models.hpp"
#include "kq-alpha/mission/hud_snapshot.hpp"
#include "kq-alpha/mission/script_support.hpp"
#include "kq-alpha/overlay/game_cheats.hpp"
#include "kq-alpha/overlay/session_cheats.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::testruns {

namespace {

void say(std::string_view text) { log_line(kq::format("cheat-check: {}", text)); }

std::string lower_base_name(std::string_view name) { return kq::ascii_lower(engine::object_base_name(name)); }

// Unsigned subtraction stays right across a wrap: from 4294967295 to 2 gives 3.
std::uint32_t grown(std::uint32_t now, std::uint32_t then) { return now - then; }  // counters wrap

void carry_out_actions(CheatCheck& state, game::Game& game, const CheatCheckSides& sides) {
  // Outcomes are judged by how the returned message begins, so rewording those messages changes
  // the counts below.
  const auto act = [&](const CheatAction& action) {
    return apply_overlay_action(sides.game, sides.scripts, state.switches, action).message;
  };
  // Fetched once, so the counts and the airstrike lookup all refer to the same lists.
  const CheatWindow catalogue = sides.catalogue();
  say(kq::format("lists: {}", frontend::cheat_catalogue_summary(catalogue)));

  std::vector<std::string> failed;
  for (const std::string& name : catalogue.weapons)
    if (act(cheat::GiveWeapon{name}).starts_with("Could")) failed.push_back(name);

  const std::vector<VehicleRow> chosen = choose_cheat_vehicles(catalogue.vehicles);
  std::vector<std::string> chosen_texts;
  for (const VehicleRow& v : chosen) {
    chosen_texts.push_back(kq::format("{} ({})", v.name, v.kind));
    // Only accepted vehicles are remembered, as lower-case base names for the report to look up;
    // the logged text lists refused ones too.
    if (!act(cheat::SpawnVehicle{v.name}).starts_with("No")) state.sent.push_back(lower_base_name(v.name));
  }

  std::uint32_t stocked = 0;
  for (const SupportRow& s : catalogue.support)
    if (act(cheat::StockSupport{s.key}).starts_with("Stocked")) stocked += 1;
  // Read after the stocking and before the strike is called, so the report's growth covers the
  // strike itself.
  state.support_at_call = sides.support_counters();
  std::optional<std::string> strike;
  const auto airstrike = std::find_if(catalogue.support.begin(), catalogue.support.end(),
                                      [](const SupportRow& s) { return s.detail == "Airstrike"; });
  // With no airstrike in the list, strike stays empty and the log shows that no call was made.
  if (airstrike != catalogue.support.end()) strike = act(cheat::CallInSupport{airstrike->key});

  // Must be read before the money is given, or the report's before and after would not show the
  // gift.
  state.cash_before = sides.cash();
  act(cheat::GiveMoney{});
  act(cheat::SetInvincible{true});
  act(cheat::SetEndlessAmmo{true});

  const bool there_before = game.scene.hero.has_value();
  const ActionOutcome teleport = apply_overlay_action(sides.game, sides.scripts, state.switches, cheat::TeleportAhead{});
  // The target is where she stands right after a successful teleport. Without her, or after a
  // refusal, it stays unset and the report leaves out its teleport distance.
  if (there_before && game.scene.hero && teleport.message.starts_with("Teleported"))
    state.teleport_target = game.scene.hero->body.position;

  say(kq::format("weapons: {} of {} given; failed {:?}", catalogue.weapons.size() - failed.size(),
                 catalogue.weapons.size(), failed));
  say(kq::format("vehicles: {} of {} sent: {}", state.sent.size(), chosen.size(), kq::join_texts(chosen_texts, ", ")));
  say(kq::format("support: {} of {} stocked; strike called {:?}", stocked, catalogue.support.size(), strike));
  say(kq::format("teleport: {}", teleport.message));
  // Changing the phase and zeroing the clock here makes the later marks count from the actions,
  // not from the start of the wait.
  state.phase = CheatPhase::Running;
  state.t = 0;
}

void report(CheatCheck& state, game::Game& game, const CheatCheckSides& sides) {
  std::vector<std::string> parked;
  // Only vehicles that have a body count as parked. The later match is exact between lower-cased
  // names, and a name sent twice counts twice if one such vehicle is parked.
  for (const traffic::VehicleInPlay& v : game.scene.vehicles)
    if (v.body) parked.push_back(kq::ascii_lower(v.name));
  const auto is_parked = [&](const std::string& name) {
    return std::find(parked.begin(), parked.end(), name) != parked.end();
  };
  say(kq::format("vehicles parked: {} of {}", std::count_if(state.sent.begin(), state.sent.end(), is_parked),
                 state.sent.size()));
  say(kq::format("cash: {} -> {}", state.cash_before, sides.cash()));
  const SupportCounters now = sides.support_counters();
  say(kq::format("support since the call: {} arrived, {} flown over, {} burst", grown(now[0], state.support_at_call[0]),
                 grown(now[1], state.support_at_call[1]), grown(now[2], state.support_at_call[2])));

  combat::HeroCombat& c = game.scene.combat;
  // The values are drained on purpose and the switches applied at once, so the logged figures show
  // what a single hold call puts back. The drain acts on the live game, not on a copy.
  c.health = 1;
  c.rifle_rounds.clip = 0;
  c.grenades = 0;
  hold_cheat_switches(state.switches, c);
  say(kq::format("god: health {} of {}; ammo: clip {} of {}, grenades {}", c.health, c.health_max,
                 c.rifle_rounds.clip, c.held.clip_size, c.grenades));

  if (state.teleport_target && state.five_second_position) {
    const engine::Vec3 d = *state.five_second_position - *state.teleport_target;
    const engine::Vec3& at = *state.five_second_position;
    // The distance ignores height, so a drop to the ground does not add to it: an offset of (3,
    // -2, 4) gives 5.0 m.
    say(kq::format("teleport: {} s on she stands {:.1} m (across) from the target, at {:.1}", 5,
                   std::sqrt(d.x * d.x + d.z * d.z), std::array<float, 3>{at.x, at.y, at.z}));
  }
}

}  // namespace

std::vector<VehicleRow> choose_cheat_vehicles(const std::vector<VehicleRow>& vehicles) {
  std::vector<VehicleRow> chosen;
  // Compared by value, so a second row equal to a chosen one also counts as taken.
  const auto taken = [&](const VehicleRow& v) { return std::find(chosen.begin(), chosen.end(), v) != chosen.end(); };
  // One vehicle of each kind goes in first, so that an evenly spaced pick cannot miss a rare kind;
  // a kind absent from the list is passed over.
  for (const std::string_view kind : {"car", "tank", "boat", "helicopter"}) {
    const auto first =
        std::find_if(vehicles.begin(), vehicles.end(), [&](const VehicleRow& v) { return v.kind == kind; });
    if (first != vehicles.end() && chosen.size() < kCheatVehicles) chosen.push_back(*first);
  }
  // Spreads the remaining picks over the list: one five times kCheatVehicles long is stepped by 5.
  // A shorter list divides to 0, which is raised to 1, or the loop would never advance.
  const std::size_t every = std::max<std::size_t>(vehicles.size() / kCheatVehicles, 1);
  for (std::size_t i = 0; i < vehicles.size() && chosen.size() < kCheatVehicles; i += every)
    if (!taken(vehicles[i])) chosen.push_back(vehicles[i]);
  return chosen;
}

bool run_cheat_check(CheatCheck& state, game::Game& game, const CheatCheckSides& sides, bool ashore, float step) {
  // Applied before the phase is looked at, so the switches are held on each step, including those
  // of the wait.
  hold_cheat_switches(state.switches, game.scene.combat);
  if (state.phase == CheatPhase::Waiting) {
    if (ashore && sides.scripts_running())
      state.waited += step;
    else
      state.waited = 0;
    // A single step off shore or without scripts sets the wait back to 0. Once it is long enough
    // the actions run in this same step, and the clock starts with the next one.
    if (state.waited >= kCheatWaitAshore) carry_out_actions(state, game, sides);
    return false;
  }
  state.t += step;
  // Taken once, on the first step at or past the mark on which she exists; later steps keep it.
  if (state.t >= kCheatPositionAt && !state.five_second_position && game.scene.hero)
    state.five_second_position = game.scene.hero->body.position;
  if (state.t < kCheatReportAt) return false;
  // The phase stays Running after the report, so a caller that went on after true would get it
  // again.
  report(state, game, sides);
  return true;
}

bool run_cheat_check(CheatCheck& state, game::Game& game, mission::MissionSession& session,
                     const std::optional<engine::GameInstall>& install, bool ashore, float step) {
  const auto models = traffic::scene_candidate_models(game.scene);
  // The cheats get a pointer into `models`, so that local has to outlive them; the callbacks below
  // likewise capture locals by reference and are good for this call only.
  GameCheats cheats(game, models ? &*models : nullptr, install);
  SessionCheats scripts(session);
  const CheatCheckSides sides{
      cheats,
      &scripts,
      [&] {
        frontend::CheatCatalogueInputs in;
        if (game.scene.stream_world && game.scene.stream_world->world)
          in.tables = &game.scene.stream_world->world->tables;
        in.install_known = install.has_value();
        for (mission::SupportCatalogueEntry& e : mission::support_catalogue_entries(session))
          in.support.push_back(SupportRow{std::move(e.key), std::move(e.name), std::move(e.kind)});
        // Without world tables the rest of the catalogue is empty, but the support rows from the
        // session are still filled in, so those cheats can be tried.
        CheatWindow window = in.tables ? frontend::build_cheat_catalogue(in) : CheatWindow{};
        window.support = in.support;
        return window;
      },
      [&] { return SupportCounters{session.deliveries, session.flyby_reports, session.ordnance_reports}; },
      [&] {
        const auto cash = mission::mission_hud_snapshot(session).cash_fuel;
        // A session with no cash reading gives 0, which the log cannot tell from an empty purse.
        return cash ? static_cast<double>(cash->first) : 0.0;
      },
      [&] { return mission::running_host(session) != nullptr; }};
  return run_cheat_check(state, game, sides, ashore, step);
}

}  // namespace kq::alpha::testruns
