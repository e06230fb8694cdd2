#pragma once
// Read-only questions about the running world that the frame driver, the sound code, the
// mission session and the test launches ask.
#include <cstdint>
#include <set>
#include <span>

#include "kq-engine/world/world.hpp"

namespace kq::alpha::game {

// The zone whose outline holds (x, z) by the even-odd rule with the largest priority; of equal
// priorities the smaller layer key, then the earlier in the list. With an enabled set only
// zones whose entity id it holds count. Null when none does.
const engine::TrafficZone* zone_at_point(std::span<const engine::TrafficZone> zones,
                                         const std::set<std::uint32_t>* enabled, float x, float z);

}  // namespace kq::alpha::game
