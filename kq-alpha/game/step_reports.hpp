#pragma once
// The step's report lines that belong to no one object: the developer's census of the life
// around the focus point.
#include <cstdint>
#include <string>

#include "kq-alpha/game/game.hpp"

namespace kq::alpha::game {

struct CensusCounts {
  std::uint32_t moving = 0;        // vehicles within 150 m faster than 2 m/s
  std::uint32_t road_traffic = 0;  // of those, the road traffic's
  std::uint32_t not_fighting = 0;  // living people within 100 m who are not soldiers
  std::uint32_t soldiers = 0;
};

// Before the first phase, when the census is present: a line every `interval` seconds.
void census_line(Game& game, float dt);

CensusCounts count_life(const Game& game, const engine::Vec3& centre);
// "Harbour Zone (3 vehicles, 5 people)", or "none" outside every zone or without a world.
std::string census_zone_text(const Game& game, const engine::Vec3& centre);
std::string census_text(float total, const CensusCounts& counts, const std::string& zone);

}  // namespace kq::alpha::game
