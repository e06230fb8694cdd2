/*
 * Chooses one loose pickup for a point in a single pass that keeps the best so far. An earlier
 * result can be passed in, so several lists fold into one choice. The result points into the
 * caller's list, so it is valid only while that entry stays in place.
 */
#include "kq-alpha/game/pickup_choice.hpp"

#include <cmath>

#include "kq-core/numeric.hpp"

namespace kq::alpha::game {

std::optional<PickupChoice> best_pickup_in_reach(std::span<const traffic::LoosePickup> pickups,
                                                 const engine::Vec3& point, float height,
                                                 const PickupRank& rank,
                                                 std::optional<PickupChoice> best) {
  for (const traffic::LoosePickup& p : pickups) {
    const float dx = p.position.x - point.x, dz = p.position.z - point.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // Negated tests, so that a NaN distance or height is skipped as well.
    if (!(d <= p.leaves.reach) || !(std::fabs(p.position.y - height) < 2.0f)) continue;
    const std::uint8_t r = rank ? rank(p) : 0;
    // Rank 0 at 3 m beats rank 1 at 1 m; on a full tie the earlier pickup stays.
    if (!best || r < best->rank || (r == best->rank && kq::total_cmp(d, best->distance) < 0))
      best = PickupChoice{&p, r, d};
  }
  return best;
}

std::optional<PickupChoice> nearest_pickup_in_reach(std::span<const traffic::LoosePickup> pickups,
                                                    const engine::Vec3& point, float height,
                                                    std::optional<PickupChoice> start) {
  return best_pickup_in_reach(pickups, point, height, nullptr, start);
}

}  // namespace kq::alpha::game
