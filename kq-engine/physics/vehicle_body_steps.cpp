/*
 * Works out per-wheel and per-hull numbers for a vehicle body from its rig and an optional
 * handling record; the functions share no state and append or return plain values.
 */
#include "kq-engine/physics/vehicle_body_steps.hpp"

#include <algorithm>

namespace kq::engine {

std::vector<float> vehicle_body_wheels(std::span<const RigWheel> wheels, std::uint8_t axle) {
  std::vector<float> out;
  for (const RigWheel& w : wheels) {
    if (w.steered == axle) out.push_back(w.centre.z);
  }
  return out;
}

void wheel_rest_compression(std::span<const RigWheel> wheels, float front_share,
                            std::uint32_t front_count, std::uint32_t rear_count,
                            const Handling* handling, std::vector<float>& out) {
  for (const RigWheel& w : wheels) {
    const bool front = (w.steered & 1) != 0;
    const float share = front ? front_share : 1 - front_share;
    const std::uint32_t n = std::max(front ? front_count : rear_count, 1u);
    const float k = handling ? (front ? handling->front_suspension_stiffness
                                      : handling->rear_suspension_stiffness)
                             : 40.0f;
    // A wheel with share 0.5, two wheels on its axle and stiffness 40 gives 0.5 x 9.81 / 80, about
    // 0.061; the lower bounds of 1 keep the divisor above zero.
    out.push_back(std::min(share * 9.81f / (float(n) * std::max(k, 1.0f)), 1.0f));
  }
}

std::vector<Vec3> hull_buoyancy_points(const RigBox& hull, std::uint32_t first, std::uint32_t end) {
  const Vec3 lo = hull.min, hi = hull.max;
  std::vector<Vec3> out;
  for (std::uint32_t i = first; i < end; ++i) {
    for (std::uint32_t j = 0; j < 3; ++j) {
      // Indices 0, 1 and 2 land at 0.1, 0.5 and 0.9 of an extent, inside the hull's edges.
      out.push_back(Vec3(lo.x + (0.1f + 0.4f * float(i)) * (hi.x - lo.x), 0,
                         lo.z + (0.1f + 0.4f * float(j)) * (hi.z - lo.z)));
    }
  }
  return out;
}

}  // namespace kq::engine
