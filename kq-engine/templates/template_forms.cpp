/*
 * Writes template records to a debug formatter as named records, one overload per type. The
 * printed names are set here by hand and in places differ from the member names, so renaming a
 * member does not change the output.
 */
#include "kq-engine/templates/template_forms.hpp"

#include <utility>

namespace kq::engine {

// The two lean angles print as one pair, minimum first; a default record gives 8 and 10.
void debug_fmt(DebugFormatter& f, const CollapseAnim& c) {
  f.record("Collapse")
      .field("kind", c.type)
      .field("sink_accel", c.sink_accel)
      .field("sink_most_speed", c.sink_speed_max)
      .field("lean", std::pair(c.lean_angle_min, c.lean_angle_max))
      .finish();
}

// The stored byte prints as a boolean, and `collapse` is passed as an optional that may be empty.
void debug_fmt(DebugFormatter& f, const HealthTemplate& h) {
  f.record("Durability")
      .field("health", h.health)
      .field("invincible", h.invincible != 0)
      .field("collapse", h.collapse)
      .finish();
}

void debug_fmt(DebugFormatter& f, const TankCamera& c) {
  f.record("TankCamera")
      .field("distance", c.distance)
      .field("height", c.height)
      .field("pitch", c.pitch)
      .field("pitch_range", std::pair(c.pitch_range.min, c.pitch_range.max))
      .finish();
}

void debug_fmt(DebugFormatter& f, const FlightTuning& t) {
  f.record("FlightTuning")
      .field("climb", t.climb)
      .field("forward", t.forward)
      .field("sideways", t.sideways)
      .field("yaw", t.yaw)
      .field("low_speed", t.low_speed)
      .field("low_speed_yaw", t.low_speed_yaw)
      .field("pitch", t.pitch)
      .field("pitch_accel", t.pitch_accel)
      .field("roll_side", t.roll_side)
      .field("roll_bank", t.roll_bank)
      .field("roll_accel", t.roll_accel)
      .field("bank_speed", t.bank_speed)
      .finish();
}

void debug_fmt(DebugFormatter& f, const BulletFactors& b) {
  f.record("RoundScale").field("bullet", b.bullet).field("bullet_large", b.bullet_large).finish();
}

}  // namespace kq::engine
