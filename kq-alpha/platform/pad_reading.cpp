/*
 * Converts raw controller values to floats, and rumble strengths to motor speeds. Reading and
 * rumble each try user slots 0 to 3 and stop at the first that answers; no slot is remembered
 * between calls.
 */
#include "kq-alpha/platform/pad_reading.hpp"

#include <algorithm>
#include <cmath>

#include "kq-core/numeric.hpp"

namespace kq::alpha::platform {

std::array<float, 2> stick_after_dead_zone(int16_t x, int16_t y, int dead_zone) {
  float fx = x, fy = y;
  float m = std::hypot(fx, fy);
  if (m <= static_cast<float>(dead_zone)) return {0.0f, 0.0f};
  // Travel is measured from the dead zone's edge, so output rises from 0 without a jump. With a
  // dead zone of 8000, x 20000 and y 0 give 12000 / 24767, about 0.48.
  float scale = std::min(1.0f, (m - static_cast<float>(dead_zone)) / static_cast<float>(32767 - dead_zone));
  // Raw axes reach -32768, so a component can pass 1 before the clamp.
  return {std::clamp(fx / m * scale, -1.0f, 1.0f), std::clamp(fy / m * scale, -1.0f, 1.0f)};
}

float trigger_value(uint8_t raw) {
  // Raw 30 still gives 0 and 255 gives exactly 1.
  if (raw < 30) return 0.0f;
  return static_cast<float>(raw - 30) / 225.0f;
}

PadState pad_state_from_raw(const RawPad& raw) {
  PadState s;
  s.left_stick = stick_after_dead_zone(raw.thumb_lx, raw.thumb_ly, left_stick_dead_zone);
  s.right_stick = stick_after_dead_zone(raw.thumb_rx, raw.thumb_ry, right_stick_dead_zone);
  s.left_trigger = trigger_value(raw.left_trigger);
  s.right_trigger = trigger_value(raw.right_trigger);
  s.buttons = raw.buttons;
  return s;
}

std::optional<PadState> read_pad(Platform& platform) {
  for (int user = 0; user < 4; ++user)
    if (auto raw = platform.pad_state(user)) return pad_state_from_raw(*raw);
  return std::nullopt;
}

uint16_t motor_speed(float value) {
  // Written as a negation so that NaN, which fails every comparison, also stops the motor. Further
  // down, 0.5 becomes 32767.5 and rounds to 32768.
  if (!(value >= 0.0f)) return 0;
  if (value > 1.0f) return 65535;
  return std::min<uint16_t>(65535, kq::sat_cast<uint16_t>(kq::round_half_away(value * 65535.0f)));
}

bool set_rumble(Platform& platform, float left, float right) {
  uint16_t l = motor_speed(left), r = motor_speed(right);
  for (int user = 0; user < 4; ++user)
    if (platform.set_pad_motors(user, l, r)) return true;
  return false;
}

}  // namespace kq::alpha::platform
