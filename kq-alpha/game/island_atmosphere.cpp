/*
 * Pairs the world's default atmosphere with its regions, and yields nothing when either is missing
 * or empty.
 */
#include "kq-alpha/game/island_atmosphere.hpp"

namespace kq::alpha::game {

std::optional<AtmosphereSet> island_atmosphere_of(const engine::World& world) {
  if (!world.default_atmosphere || world.atmosphere_regions.empty()) return std::nullopt;
  return AtmosphereSet{*world.default_atmosphere, world.atmosphere_regions};
}

}  // namespace kq::alpha::game
