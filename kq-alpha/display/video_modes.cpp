/*
 * Rounds each mode's refresh from millihertz to whole hertz.
 */
#include "kq-alpha/display/video_modes.hpp"

namespace kq::alpha {

std::vector<VideoModeEntry> monitor_video_modes(std::span<const MonitorMode> modes) {
  std::vector<VideoModeEntry> out;
  out.reserve(modes.size());
  // 59940 becomes 60440 / 1000 = 60; the 64-bit sum keeps large rates from wrapping.
  for (const auto& m : modes)
    out.push_back({m.width, m.height,
                   static_cast<uint32_t>((static_cast<uint64_t>(m.refresh_millihertz) + 500) / 1000)});
  return out;
}

}  // namespace kq::alpha
