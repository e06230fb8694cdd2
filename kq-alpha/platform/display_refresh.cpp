/*
 * Finds a display's refresh rate in two steps: the bounds SDL gives for the index lead to a
 * monitor's device name, and that name selects the display settings to read. A failure at either
 * step gives none, as does every call outside Windows.
 */
#include "kq-alpha/platform/display_refresh.hpp"

#ifdef _WIN32
#include <SDL.h>
#include <windows.h>

#include <vector>
#endif

namespace kq::alpha::platform {

#ifdef _WIN32
namespace {
// The monitor's device name ("\\.\DISPLAY1"): the window library's display bounds name the
// monitor whose GDI device the settings call asks about.
std::optional<std::vector<uint16_t>> device_name(int index) {
  SDL_Rect r{};
  if (SDL_GetDisplayBounds(index, &r) != 0) return std::nullopt;
  // The centre is well inside the display, away from edges shared with a neighbour: bounds of 1920
  // by 1080 at x 1920, y 0 give (2880, 540). MONITOR_DEFAULTTONULL makes a miss fail instead of
  // choosing another monitor.
  const POINT centre{r.x + r.w / 2, r.y + r.h / 2};
  HMONITOR monitor = MonitorFromPoint(centre, MONITOR_DEFAULTTONULL);
  if (!monitor) return std::nullopt;
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  if (!GetMonitorInfoW(monitor, &info)) return std::nullopt;
  std::vector<uint16_t> name;
  for (const wchar_t* c = info.szDevice; *c; ++c) name.push_back(static_cast<uint16_t>(*c));
  name.push_back(0);
  return name;
}
}  // namespace

std::optional<std::uint32_t> display_refresh_hz(int index) {
  const auto name = device_name(index);
  if (!name) return std::nullopt;
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  if (!EnumDisplaySettingsExW(reinterpret_cast<const wchar_t*>(name->data()),
                              ENUM_CURRENT_SETTINGS, &mode, 0)) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(mode.dmDisplayFrequency);
}
#else
std::optional<std::uint32_t> display_refresh_hz(int) { return std::nullopt; }
#endif

}  // namespace kq::alpha::platform
