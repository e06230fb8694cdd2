#pragma once
// The player's character takes a loose pickup: for what it gives (rounds, grenades, health), or
// a weapon she chose to equip, the one she held laid down beside her as a new pickup.
#include <cstdint>

#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/combat/pickups.hpp"
#include "kq-alpha/player/hero_character.hpp"
#include "kq-alpha/traffic/delivery_state.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::game {

struct TakingContext {
  const engine::WorldTables& tables;
  traffic::DeliveryState& pickups;  // receives a laid-down weapon
  combat::HeroCombat& combat;
  player::HeroCharacter& hero;
  const combat::SlotMatches& matches;
  std::uint32_t& extra_launcher_rounds;  // launcher rounds with nowhere else to go
};

// A pickup that is not a weapon is always taken for what it gives.
void take_pickup(TakingContext& c, const traffic::LoosePickup& pickup, bool for_what_it_gives);

}  // namespace kq::alpha::game
