#pragma once
// A monitor's video modes as the display code reads them: size and whole-hertz refresh.
#include <cstdint>
#include <span>
#include <vector>

namespace kq::alpha {

// One mode as the window library offers it, refresh in millihertz.
struct MonitorMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refresh_millihertz = 0;
  uint16_t bit_depth = 32;
};

struct VideoModeEntry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refresh = 0;  // whole hertz, rounded half up
  friend bool operator==(const VideoModeEntry&, const VideoModeEntry&) = default;
};

// One entry per mode, in the library's order.
std::vector<VideoModeEntry> monitor_video_modes(std::span<const MonitorMode> modes);

}  // namespace kq::alpha
