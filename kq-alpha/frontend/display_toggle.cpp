/*
 * Switches the window's display mode, with DisplayState as the memory between switches.
 * toggle_fullscreen only picks the target; apply_display_mode does the switch for both entry
 * points, reading the window before and after it.
 */
#include "kq-alpha/frontend/display_toggle.hpp"

namespace kq::alpha::frontend {

namespace {

void remember_exclusive(DisplayState& state, const FullscreenState& now) {
  state.exclusive_width = now.width;
  state.exclusive_height = now.height;
  state.exclusive_hz = refresh_hz_of(now.millihertz);
}

}  // namespace

std::uint32_t refresh_hz_of(std::uint32_t millihertz) {
  // Adding 500 before the division rounds to nearest, so 59940 gives 60; the 64-bit sum cannot
  // wrap for large inputs.
  return static_cast<std::uint32_t>((std::uint64_t{millihertz} + 500) / 1000);
}

DisplayOutcome apply_display_mode(DisplayState& state, DisplayWindow& window, DisplayMode mode) {
  if (mode != DisplayMode::Windowed) state.fullscreen_kind = mode;
  // Must run before set_display_mode, since the exclusive video mode can no longer be read once
  // the window has left it.
  if (const auto now = window.fullscreen_state(); now.mode == DisplayMode::Exclusive)
    remember_exclusive(state, now);
  if (mode == DisplayMode::Exclusive) {
    DisplayOutcome out{window.set_display_mode(mode, state.exclusive_width, state.exclusive_height,
                                               state.exclusive_hz),
                       {state.exclusive_width, state.exclusive_height, state.exclusive_hz, mode}};
    // The window may settle on another video mode than the one asked for, so the result takes what
    // it reports. If it is not exclusive afterwards, the requested numbers stand.
    if (const auto after = window.fullscreen_state(); after.mode == DisplayMode::Exclusive) {
      out.result.width = after.width;
      out.result.height = after.height;
      out.result.refresh_hz = refresh_hz_of(after.millihertz);
    }
    return out;
  }
  // Borderless takes this path too, passing the windowed size and a refresh of 0.
  return {window.set_display_mode(mode, state.windowed_width, state.windowed_height, 0),
          {state.windowed_width, state.windowed_height, 0, mode}};
}

DisplayOutcome toggle_fullscreen(DisplayState& state, DisplayWindow& window) {
  const auto now = window.fullscreen_state();
  // Stands only when the window is windowed now; either fullscreen mode changes the target to
  // windowed.
  DisplayMode target = state.fullscreen_kind;
  if (now.mode == DisplayMode::Exclusive) {
    state.fullscreen_kind = DisplayMode::Exclusive;
    remember_exclusive(state, now);
    target = DisplayMode::Windowed;
  } else if (now.mode == DisplayMode::Borderless) {
    state.fullscreen_kind = DisplayMode::Borderless;
    target = DisplayMode::Windowed;
  }
  return apply_display_mode(state, window, target);
}

}  // namespace kq::alpha::frontend
