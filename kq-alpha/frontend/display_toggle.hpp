#pragma once
// Switching the game window between windowed, borderless and exclusive fullscreen: the pause
// menu's display choice, the fullscreen key and Alt+Enter. Both operations remember which
// fullscreen kind and which exclusive video mode the player used, so that a toggle returns
// to them.
#include <cstdint>
#include <optional>
#include <string>

#include "kq-alpha/settings/config.hpp"

namespace kq::alpha::frontend {

// The window's fullscreen state as the window library reports it.
struct FullscreenState {
  DisplayMode mode = DisplayMode::Windowed;
  // For exclusive fullscreen: the video mode, refresh in millihertz.
  std::uint32_t width = 0, height = 0, millihertz = 0;
  friend bool operator==(const FullscreenState&, const FullscreenState&) = default;
};

// The window's side of the switch: its state, and putting it into a mode (the window decides
// the exact video mode from what its monitor offers) with a description of the outcome.
class DisplayWindow {
 public:
  virtual ~DisplayWindow() = default;
  virtual FullscreenState fullscreen_state() const = 0;
  virtual std::string set_display_mode(DisplayMode mode, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t refresh_hz) = 0;
};

struct DisplayState {
  std::uint32_t windowed_width = 1600, windowed_height = 900;
  std::uint32_t exclusive_width = 0, exclusive_height = 0, exclusive_hz = 0;
  DisplayMode fullscreen_kind = DisplayMode::Borderless;  // what a toggle returns to
};

struct DisplayResult {
  std::uint32_t width = 0, height = 0, refresh_hz = 0;
  DisplayMode mode = DisplayMode::Windowed;
  friend bool operator==(const DisplayResult&, const DisplayResult&) = default;
};

struct DisplayOutcome {
  std::string description;
  DisplayResult result;
};

// Whole hertz, to the nearest.
std::uint32_t refresh_hz_of(std::uint32_t millihertz);

DisplayOutcome apply_display_mode(DisplayState& state, DisplayWindow& window, DisplayMode mode);
DisplayOutcome toggle_fullscreen(DisplayState& state, DisplayWindow& window);

}  // namespace kq::alpha::frontend
