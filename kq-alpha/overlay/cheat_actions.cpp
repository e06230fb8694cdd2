/*
 * Carries out one cheat picked in the window and answers with the line to show there. The action
 * is tested against one alternative after another, and the two teleports, being what is left,
 * share a helper. God mode and infinite ammo only set flags in the shared switches; the later
 * calls of hold_cheat_switches turn those flags into full health and rounds. The scripts pointer
 * may be null, so each use of it is guarded.
 */
#include "kq-alpha/overlay/cheat_actions.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/combat/pickups.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {
namespace {

std::string_view on_off(bool on) { return on ? "on" : "off"; }

float ground_distance_squared(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  const float dx = a[0] - b[0], dz = a[2] - b[2];
  return dx * dx + dz * dz;
}

// All refusals come before the first change to the game, so a refused teleport leaves both the
// hero and the arrival hold as they were.
ActionOutcome teleport(CheatGame& game, CheatScripts* scripts, bool to_objective) {
  const std::optional<HeroPlace> hero = game.hero();
  if (!hero) return {"No one to move."};
  std::array<float, 3> target{};
  if (to_objective) {
    const std::vector<std::array<float, 3>> markers =
        scripts ? scripts->objective_markers() : std::vector<std::array<float, 3>>{};
    if (markers.empty()) return {"No objective marker to go to."};
    // The nearest on the ground plane; the earlier one on a tie.
    const std::array<float, 3>* best = &markers[0];
    for (const auto& m : markers)
      if (ground_distance_squared(m, hero->position) <
          ground_distance_squared(*best, hero->position))
        best = &m;
    target = *best;
  } else {
    // At yaw 0 the sine is 0 and the cosine 1, so a hero at (10, 5, 20) goes to (10, 55, 120).
    target = {hero->position[0] + kTeleportAhead * std::sin(hero->yaw),
              hero->position[1] + kTeleportUp,
              hero->position[2] + kTeleportAhead * std::cos(hero->yaw)};
  }
  if (!game.hero_on_foot()) return {"Teleports work on foot only."};
  const float dx = target[0] - hero->position[0], dy = target[1] - hero->position[1],
              dz = target[2] - hero->position[2];
  // This distance counts height, unlike the choice of marker. A jump ahead covers about 112 (100
  // along, 50 up), so only a marker can be far enough to raise the hold.
  if (std::sqrt(dx * dx + dy * dy + dz * dz) > kArrivalHoldDistance) game.raise_arrival_hold();
  game.put_hero_at(target);
  // The hero's place was copied before the move, so it still gives the starting point here.
  return {kq::format("Teleported from {:.1} to {:.1}.", hero->position, target), true};
}

// Raises a count but never lowers it: with a ceiling of 30, 12 becomes 30 and 45 stays 45.
void at_least(std::uint32_t& count, std::uint32_t ceiling) { count = std::max(count, ceiling); }

}  // namespace

ActionOutcome apply_overlay_action(CheatGame& game, CheatScripts* scripts, CheatSwitches& switches,
                                   const CheatAction& action) {
  using namespace cheat;
  if (const auto* a = std::get_if<GiveWeapon>(&action)) {
    if (game.give_hero_weapon(a->name)) return {kq::format("Given: {}.", a->name)};
    return {kq::format("Could not give {}.", a->name)};
  }
  if (const auto* a = std::get_if<SpawnVehicle>(&action)) {
    // Asked first because start_delivery returns nothing, so a name without models could not be
    // reported afterwards.
    if (game.delivery_models(a->name).empty()) return {kq::format("No model for {}.", a->name)};
    game.start_delivery(a->name);
    return {kq::format("{}, is on its way: it parks by her once loaded.", a->name)};
  }
  if (const auto* a = std::get_if<StockSupport>(&action)) {
    if (scripts && scripts->stock_or_call_in_support(a->key, false))
      return {kq::format("Stocked: {}. Call it in from the support menu.", a->key)};
    return {kq::format("Could not stock {}: the mission scripts aren't running.", a->key)};
  }
  if (const auto* a = std::get_if<CallInSupport>(&action)) {
    if (scripts && scripts->stock_or_call_in_support(a->key, true))
      return {kq::format("{} called in.", a->key), true};
    return {kq::format("{} was not called in (the scripts take calls on foot, on land).", a->key)};
  }
  if (const auto* a = std::get_if<SetInvincible>(&action)) {
    switches.invincible = a->on;
    return {kq::format("God mode {}.", on_off(a->on))};
  }
  if (const auto* a = std::get_if<SetEndlessAmmo>(&action)) {
    switches.endless_ammo = a->on;
    return {kq::format("Infinite ammo {}.", on_off(a->on))};
  }
  if (std::holds_alternative<GiveMoney>(action)) {
    if (!scripts || !scripts->host_running()) return {"No money until the mission scripts run."};
    scripts->give_resources(kCheatCash, kCheatFuel, "[Generic.Pickups]");
    return {"Money and fuel given."};
  }
  if (std::holds_alternative<Heal>(action)) {
    game.heal_hero();
    return {"Healed."};
  }
  // Only the two teleports reach this line. A new action needs its own branch above, or it would
  // be taken for a teleport ahead.
  return teleport(game, scripts, std::holds_alternative<TeleportToObjective>(action));
}

void hold_cheat_switches(const CheatSwitches& switches, combat::HeroCombat& c) {
  if (switches.invincible) c.health = c.health_max;
  if (!switches.endless_ammo) return;
  // The clip is set to exactly its size, while the reserve is only topped up, so a larger reserve
  // is kept.
  c.rifle_rounds.clip = c.held.clip_size;
  at_least(c.rifle_rounds.stored, c.held.stored);
  if (c.second_slot != combat::kNoSecond && c.launcher_rounds) {
    c.launcher_rounds->clip = c.second.clip_size;
    at_least(c.launcher_rounds->stored, c.second.stored);
  }
  // The order must follow the indices of the explosives: 0 grenades, 1 C4, 2 mines.
  std::uint32_t* counts[] = {&c.grenades, &c.c4, &c.mines};
  for (std::size_t i = 0; i < c.explosives.size(); ++i)
    if (c.explosives[i]) at_least(*counts[i], combat::kFullGrenades);
}

}  // namespace kq::alpha
