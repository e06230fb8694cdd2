// The hint overlay over a recording canvas: the flash and fade layers, the help line's time
// limit, rings and markers in the world, the status panel's bar and lines, and what a HUD
// frame leaves out.
#include "kq-alpha/pause/hint_overlay.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kq-core/testing/posix_env.hpp"

#include "kq-alpha/tests/pause/recording_canvas.hpp"

namespace kq::alpha::pause {
namespace {

using testing::RecordingCanvas;

constexpr GuiRect kScreen{0, 0, 1600, 900};
constexpr std::string_view kHelpStart = "Click to look around.";

// Clip coordinates (x, y, z, w = z): points at z <= 0.01 lie behind the camera.
render::Mat4 depth_projection() {
  render::Mat4 m{};
  // m[11] copies z into w, so the perspective divide is by depth: a point at z 5 has w 5.
  m[0] = 1, m[5] = 1, m[10] = 1, m[11] = 1;
  return m;
}

// The default time of 20 s is past the help line's limit, which keeps that line out of tests that
// do not ask for it.
RecordingCanvas draw(const OverlayHudData& d, double time = 20, std::optional<OverlayHudFrame> frame = std::nullopt,
                     bool hold_back = false) {
  RecordingCanvas canvas(kScreen);
  draw_hint_overlay(d, canvas, time, frame, hold_back);
  return canvas;
}

bool has_help(const RecordingCanvas& c) {
  // Only the opening words are compared, so the rest of the help text can change without breaking
  // these tests.
  for (const auto& t : c.texts())
    if (t.starts_with(kHelpStart)) return true;
  return false;
}

TEST(HintOverlay, FlashAndFadeLayers) {
  struct Case {
    float flash, fade;
    bool mission, hold_back;
    std::vector<std::pair<std::string, Rgba>> want;
  };
  // A flash of 1.5 is limited to 1. At 0.5 the colour is scaled along with the alpha: 255, 248,
  // 220 become 128, 124, 110. The fade needs the mission HUD, as the last row shows with a full
  // fade and no layer, and holding back drops the fade but not the flash.
  const Case cases[] = {
      {1.5f, 0, false, false, {{"flash", {255, 248, 220, 255}}}},
      {0, 0.5f, true, false, {{"fade", {0, 0, 0, 128}}}},
      {0.5f, 0.5f, true, true, {{"flash", {128, 124, 110, 128}}}},
      {0, 1, false, false, {}},
  };
  for (const Case& c : cases) {
    OverlayHudData d;
    d.flash = c.flash, d.fade = c.fade, d.mission_hud = c.mission;
    std::vector<std::pair<std::string, Rgba>> got;
    for (const auto& l : draw(d, 20, std::nullopt, c.hold_back).of_kind("layer")) got.emplace_back(l.text, l.rgba);
    EXPECT_EQ(got, c.want) << c.flash << " " << c.fade;
  }
}

TEST(HintOverlay, HelpLineOnlyEarlyAndWithoutAHudFrame) {
  OverlayHudData d;
  EXPECT_TRUE(has_help(draw(d, 11.9)));
  EXPECT_FALSE(has_help(draw(d, 12.5)));
  // The time is early enough here, so it is the HUD frame that removes the line.
  EXPECT_FALSE(has_help(draw(d, 1, OverlayHudFrame{})));
  d.playing = false;
  const RecordingCanvas c = draw(d, 1);
  EXPECT_FALSE(has_help(c));
  EXPECT_TRUE(c.find_text("Free camera (V to play)"));
}

TEST(HintOverlay, TopMessageHeldBack) {
  OverlayHudData d;
  d.top_message = "Reach the boat";
  EXPECT_TRUE(draw(d).find_text("Reach the boat"));
  EXPECT_FALSE(draw(d, 20, std::nullopt, true).find_text("Reach the boat"));
}

TEST(HintOverlay, RingsWithAPointBehindTheCameraAreLeftOut) {
  OverlayHudData d;
  d.mission_hud = true;
  d.camera_valid = true;
  d.view_projection = depth_projection();
  // The second ring's centre is in front of the camera, but its radius of 1 around z 0.5 reaches
  // back to z -0.5. One such point drops the whole ring, since it could not be projected sensibly.
  d.rings = {{{0, 0, 5}, 1, {10, 20, 30}}, {{0, 0, 0.5f}, 1, {1, 2, 3}}, {{0, 0, 500}, 1, {4, 5, 6}}};
  d.player_position = std::array<float, 3>{0, 0, 0};  // the third ring lies beyond 150 m
  const auto shapes = draw(d, 20, OverlayHudFrame{}).of_kind("shape");
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].points.size(), 48u);
  EXPECT_EQ(shapes[0].rgba, (Rgba{10, 20, 30, 50}));
}

