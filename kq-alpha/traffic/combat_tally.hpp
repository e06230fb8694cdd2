#pragma once
// The one-line combat tally of the test and self-play reports. Combat adds to it: each round
// that hits a soldier adds a hit and the damage it dealt, and a kill when it kills him.
#include <cstdint>
#include <string>

namespace kq::alpha::traffic {

struct CombatTally {
  std::uint32_t soldier_hits = 0;
  float soldier_damage = 0;  // after the damage modifiers
  std::uint32_t soldiers_killed = 0;
  float damage_from_rounds = 0;  // what she took
  float damage_from_blasts = 0;
  std::uint32_t rounds_on_her = 0;
  std::uint32_t downs = 0;
};

std::string describe_combat_tally(std::uint32_t rounds_fired, const CombatTally& tally);

}  // namespace kq::alpha::traffic
