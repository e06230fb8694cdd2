#include "kq-alpha/overlay/overlay_steps.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace kq::alpha;

TEST(OverlaySteps, HudClockTable) {
  struct Case {
    const char* name;
    std::optional<double> last, now;
    double dt;
    std::optional<double> last_after;
  };
  const Case cases[] = {
      {"first timed frame", std::nullopt, 5.0, 0, 5.0},
      {"ordinary frame", 1.0, 1.125, 0.125, 1.125},
      {"backwards", 2.0, 1.0, 0, 1.0},
      {"3 s gap is capped", 1.0, 4.0, 0.25, 4.0},
      {"no time keeps the last", 1.0, std::nullopt, 0, 1.0},
      {"no time, none before", std::nullopt, std::nullopt, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<double> last = c.last;
    EXPECT_EQ(advance_hud_clock(last, c.now), c.dt);
    EXPECT_EQ(last, c.last_after);
  }
  // A NaN time never reaches the HUD as its step.
  std::optional<double> last = 1.0;
  EXPECT_EQ(advance_hud_clock(last, std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(advance_hud_clock(last, 2.0), 0);
}

TEST(OverlaySteps, RefreshRateLabel) {
  EXPECT_EQ(refresh_rate_label(60u), "60 Hz");
  EXPECT_EQ(refresh_rate_label(144u), "144 Hz");
  EXPECT_EQ(refresh_rate_label(std::nullopt), "Windowed");
}

TEST(OverlaySteps, ProjectedMarkedPoint) {
  using kq::render::Mat4;
  // Column-major: w takes the point's z, x and y pass through.
  const Mat4 m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  using Out = std::optional<std::array<float, 2>>;
  struct Case {
    const char* name;
    std::optional<kq::render::Vec3> point;
    std::optional<Mat4> matrix;
    bool hidden;
    Out want;
  };
  const Case cases[] = {
      {"in front", kq::render::Vec3{1, -2, 4}, m, false, std::array<float, 2>{0.25f, -0.5f}},
      {"clamped", kq::render::Vec3{10, -20, 2}, m, false, std::array<float, 2>{1, -1}},
      {"w at 0.01 is behind", kq::render::Vec3{0, 0, 0.01f}, m, false, std::nullopt},
      {"behind the camera", kq::render::Vec3{0, 0, -3}, m, false, std::nullopt},
      {"hidden", kq::render::Vec3{1, 1, 4}, m, true, std::nullopt},
      {"no point", std::nullopt, m, false, std::nullopt},
      {"no matrix", kq::render::Vec3{1, 1, 4}, std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(project_marked_point(c.point, c.matrix, c.hidden), c.want);
  }
}

TEST(OverlaySteps, SettleStepCount) {
  struct Case {
    double seconds;
    uint32_t n;
  };
  for (Case c : {Case{0, 0}, Case{1, 30}, Case{0.5, 15}, Case{1.0 / 60, 1}, Case{-3, 0},
                 Case{1e12, 0xFFFFFFFF}, Case{std::numeric_limits<double>::quiet_NaN(), 0}}) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(settle_step_count(c.seconds), c.n);
  }
}

// The presses of every step of a run, as (step, press) pairs.
std::vector<std::pair<uint32_t, SettlePress>> whole_run(uint32_t mode, uint32_t n,
                                                        std::vector<uint32_t> controls,
                                                        std::size_t pointers) {
  std::vector<std::pair<uint32_t, SettlePress>> out;
  for (uint32_t step = 0; step < n; ++step)
    for (auto& p : settle_presses(mode, step, n, controls, pointers)) out.emplace_back(step, p);
  return out;
}

TEST(OverlaySteps, SettlePressSchedules) {
  using C = SettleControlPress;
  using P = SettlePointerPress;
  using Run = std::vector<std::pair<uint32_t, SettlePress>>;
  // Mode 1: down at n / 2, up at n - 1.
  EXPECT_EQ(whole_run(1, 30, {7, 9}, 0),
            (Run{{15, C{7, true}}, {15, C{9, true}}, {29, C{7, false}}, {29, C{9, false}}}));
  // One step: the press and the release would share it, so no release.
  EXPECT_EQ(whole_run(1, 1, {7}, 0), (Run{{0, C{7, true}}}));
  EXPECT_EQ(whole_run(1, 2, {7}, 0), (Run{{1, C{7, true}}}));
  // Mode 2: from n / 4 = 10, one control every ten steps; the pointer control gives a pointer
  // event one step later, only while the pointer list has an entry for it.
  EXPECT_EQ(whole_run(2, 40, {3, pointer_control, 5}, 2),
            (Run{{10, C{3, true}}, {11, C{3, false}}, {21, P{1, true}}, {22, P{1, false}},
                 {30, C{5, true}}, {31, C{5, false}}}));
  EXPECT_EQ(whole_run(2, 40, {3, pointer_control}, 1), (Run{{10, C{3, true}}, {11, C{3, false}}}));
  EXPECT_TRUE(whole_run(3, 40, {3}, 0).empty());
}

}  // namespace
