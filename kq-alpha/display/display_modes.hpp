#pragma once
// The game window's fullscreen state, chosen from the settings' display mode, size and
// refresh rate and from what the chosen monitor offers, with the one-line note the caller logs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/display/video_modes.hpp"
#include "kq-alpha/settings/config.hpp"

namespace kq::alpha::display {

// A monitor as the window library reports it: its modes in the library's order, its current
// size and its current refresh rate in whole hertz.
struct Monitor {
  int index = 0;  // the window library's display index
  std::vector<MonitorMode> modes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refresh_hz = 60;
};

// A mode the choice switches to: its size, refresh in whole hertz, bit depth and its place in
// the monitor's list (the library's handle of the mode).
struct VideoMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refresh_hz = 0;
  std::uint16_t bit_depth = 0;
  std::size_t handle = 0;
  friend bool operator==(const VideoMode&, const VideoMode&) = default;
};

struct WindowChoice {
  bool fullscreen = false;
  std::optional<VideoMode> exclusive;  // none: borderless at the monitor's own mode
  std::optional<int> monitor;
  std::string note;
};

// `width`, `height` and `refresh` come from the settings; 0 stands for the monitor's own.
WindowChoice choose_display_mode(const Monitor* monitor, DisplayMode mode, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t refresh);

// The monitor the window library lists under `index`, none without a display.
std::optional<Monitor> read_monitor(int index);
// A monitor's current refresh rate in hertz: 60 with no monitor or when the system cannot say.
std::uint32_t monitor_refresh_hz(std::optional<int> index);
// The modes of the first monitor, read before any window exists; empty without a display.
std::vector<MonitorMode> list_display_modes();

}  // namespace kq::alpha::display