TEST(HintOverlay, MarkersByDistanceAndTheirEdgeLabels) {
  OverlayHudData d;
  d.mission_hud = true;
  d.camera_valid = true;
  d.view_projection = depth_projection();
  d.player_position = std::array<float, 3>{0, 0, 0};
  // Both markers are in front of the camera. The first is 10 m away with a limit of 100 and is
  // drawn; the second is 50 m away with a limit of 20 and is not.
  d.markers = {{"HUD_objective_Find_the_pilot", {0, 0, 10}, {255, 0, 0, 255}, 0, 100, 32},
               {"blip", {0, 0, 50}, {0, 255, 0, 255}, 0, 20, 32}};
  const auto pictures = draw(d, 20, OverlayHudFrame{}).of_kind("picture");
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].text, "HUD_objective_Find_the_pilot");
  // Marker sizes are given for a screen 480 high, so 32 becomes 60 at a height of 900.
  EXPECT_FLOAT_EQ(pictures[0].rect.width(), 32 * 900 / 480.0f);
  EXPECT_FLOAT_EQ((pictures[0].rect.x0 + pictures[0].rect.x1) / 2, 800);

  const RecordingCanvas edge = draw(d);  // without a frame: labels at the screen edge
  EXPECT_TRUE(edge.find_text("Find the pilot"));
  EXPECT_EQ(edge.of_kind("circle").size(), 2u);
}

TEST(HintOverlay, MarkerLabels) {
  // The label is what follows HUD_objective_, wherever that stands in the name, with underscores
  // turned into blanks. A name without it, or with nothing after it, gives an empty label.
  for (const auto& [name, want] : {std::pair{"HUD_objective_Find_the_pilot", "Find the pilot"},
                                   {"blip_HUD_objective_a_b", "a b"}, {"blip", ""}, {"HUD_objective_", ""}}) {
    EXPECT_EQ(marker_label(name), want) << name;
  }
}

TEST(HintOverlay, HealthBarWidthAndColour) {
  // The full bar is 220 wide for a health of 100, so 25 gives 55. Health beyond either end is
  // limited, so 150 cannot overrun the bar and -5 cannot give a negative width.
  for (const auto& [health, width, rgba] : {std::tuple{25.0f, 55.0f, Rgba{220, 50, 40, 255}},
                                            {150.0f, 220.0f, Rgba{90, 200, 90, 255}},
                                            {-5.0f, 0.0f, Rgba{220, 50, 40, 255}}}) {
    OverlayHudData d;
    d.health = health;
    const auto rects = draw(d).of_kind("rect");
    ASSERT_GE(rects.size(), 2u);
    // The first rectangle is not the filled part; the second one carries the width and colour that
    // follow health.
    EXPECT_FLOAT_EQ(rects[1].rect.width(), width) << health;
    EXPECT_EQ(rects[1].rgba, rgba) << health;
  }
}

TEST(HintOverlay, StatusLines) {
  // The speed is in metres per second and its sign is dropped, so reversing at -10 reads 36 km/h.
  EXPECT_EQ(vehicle_line("global_veh_jeep", -10, false), "jeep  36 km/h");
  EXPECT_EQ(vehicle_line("global_veh_jeep", 0, true), "jeep: wrecked (E to get out)");
  // Without the global_veh_ prefix no name is shown, which leaves the two separating blanks in
  // front; 3.6 km/h rounds to 4.
  EXPECT_EQ(vehicle_line("jeep", 1, false), "  4 km/h");
  // Seconds are rounded up, so 4.2 shows as 5 while an exact 3 stays 3.
  EXPECT_EQ(bomb_line(4.2f), "Bomb inbound: 5 s");
  EXPECT_EQ(bomb_line(3.0f), "Bomb inbound: 3 s");

  struct Case {
    std::uint8_t launcher, second;
    std::string launcher_name;
    bool counts;
    std::optional<std::string> held;
    std::string want;
  };
  const std::string dot = "   \u00b7   ";
  // The first two numbers are the kind in hand and the kind carried second. With 0 in hand the
  // line starts with the weapon's name and offers the second under key 2, unless that is 255; with
  // a launcher in hand it offers the rifle under key 1. A held item takes the place of the weapon
  // and offers to be put away. The counts appear only when asked for.
  const Case cases[] = {
      {0, 1, "", false, {}, "Carbine" + dot + "2 RPG" + dot + "G grenade (3)"},
      {0, 255, "", true, {}, "Carbine 30 | 90" + dot + "G grenade (3)"},
      {0, 2, "Launcher", false, {}, "Carbine" + dot + "2 Launcher" + dot + "G grenade (3)"},
      {2, 2, "", true, {}, "Grenade launcher 30 | 90" + dot + "1 rifle" + dot + "G grenade (3)"},
      {1, 1, "", false, {}, "RPG" + dot + "1 rifle" + dot + "G grenade (3)"},
      {0, 1, "", false, "Case", "Case" + dot + "1/2 put it away" + dot + "G grenade (3)"},
  };
  for (const Case& c : cases) {
    OverlayHudData d;
    d.weapon_name = "Carbine";
    d.loaded = 30, d.reserve = 90;
    d.grenade_count = 3;
    d.launcher_kind = c.launcher, d.second_kind = c.second, d.launcher_name = c.launcher_name;
    d.show_counts = c.counts, d.held_item = c.held;
    EXPECT_EQ(weapon_line(d), c.want);
  }
}

