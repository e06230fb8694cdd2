#pragma once
// The Xbox pad in play: once a frame its buttons, triggers and sticks become game actions in
// the input state, the right stick turns the camera, and the pad rumbles while asked.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-alpha/input/input_state.hpp"
#include "kq-alpha/platform/pad_reading.hpp"
#include "kq-alpha/platform/platform.hpp"

namespace kq::alpha {

// Pad inputs, the first byte of a binding pair.
namespace pad_input {
inline constexpr uint8_t a = 0, b = 1, x = 2, y = 3, left_shoulder = 4, right_shoulder = 5,
                         left_trigger = 6, right_trigger = 7, left_thumb = 8, right_thumb = 9,
                         start = 10, back = 11, dpad_up = 12, dpad_down = 13, dpad_left = 14,
                         dpad_right = 15;
}

// Menu codes handed back to the overlay and the menus.
namespace pad_menu {
inline constexpr uint8_t a = 0, b = 1, up = 2, down = 3, left = 4, right = 5;
}

struct Pad {
  std::optional<double> look_speed;  // a factor on the look rate; none is 1
  double rumble_time = 0;            // seconds of rumble left
  std::vector<input::PadHeldPair> active_bindings;
  platform::PadState previous;
  bool connected = false;
  bool sprint_latched = false;
  bool invert_look = false;
  bool rumble_enabled = true;
  bool motors_on = false;
};

// Whether a pad input is down in a reading: a button's bit, or a trigger above 0.5.
bool pad_input_active(const platform::PadState& s, uint8_t input);

// One poll; returns the menu codes newly pressed.
std::vector<uint8_t> poll_pad(Pad& pad, input::InputState& input, bool in_vehicle, double dt,
                              platform::Platform& platform);

}  // namespace kq::alpha
