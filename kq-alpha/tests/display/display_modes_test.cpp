#include "kq-alpha/display/display_modes.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::display {
namespace {

Monitor monitor(std::vector<MonitorMode> modes, std::uint32_t w = 1920, std::uint32_t h = 1080,
                std::uint32_t hz = 60) {
  return Monitor{2, std::move(modes), w, h, hz};
}

TEST(DisplayModes, WindowedAndBorderlessNeedNoModes) {
  const Monitor m = monitor({});
  struct Case {
    DisplayMode mode;
    const Monitor* monitor;
    bool fullscreen;
    std::optional<int> on;
    const char* note;
  };
  const Case cases[] = {
      {DisplayMode::Windowed, &m, false, std::nullopt, "windowed"},
      {DisplayMode::Borderless, &m, true, 2, "borderless fullscreen at the monitor's own mode"},
      {DisplayMode::Borderless, nullptr, true, std::nullopt,
       "borderless fullscreen at the monitor's own mode"},
      {DisplayMode::Exclusive, nullptr, true, std::nullopt,
       "borderless fullscreen (no monitor to change the mode of)"},
      {DisplayMode::Exclusive, &m, true, 2,
       "borderless fullscreen (the monitor lists no mode to switch to)"},
  };
  for (const Case& c : cases) {
    const WindowChoice w = choose_display_mode(c.monitor, c.mode, 1920, 1080, 60);
    EXPECT_EQ(w.fullscreen, c.fullscreen) << c.note;
    EXPECT_EQ(w.monitor, c.on) << c.note;
    EXPECT_FALSE(w.exclusive) << c.note;
    EXPECT_EQ(w.note, c.note);
  }
}

TEST(DisplayModes, ExclusivePassesPickTheNearestOfferedMode) {
  struct Case {
    std::vector<MonitorMode> modes;
    std::uint32_t width, height, refresh;
    std::size_t handle;
    const char* note;
  };
  const Case cases[] = {
      // The exact mode, greatest depth.
      {{{1920, 1080, 60000, 16}, {1920, 1080, 60000, 32}, {1920, 1080, 59940, 24}},
       1920, 1080, 60, 1, "exclusive fullscreen at 1920x1080 60 Hz"},
      // Nothing at 144: the highest below it.
      {{{1920, 1080, 60000, 32}, {1920, 1080, 120000, 32}}, 1920, 1080, 144, 1,
       "exclusive fullscreen at 1920x1080 120 Hz (144 Hz isn't offered at that size)"},
      // Nothing at or below 50: the lowest above it.
      {{{1920, 1080, 75000, 32}, {1920, 1080, 60000, 32}}, 1920, 1080, 50, 1,
       "exclusive fullscreen at 1920x1080 60 Hz (50 Hz isn't offered at that size)"},
      // A refresh at or below beats a nearer one above; depth breaks a refresh tie.
      {{{1920, 1080, 61000, 32}, {1920, 1080, 30000, 32}, {1920, 1080, 30000, 16}}, 1920, 1080,
       60, 1, "exclusive fullscreen at 1920x1080 30 Hz (60 Hz isn't offered at that size)"},
      // No such size: the monitor's own mode.
      {{{1920, 1080, 60000, 32}, {1280, 720, 60000, 32}}, 1366, 768, 60, 0,
       "exclusive fullscreen at 1920x1080 60 Hz (1366x768 isn't offered: the monitor's own mode)"},
      // A missing height takes both from the monitor.
      {{{1920, 1080, 60000, 32}, {1280, 720, 60000, 32}}, 1280, 0, 60, 0,
       "exclusive fullscreen at 1920x1080 60 Hz"},
      // Refresh 0 is the monitor's current one, which this size lacks.
      {{{1280, 720, 75000, 32}}, 1280, 720, 0, 0,
       "exclusive fullscreen at 1280x720 75 Hz (60 Hz isn't offered at that size)"},
      // Equal modes: the later one wins.
      {{{1920, 1080, 60000, 32}, {1920, 1080, 60000, 32}}, 0, 0, 0, 1,
       "exclusive fullscreen at 1920x1080 60 Hz"},
      // Neither the size nor the monitor's own mode at its current refresh.
      {{{1280, 720, 75000, 32}}, 800, 600, 0, 0,
       "borderless fullscreen (the monitor lists no mode to switch to)"},
  };
  for (const Case& c : cases) {
    const Monitor m = monitor(c.modes);
    const WindowChoice w =
        choose_display_mode(&m, DisplayMode::Exclusive, c.width, c.height, c.refresh);
    EXPECT_EQ(w.note, c.note);
    EXPECT_TRUE(w.fullscreen);
    EXPECT_EQ(w.monitor, std::optional<int>(2));
    if (w.exclusive) {
      EXPECT_EQ(w.exclusive->handle, c.handle) << c.note;
      EXPECT_EQ(w.exclusive->bit_depth, c.modes[c.handle].bit_depth) << c.note;
    }
  }
}

TEST(DisplayModes, UnknownMonitorRefreshIsSixtyHertz) {
  EXPECT_EQ(monitor_refresh_hz(std::nullopt), 60u);
}

}  // namespace
}  // namespace kq::alpha::display
