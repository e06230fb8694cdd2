/*
 * Puts the counts of a fight into one sentence for reading, with averages per hit and per kill.
 */
#include "kq-alpha/traffic/combat_tally.hpp"

#include "kq-core/text.hpp"

namespace kq::alpha::traffic {

namespace {

// One decimal, or nothing when there is nothing to divide by.
std::string ratio(float over, std::uint32_t under) {
  // Without this, a fight with no hits or kills would print inf or nan; the text around the gap
  // stays.
  if (under == 0) return {};
  return format("{:.1}", over / static_cast<float>(under));
}

}  // namespace

// With 40 rounds fired and 2 soldiers killed, the rounds per kill come from 40 / 2 = 20.
std::string describe_combat_tally(std::uint32_t rounds_fired, const CombatTally& t) {
  return format(
      "{} rounds, {} hits on soldiers ({} a hit), {} killed by rounds ({} rounds, {} hits each); she took {:.0} from {} "
      "rounds and {:.0} from blasts, down {} times",
      rounds_fired, t.soldier_hits, ratio(t.soldier_damage, t.soldier_hits), t.soldiers_killed,
      ratio(static_cast<float>(rounds_fired), t.soldiers_killed),
      ratio(static_cast<float>(t.soldier_hits), t.soldiers_killed), t.damage_from_rounds, t.rounds_on_her,
      t.damage_from_blasts, t.downs);
}

}  // namespace kq::alpha::traffic