TEST(HintOverlay, InAVehicleTheVehicleLineAndNoCrosshairWithoutAnAimPoint) {
  OverlayHudData d;
  d.vehicle_name = "global_veh_jeep";
  d.vehicle_speed = -10;
  d.nearby_vehicle = "global_veh_truck";
  const RecordingCanvas c = draw(d);
  EXPECT_TRUE(c.find_text("jeep  36 km/h"));
  EXPECT_TRUE(c.of_kind("line").empty());
  EXPECT_TRUE(c.of_kind("hint").empty());  // no get-in line from a seat
  // Only the seat changes between the two drawings: the nearby truck was there all along, so its
  // hint must come from being on foot.
  d.vehicle_name.reset();
  const RecordingCanvas foot = draw(d);
  EXPECT_EQ(foot.of_kind("line").size(), 4u);  // the crosshair at the centre
  ASSERT_EQ(foot.of_kind("hint").size(), 1u);
  EXPECT_EQ(foot.of_kind("hint")[0].text, "get in the truck");
}

TEST(HintOverlay, PdaOpenWithAHudFrameShowsOnlyTheFrame) {
  OverlayHudData d;
  d.pda_open = true;
  d.flash = 1;
  d.top_message = "Top";
  d.mission_hud = true;
  d.objectives = {"Find the pilot"};
  const RecordingCanvas c = draw(d, 1, OverlayHudFrame{});
  std::vector<std::string> kinds;
  for (const auto& x : c.drawn) kinds.push_back(x.kind);
  // The flash layer comes first, then one text with its shadow, and the frame last. The early time
  // would allow the help line and an objective is set, yet neither adds an entry.
  EXPECT_EQ(kinds, (std::vector<std::string>{"layer", "text", "text", "frame"}));

  // The same data without a frame falls back to the drawn PDA, which does list the objective.
  const RecordingCanvas own = draw(d, 1);  // the built-in PDA without a frame
  EXPECT_TRUE(own.find_text("PDA"));
  EXPECT_TRUE(own.find_text("Nothing to call in"));
  EXPECT_TRUE(own.find_text("\u2022  Find the pilot"));
}

TEST(HintOverlay, SupportLineAndBombCountdown) {
  OverlayHudData d;
  d.support = OverlaySupport{"Artillery", 2, true, "ready"};
  d.bomb_countdown = 4.2f;
  const RecordingCanvas c = draw(d);
  EXPECT_TRUE(c.find_text("Artillery"));
  EXPECT_TRUE(c.find_text("2 FREE   \u00b7   ready"));
  EXPECT_TRUE(c.find_text("T: support menu   \u00b7   P: PDA"));
  EXPECT_TRUE(c.find_text("Bomb inbound: 5 s"));
  // Every text is drawn twice: its shadow first, 1.5 px right and down.
  const auto texts = c.of_kind("text");
  // The checks below read the first two entries as one pair, so both must exist before they are
  // indexed.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0].rgba, kShadow);
  EXPECT_FLOAT_EQ(texts[0].points[0].x, texts[1].points[0].x + 1.5f);
}

TEST(HintOverlay, PaintTestSquaresOverAHudFrame) {
  ::setenv("KQ_PAINT_TEST", "1", 1);
  OverlayHudData d;
  // The variable has to be set while this draws. It is removed before the first assertion, because
  // a failing ASSERT leaves the test at once and would otherwise leave it set for later tests.
  const RecordingCanvas c = draw(d, 20, OverlayHudFrame{});
  ::unsetenv("KQ_PAINT_TEST");
  const auto rects = c.of_kind("rect");
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[3].rect, (GuiRect{380, 120, 480, 220}));
  EXPECT_EQ(rects[0].rgba, (Rgba{255, 0, 255, 255}));
}

}  // namespace
}  // namespace kq::alpha::pause
