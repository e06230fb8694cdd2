// The targeting screen over a recording canvas: readout texts, the grid ticks with the long
// ones every 50 units, the instruction lines by stage and the dial's scale.
#include "kq-alpha/pause/targeting_screen.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/pause/hint_overlay.hpp"
#include "kq-alpha/tests/pause/recording_canvas.hpp"

namespace kq::alpha::pause {
namespace {

using testing::RecordingCanvas;

constexpr GuiRect kScreen{0, 0, 1200, 900};
constexpr Rgba kTick{200, 200, 200, 200};
constexpr std::string_view kWedgeText = "Fire as the marker passes through each grey wedge";

TEST(TargetingScreen, ReadoutTexts) {
  for (const auto& [t, want] : {std::pair{65.437f, "01:05:43"}, {3725.0f, "62:05:00"}, {-3.0f, "00:00:00"},
                                {0.999f, "00:00:99"}}) {
    EXPECT_EQ(operation_time_text(t), want) << t;
  }
  EXPECT_EQ(operation_cost_text(12.34f), "$12.3 K");
}

OverlayHudData targeting(std::uint8_t stage, float dial) {
  OverlayHudData d;
  d.targeting.up = true;
  d.targeting.stage = stage;
  d.targeting.dial_scale = dial;
  d.targeting.time = 65.437f;
  d.targeting.cost = 12.34f;
  return d;
}

RecordingCanvas draw(const OverlayHudData& d, std::optional<OverlayHudFrame> frame = std::nullopt) {
  RecordingCanvas canvas(kScreen);
  draw_hint_overlay(d, canvas, 1, frame, false);
  return canvas;
}

TEST(TargetingScreen, GridTicksLongEveryFifty) {
  OverlayHudData d = targeting(2, 0);
  d.camera_valid = true;
  // Screen x follows world x / 500, screen y world z / 440: the top tape (a third of the width)
  // spans x within 166.7 m, the left tape (0.4 of the height) z within 176 m.
  render::Mat4 m{};
  m[0] = 1.0f / 500, m[9] = -1.0f / 440, m[15] = 1;
  d.view_projection = m;
  std::size_t ticks = 0, long_ticks = 0;
  for (const auto& l : draw(d).of_kind("line")) {
    if (l.rgba != kTick) continue;
    ++ticks;
    const float length = std::abs(l.points[1].x - l.points[0].x) + std::abs(l.points[1].y - l.points[0].y);
    if (length == 12) ++long_ticks;
  }
  EXPECT_EQ(ticks, 33u + 35u);
  EXPECT_EQ(long_ticks, 7u + 7u);
}

TEST(TargetingScreen, InstructionsAndDialByStage) {
  const RecordingCanvas aiming = draw(targeting(2, 1));
  EXPECT_TRUE(aiming.find_text("WASD or the mouse: move view"));
  EXPECT_TRUE(aiming.find_text("Fire or E: confirm target"));
  EXPECT_TRUE(aiming.find_text("T: back"));
  EXPECT_TRUE(aiming.of_kind("disc").empty());
  EXPECT_FALSE(aiming.find_text(kWedgeText));
  EXPECT_TRUE(aiming.find_text("01:05:43"));
  EXPECT_TRUE(aiming.find_text("$12.3 K"));

  const RecordingCanvas hidden = draw(targeting(0, 0));  // scale 0: no dial
  EXPECT_TRUE(hidden.of_kind("disc").empty());
  EXPECT_TRUE(hidden.find_text(kWedgeText));
  EXPECT_TRUE(hidden.find_text("T: back"));
  EXPECT_FALSE(hidden.find_text("Fire or E: confirm target"));

  OverlayHudData d = targeting(1, 1);
  d.targeting.result = 1;
  const RecordingCanvas dial = draw(d);
  const auto discs = dial.of_kind("disc");
  ASSERT_EQ(discs.size(), 2u);  // the dial and the marker
  EXPECT_FLOAT_EQ(discs[0].size, 0.13f * 900);
  EXPECT_EQ(discs[0].rgba, (Rgba{25, 50, 25, 70}));
  const auto wedges = dial.of_kind("shape");
  ASSERT_EQ(wedges.size(), 2u);
  EXPECT_EQ(wedges[0].points.size(), 14u);
  EXPECT_EQ(wedges[0].rgba, (Rgba{40, 100, 40, 170}));  // the first is passed in stage 1
  EXPECT_EQ(wedges[1].rgba, (Rgba{45, 45, 45, 190}));
}

TEST(TargetingScreen, WithAHudFrameOnlyTheFrameAndTheObjective) {
  OverlayHudData d = targeting(2, 1);
  d.mission_hud = true;
  d.objectives = {"Mark the radar", "Escape"};
  const RecordingCanvas c = draw(d, OverlayHudFrame{});
  std::vector<std::string> kinds;
  for (const auto& x : c.drawn) kinds.push_back(x.kind);
  EXPECT_EQ(kinds, (std::vector<std::string>{"frame", "triangle", "text", "text"}));
  EXPECT_EQ(c.texts(), std::vector<std::string>{"Mark the radar"});
}

}  // namespace
}  // namespace kq::alpha::pause
