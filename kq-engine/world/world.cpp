#include "kq-engine/world/world.hpp"

namespace kq::engine {

bool world_invariants_hold(const World& world) {
  if (world.tree_species.size() != world.tree_species_keys.size()) return false;
  for (const auto& p : world.placed) {
    // Only trees carry a draw distance; their ids have the top four bits set.
    if (p.draw_distance && p.entity < 0xF0000000u) return false;
  }
  for (const auto& road : world.roads) {
    if (road.points.size() < 2) return false;
  }
  return true;
}

}  // namespace kq::engine
