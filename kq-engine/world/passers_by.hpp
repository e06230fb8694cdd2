#pragma once
// The people who walk the pavements of long roads: one group every 90 units along each road
// with a walking lane, drawn from the population of the traffic zone it stands in.
#include <cstdint>
#include <span>

#include "kq-engine/world/world.hpp"

namespace kq::engine {

inline constexpr std::uint32_t kFirstPasserById = 0xF1000000u;

// The zone holding the point with the largest priority; the smaller entity id, then the
// earlier zone, on a tie. Null when no zone holds it.
const TrafficZone* zone_at_point(std::span<const TrafficZone> zones, float x, float z);

// Appends the passers-by of every road to `walkers`, in build order.
void build_path_walkers(World& world);

}  // namespace kq::engine
