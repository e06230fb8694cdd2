/*
 * Measures nearby trees against the surface below them, returning bare heights in object order, so
 * a result cannot be matched back to its tree once one is skipped.
 */
#include "kq-engine/world/ground_under_objects.hpp"

#include <cmath>

#include "kq-engine/model/collider_parts.hpp"

namespace kq::engine {

std::vector<float> ground_under_objects(std::span<const PlacedObject> objects, const Vec3f& centre, float radius,
                                        const PhysicsWorld& physics) {
  std::vector<float> out;
  for (const auto& o : objects) {
    if (o.entity < kTreeEntityIds) continue;
    const float dx = o.position[0] - centre[0], dy = o.position[1] - centre[1], dz = o.position[2] - centre[2];
    // Written negated so that a NaN distance is skipped too.
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= radius)) continue;
    const float top = o.position[1] + 100.0f;
    if (const auto hit = make_ray(physics, Vec3(o.position[0], top, o.position[2]), Vec3(0.0f, -1.0f, 0.0f), 300.0f)) {
      // For a tree at height 20 the ray starts at 120; a hit after 103 means ground at 17 and a
      // result of 3.
      out.push_back(o.position[1] - (top - hit->distance));
    }
  }
  return out;
}

}  // namespace kq::engine
