#pragma once
// One reading of the Xbox pad, with the dead zones and trigger thresholds applied, and the
// motor speeds of its rumble.
#include <array>
#include <cstdint>
#include <optional>

#include "kq-alpha/platform/platform.hpp"

namespace kq::alpha::platform {

// XInput's button bits.
namespace pad_button {
inline constexpr uint16_t dpad_up = 0x0001, dpad_down = 0x0002, dpad_left = 0x0004,
                          dpad_right = 0x0008, start = 0x0010, back = 0x0020,
                          left_thumb = 0x0040, right_thumb = 0x0080, left_shoulder = 0x0100,
                          right_shoulder = 0x0200, a = 0x1000, b = 0x2000, x = 0x4000, y = 0x8000;
}

struct PadState {
  std::array<float, 2> left_stick{};   // each component -1..1, y positive when pushed up
  std::array<float, 2> right_stick{};
  float left_trigger = 0;  // 0..1
  float right_trigger = 0;
  uint16_t buttons = 0;
  friend bool operator==(const PadState&, const PadState&) = default;
};

inline constexpr int left_stick_dead_zone = 7849;
inline constexpr int right_stick_dead_zone = 8689;

// A raw stick after its dead zone: zero inside it, else its direction scaled by how far past
// the dead zone it is, at most 1.
std::array<float, 2> stick_after_dead_zone(int16_t x, int16_t y, int dead_zone);
// A raw trigger byte: below 30 is 0, else (raw - 30) / 225.
float trigger_value(uint8_t raw);
PadState pad_state_from_raw(const RawPad& raw);

// The first connected user of 0 to 3, read and shaped; none when no pad answers.
std::optional<PadState> read_pad(Platform& platform);

// A motor speed from 0..1: below 0 is 0, above 1 is 65535, else rounded to the nearest.
uint16_t motor_speed(float value);
// Sets both motors on the first connected user that accepts them; true when one did.
bool set_rumble(Platform& platform, float left, float right);

}  // namespace kq::alpha::platform
