/*
 * Checks the arithmetic between the clock and the game: how elapsed time becomes whole ticks, how
 * profile times are printed, and how the settings page turns into configuration values. The tick
 * tests pass elapsed times in by hand, so no real clock is read and the remainders can be compared
 * to the nanosecond. The settings tests cover slider limits, copying a page into the config and
 * recognising a video choice that needs no work.
 */
#include <gtest/gtest.h>

#include "kq-alpha/app/frame_clock.hpp"
#include "kq-alpha/app/game_settings.hpp"

namespace kq::alpha {
namespace {

using std::chrono::nanoseconds;

// Adds one frame's time and takes ticks until the debt no longer covers one. The remainder stays
// in debt for the caller to compare.
int ticks_paid(Duration& debt, nanoseconds elapsed) {
  add_to_tick_debt(debt, elapsed);
  int n = 0;
  while (take_tick(debt)) ++n;
  return n;
}

TEST(TickDebt, TicksOnAnInjectedClock) {
  struct Case {
    Duration before;
    nanoseconds elapsed;
    int ticks;
    Duration after;
  };
  // A tick costs 16,666,666 ns, so two frames of 10 ms pay one and leave 3,333,334. The cap of 250
  // ms applies to the elapsed time, not to debt already held: a full second elapsed pays 15 ticks,
  // a full second carried pays 60.
  const Case cases[] = {
      {{}, nanoseconds{10'000'000}, 0, {0, 10'000'000}},
      {{0, 10'000'000}, nanoseconds{10'000'000}, 1, {0, 3'333'334}},
      {{}, nanoseconds{250'000'000}, 15, {0, 10}},
      {{}, nanoseconds{1'000'000'000}, 15, {0, 10}},
      // The most a frame can pay: a carried remainder just under one tick plus the cap.
      {{0, 16'666'665}, nanoseconds{250'000'000}, 16, {0, 9}},
      // A clock that went backwards adds nothing.
      {{0, 5}, nanoseconds{-3}, 0, {0, 5}},
      // Debt held in whole seconds borrows across the second.
      {{1, 0}, nanoseconds{0}, 60, {0, 40}},
  };
  for (const Case& c : cases) {
    Duration debt = c.before;
    EXPECT_EQ(ticks_paid(debt, c.elapsed), c.ticks) << c.elapsed.count();
    EXPECT_EQ(debt, c.after) << c.elapsed.count();
  }
}

TEST(TickDebt, FrameSecondsKeepExactlyTheCap) {
  EXPECT_EQ(frame_seconds(nanoseconds{10'000'000}), 0.01);
  EXPECT_EQ(frame_seconds(nanoseconds{250'000'000}), 0.25);
  // One nanosecond over the cap is cut back to it, and a negative time counts as 0.
  EXPECT_EQ(frame_seconds(nanoseconds{250'000'001}), 0.25);
  EXPECT_EQ(frame_seconds(nanoseconds{-5}), 0.0);
  EXPECT_EQ(kTickStep, 0.016666668f);
}

TEST(JoinWithCommas, MillisecondsASecondUpToTheLimit) {
  const ProfileEntry entries[] = {{"draw", {1, 500'000'000}}, {"ticks", {0, 250'000'000}}, {"hud", {0, 1'000}}};
  // 1.5 s of drawing over a 30 s window is 50 ms a second; 250 ms is 8.33, printed as 8. The
  // second argument limits how many entries appear.
  EXPECT_EQ(join_with_commas(entries, 12, 30.0), "draw 50, ticks 8, hud 0");
  EXPECT_EQ(join_with_commas(entries, 1, 30.0), "draw 50");
  // A window of no length counts as a millisecond.
  EXPECT_EQ(join_with_commas(std::span(entries).subspan(1, 1), 12, 0.0), "ticks 250000");
  EXPECT_EQ(join_with_commas({}, 12, 30.0), "");
}

TEST(GameSettings, SliderFormulas) {
  // The factor grows by powers: 50 is neutral, 75 doubles and 100 gives 4. Values outside 0 to 100
  // are held at the ends.
  const std::pair<double, double> pad[] = {{0, 0.25}, {50, 1}, {100, 4}, {150, 4}, {-20, 0.25}, {75, 2}};
  for (auto [p, f] : pad) EXPECT_DOUBLE_EQ(pad_sensitivity_factor(p), f) << p;
  // Linear from 0.25 at 10 to 1 at 100, so the midpoint 55 gives 0.625.
  const std::pair<double, double> view[] = {{5, 0.25}, {10, 0.25}, {100, 1}, {55, 0.625}, {400, 1}};
  for (auto [v, f] : view) EXPECT_DOUBLE_EQ(view_distance_factor(v), f) << v;
  EXPECT_EQ(stream_distances(100), (StreamDistances{2000, 150, 800}));
  // Slider 5 is held at the 0.25 factor, which scales all three distances: 2000 to 500, 150 to
  // 37.5 and 800 to 200.
  EXPECT_EQ(stream_distances(5), (StreamDistances{500, 37.5, 200}));
  EXPECT_FLOAT_EQ(mouse_sensitivity_from_slider(0), 0.0005f);
  EXPECT_FLOAT_EQ(mouse_sensitivity_from_slider(100), 0.01f);
  EXPECT_FLOAT_EQ(mouse_sensitivity_from_slider(250), 0.01f);
  // The settings page reads back the slider it wrote.
  EXPECT_NEAR(mouse_slider_from_sensitivity(mouse_sensitivity_from_slider(37)), 37, 1e-4);
}

TEST(GameSettings, PageIntoTheSettings) {
  Config config;
  mission::Settings page = mission::default_settings_record();
  page.pad = 80;
  page.view_distance = 40;
  page.mouse = 100;
  page.invert_mouse = true;
  page.vsync = false;
  page.wide = false;
  page.advanced[3] = 1;
  copy_settings_page(config, page);
  EXPECT_EQ(config.options.pad_sensitivity, 80);
  EXPECT_EQ(config.options.view_distance, 40);
  EXPECT_EQ(config.options.advanced_video[3], 1);
  EXPECT_TRUE(config.camera.invert_y);
  EXPECT_FLOAT_EQ(config.camera.mouse_sensitivity, 0.01f);
  EXPECT_FALSE(config.window.vsync);
  EXPECT_FALSE(config.window.wide);
}

TEST(GameSettings, VideoChoicesThatChangeNothing) {
  struct Case {
    CurrentDisplay current;
    mission::Video choice;
    bool idles;
  };
  // A choice without a refresh rate means a window. In the first case the sizes differ and the
  // choice still idles, so size counts only for fullscreen.
  const Case cases[] = {
      {{1600, 900, false, 60}, {1280, 720, std::nullopt}, true},   // a window while windowed
      {{1600, 900, true, 60}, {1600, 900, std::nullopt}, false},   // back to a window
      {{1920, 1080, true, 60}, {1920, 1080, 60u}, true},           // fullscreen as it stands
      {{1920, 1080, true, 60}, {1920, 1080, 144u}, false},         // another rate
      {{1920, 1080, true, 60}, {1280, 720, 60u}, false},           // another size
      {{1920, 1080, false, 60}, {1920, 1080, 60u}, false},         // fullscreen from a window
  };
  for (const Case& c : cases) EXPECT_EQ(video_choice_idles(c.current, c.choice), c.idles);
}

}  // namespace
}  // namespace kq::alpha
