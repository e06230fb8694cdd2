#pragma once
// What the test launches that check placed objects ask of the game while they drive the world
// step themselves: the prompt she would see, one loose pickup from approach to take, and
// whether a prop counts in the props check.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/game/pickup_choice.hpp"
#include "kq-alpha/game/step_records.hpp"

namespace kq::alpha::game {

// The first prompt within about 2 s of game time (checked before each neutral tick); empty
// when none came. The pickup prompt needs the missions code's rules.
std::string wait_for_prompt(Game& game, float dt, const PickupRules* rules = nullptr);

struct PickupCheck {
  std::string prompt;
  bool usable = false;
  bool taken = false;
  friend bool operator==(const PickupCheck&, const PickupCheck&) = default;
};

// Makes every pickup wanted, lands her on the pickup (source, template), waits for the prompt
// and presses use for ten ticks when the pickup is usable; none, without a tick, when no loose
// pickup has that pair.
std::optional<PickupCheck> check_placed_pickup(Game& game, std::uint32_t source,
                                               std::uint32_t template_key, float dt,
                                               const PickupRules* rules = nullptr);

// The props check's hit and its count of each template's placed props.
struct PropsCheckContext {
  PropsCheckHit hit = PropsCheckHit::Vehicle;
  std::map<std::uint32_t, std::uint32_t> counts;
};

// Whether a prop of this template counts in the props check: one the hit can move or break
// by its template's damage data (a tank needs a crashable or physics record, or health and a
// "Car" factor above 0; the other hits need a physics record or a crashable kind other than
// 2, else only a vehicle moves a template of two placed props or more), that is not a pickup,
// crate or gun and is not named for cash.
bool prop_counts_for_check(const engine::WorldTables& tables, const PropsCheckContext& context,
                           std::uint32_t entity);

}  // namespace kq::alpha::game
