#include "kq-alpha/game/view_queries.hpp"

#include "kq-engine/world/small_readers.hpp"

namespace kq::alpha::game {

const engine::TrafficZone* zone_at_point(std::span<const engine::TrafficZone> zones,
                                         const std::set<std::uint32_t>* enabled, float x, float z) {
  const engine::TrafficZone* best = nullptr;
  for (const engine::TrafficZone& zone : zones) {
    if (enabled && !enabled->contains(zone.entity)) continue;
    if (!engine::outline_contains(zone.polygon, x, z)) continue;
    if (best == nullptr || zone.priority > best->priority ||
        (zone.priority == best->priority && zone.layer_key < best->layer_key)) {
      best = &zone;
    }
  }
  return best;
}

}  // namespace kq::alpha::game
