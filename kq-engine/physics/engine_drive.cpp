/*
 * Models a gearbox without any engine state: the rpm is derived afresh from road speed and ratio
 * at each call. The caller keeps the gear that select_gear returns and passes it back to
 * engine_drive_force. Boats use only the torque curve at the end.
 */
#include "kq-engine/physics/engine_drive.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::engine {

namespace {

// A data fault that would repeat every tick is told once.
void warn_once(std::atomic<bool>& told, std::string_view what) {
  // exchange returns the old value, so just the first caller logs, even when threads race.
  if (!told.exchange(true)) log_line(kq::format("{}{}", kVehicleLog, what));
}
std::atomic<bool> g_told_radius{false};
std::atomic<bool> g_told_curve{false};

// Speed over radius is the wheel's turn rate in radians per second. Speed 10, radius 0.3 and
// ratios 3 and 2 give 200 rad/s, about 1910 rpm.
float engine_rpm(const Gearbox& g, float speed, float ratio) {
  return std::fabs(speed) / g.wheel_radius * g.primary_ratio * ratio * 60.0f /
         (2.0f * std::numbers::pi_v<float>);
}

}  // namespace

std::uint32_t forward_gear_count(const Gearbox& g) {
  std::uint32_t n = 0;
  while (n < 5 && g.gear_ratios[n] > 0) ++n;
  return std::max(n, 1u);
}

std::uint32_t select_gear(const Gearbox& g, std::uint32_t current, float speed) {
  const std::uint32_t n = forward_gear_count(g);
  const std::uint32_t gear = std::min(current, n - 1);
  if (!(g.wheel_radius != 0)) {
    warn_once(g_told_radius, "rear wheel radius 0 gives no drive force");
    return gear;
  }
  const float rpm = engine_rpm(g, speed, g.gear_ratios[gear]);
  // One gear at most per call, so a large change of speed takes several.
  if (rpm > g.upshift_rpm && gear + 1 < n) return gear + 1;
  if (gear > 0 && rpm < g.downshift_rpm) return gear - 1;
  return gear;
}

float engine_drive_force(const Gearbox& g, std::uint32_t gear, float speed, bool reversing) {
  if (!(g.wheel_radius != 0)) {
    warn_once(g_told_radius, "rear wheel radius 0 gives no drive force");
    return 0;
  }
  const std::uint32_t n = forward_gear_count(g);
  const float ratio = reversing ? g.reverse_ratio : g.gear_ratios[std::min(gear, n - 1)];
  // The floor lets a standing vehicle pull away with the torque of min_rpm.
  const float m = std::max(engine_rpm(g, speed, ratio), g.min_rpm);
  float factor = 0;
  // The factor climbs to 1 at opt_rpm, then runs to torque_factor_max_rpm; beyond max_rpm it stays
  // 0. With min 1000, opt 4000 and a low factor of 0.4, 2500 rpm gives 0.7.
  if (m <= g.opt_rpm) {
    const float t = std::clamp((m - g.min_rpm) / std::max(g.opt_rpm - g.min_rpm, 1.0f), 0.0f, 1.0f);
    factor = g.torque_factor_min_rpm + t * (1 - g.torque_factor_min_rpm);
  } else if (m <= g.max_rpm) {
    const float t = std::clamp((m - g.opt_rpm) / std::max(g.max_rpm - g.opt_rpm, 1.0f), 0.0f, 1.0f);
    factor = 1 + t * (g.torque_factor_max_rpm - 1);
  }
  return ratio * g.primary_ratio * g.engine_torque * factor / g.wheel_radius;
}

float torque_ratio_at(const std::array<float, 8>& p, float speed, float top_speed, bool reversing) {
  float d = 1;
  if (top_speed > 0 && p[3] > 0) {
    const float x = std::min(std::fabs(speed) / top_speed, 1.0f) * 3;
    const int i = std::min(sat_cast<int>(x), 2);
    // Dividing by the last point makes d 1 at top speed. For a boat p[7] is the forward drag, so
    // thrust and drag balance there.
    d = (p[i] + (x - i) * (p[i + 1] - p[i])) / p[3];
  }
  float result = top_speed * p[7] * d;
  if (reversing) {
    if (!(p[4] != 0)) {
      warn_once(g_told_curve, "a torque curve whose fifth value is 0 gives no reverse force");
      return 0;
    }
    result *= std::clamp(p[5] / p[4], 0.0f, 2.0f);
  }
  return result;
}

}  // namespace kq::engine
