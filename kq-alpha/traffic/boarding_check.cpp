/*
 * Picks the nearest helicopter that the hero, on foot and unseated, is looking at within the
 * window's distances. Candidates come by index through the caller's callback, which gives no point
 * for vehicles that don't count.
 */
#include "kq-alpha/traffic/boarding_check.hpp"

#include <cmath>

namespace kq::alpha::traffic {

namespace {

std::optional<std::array<float, 2>> unit_flat(float x, float z) {
  const float len = std::sqrt(x * x + z * z);
  // Written as a negation so that a NaN length is refused too.
  if (!(len > 0) || !std::isfinite(len)) return std::nullopt;
  return std::array<float, 2>{x / len, z / len};
}

}  // namespace

std::optional<std::size_t> nearest_enterable_vehicle(const BoardingWindow& window, const BoardingHero& hero,
                                                     std::size_t vehicle_count, const HelicopterPoint& frame,
                                                     const std::array<float, 2>& look) {
  if (!hero.on_foot || !hero.figure || hero.seated || !window.active) return std::nullopt;
  const auto dir = unit_flat(look[0], look[1]);
  if (!dir) return std::nullopt;
  const engine::Vec3 eye = hero.position + engine::Vec3{0, 1.3f, 0};
  std::optional<std::size_t> best;
  float best_distance = 0;
  for (std::size_t i = 0; i < vehicle_count; ++i) {
    const auto point = frame(i);
    if (!point) continue;
    const float d = glm::length(*point - eye);
    // Distance is measured in space from the eye, 1.3 above the position, while the cone below
    // compares flat directions, so height counts only here.
    if (!(d > window.min_distance && d <= window.max_distance)) continue;
    const auto toward = unit_flat(point->x - hero.position.x, point->z - hero.position.z);
    if (!toward || (*toward)[0] * (*dir)[0] + (*toward)[1] * (*dir)[1] < kBoardingCone) continue;
    // The strict comparison keeps the lower index on a tie.
    if (!best || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace kq::alpha::traffic
