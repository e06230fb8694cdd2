/*
 * Checks the switch between windowed and fullscreen against a fake window that records each
 * request and reports the mode it was last given. DisplayState carries the fullscreen kind and
 * exclusive refresh rate from one call to the next, so leaving fullscreen and coming back must use
 * the same state and window, in that order.
 */
#include "kq-alpha/frontend/display_toggle.hpp"

#include <gtest/gtest.h>

#include "kq-core/text.hpp"

namespace kq::alpha::frontend {
namespace {

// A window that takes whatever it is asked, exclusive modes at the given millihertz.
struct FakeWindow : DisplayWindow {
  FullscreenState fullscreen_state() const override { return state; }
  std::string set_display_mode(DisplayMode mode, std::uint32_t w, std::uint32_t h,
                               std::uint32_t hz) override {
    calls.push_back(kq::format("{} {}x{} {}", display_mode_name(mode), w, h, hz));
    state = {mode, 0, 0, 0};
    // Refresh is reported in millihertz, less the shortfall: a request for 144 Hz with a shortfall
    // of 144 reads back as 143856.
    if (mode == DisplayMode::Exclusive) state = {mode, w, h, hz * 1000 - exclusive_shortfall};
    return "done";
  }
  FullscreenState state;
  std::uint32_t exclusive_shortfall = 0;
  std::vector<std::string> calls;
};

TEST(DisplayToggle, ExclusiveRefreshIsRoundedToTheNearestHertz) {
  struct Case {
    std::uint32_t mhz, hz;
  };
  // 59499 and 59500 sit on either side of the rounding boundary, and zero must stay zero.
  for (const auto& c : {Case{59940, 60}, Case{59499, 59}, Case{59500, 60}, Case{0, 0}}) {
    DisplayState s;
    FakeWindow w;
    w.state = {DisplayMode::Exclusive, 1920, 1080, c.mhz};
    toggle_fullscreen(s, w);
    EXPECT_EQ(s.exclusive_hz, c.hz) << c.mhz;
    EXPECT_EQ(s.fullscreen_kind, DisplayMode::Exclusive);
  }
}

TEST(DisplayToggle, TwiceReturnsToTheSameFullscreen) {
  DisplayState s;
  FakeWindow w;
  w.state = {DisplayMode::Borderless, 0, 0, 0};
  const auto off = toggle_fullscreen(s, w);
  // The fake reports a zero size for borderless, so 1600x900 cannot have come from the window; it
  // is what a fresh DisplayState yields.
  EXPECT_EQ(off.result, (DisplayResult{1600, 900, 0, DisplayMode::Windowed}));
  const auto on = toggle_fullscreen(s, w);
  EXPECT_EQ(on.result.mode, DisplayMode::Borderless);
  EXPECT_EQ(w.calls, (std::vector<std::string>{"windowed 1600x900 0", "borderless 1600x900 0"}));

  // Setting the window's state directly bypasses the toggle, which must pick up the new kind, size
  // and refresh from the window and replace the remembered borderless.
  w.state = {DisplayMode::Exclusive, 2560, 1440, 143856};
  w.exclusive_shortfall = 144;
  toggle_fullscreen(s, w);
  const auto back = toggle_fullscreen(s, w);
  // 143856 has to be rounded before it is requested again; cutting it down to whole hertz would
  // ask for 143.
  EXPECT_EQ(w.calls.back(), "exclusive 2560x1440 144");
  EXPECT_EQ(back.result, (DisplayResult{2560, 1440, 144, DisplayMode::Exclusive}));
  EXPECT_EQ(back.description, "done");
}

TEST(DisplayToggle, ChoosingWindowedKeepsTheFullscreenKind) {
  DisplayState s;
  FakeWindow w;
  apply_display_mode(s, w, DisplayMode::Exclusive);
  // Windowed must not overwrite the remembered kind, or the next toggle would not know to return
  // to exclusive.
  apply_display_mode(s, w, DisplayMode::Windowed);
  EXPECT_EQ(s.fullscreen_kind, DisplayMode::Exclusive);
  EXPECT_EQ(toggle_fullscreen(s, w).result.mode, DisplayMode::Exclusive);
}

}  // namespace
}  // namespace kq::alpha::frontend
