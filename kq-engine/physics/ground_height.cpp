/*
 * Finds the height by a ray cast straight down through terrain colliders only, then takes the
 * higher of that and the sea.
 */
#include "kq-engine/physics/ground_height.hpp"

#include <algorithm>
#include <cmath>

namespace kq::engine {
namespace {

// Far above and below anything of the island.
constexpr float kProbeTop = 10000.0f;
constexpr float kProbeLength = 20000.0f;

}  // namespace

std::optional<float> ground_or_sea_height(const PhysicsWorld& world, float x, float z) {
  if (!std::isfinite(x) || !std::isfinite(z)) return std::nullopt;
  // A collider without an owner entry is not terrain either, and the ray passes on through
  // whatever is refused here.
  const auto terrain = [&](EngineHandle h) {
    const auto it = world.collider_owners.find(h);
    return it != world.collider_owners.end() && it->second.kind == 0;
  };
  const auto hit = world.engine->ray_cast(Vec3(x, kProbeTop, z), Vec3(0, -1, 0), kProbeLength,
                                          kQueryGroups, std::nullopt, terrain);
  if (!hit) return world.sea_level;
  // A hit after 9950 means a height of 50.
  const float ground = kProbeTop - hit->distance;
  return world.sea_level ? std::max(ground, *world.sea_level) : ground;
}

}  // namespace kq::engine
