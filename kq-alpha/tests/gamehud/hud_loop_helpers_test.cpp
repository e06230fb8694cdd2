/*
 * Feeds hand-built widgets, quads and layer tables to the HUD loop's helpers and compares the
 * exact results. The two quad helpers work on the same idea, a flat fill large against the given
 * screen size: one reports the colours of such fills, the other returns the list without them.
 * Each test builds its own data, so the tests share no state.
 */
#include "kq-alpha/gamehud/hud_loop_helpers.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace kq::alpha::gamehud {
namespace {

TEST(HudLoopHelpers, DescribeWidget) {
  game::gui::GuiRuntime rt;
  const auto id = game::gui::create_widget(rt, game::gui::WidgetKind::Image, "icon");
  game::gui::find_widget(rt, id)->sleeping = true;
  EXPECT_EQ(describe_widget(rt, true, id), kq::format("{} visible true asleep true inactive false", id));
  // No text comes back for two separate reasons: the flag passed in is false, or, below, the id
  // belongs to no widget in the runtime.
  EXPECT_EQ(describe_widget(rt, false, id), std::nullopt);
  EXPECT_EQ(describe_widget(rt, true, id + 1), std::nullopt);
}

TEST(HudLoopHelpers, LargeFlatQuadColours) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    HudQuad quad;
    bool listed;
  };
  // Half the screen is not enough: 800 x 900 = 720,000 of 1,440,000 stays unlisted. A picture is
  // left out at full size, while a fill with a NaN corner is still reported.
  const Case cases[] = {
      {"full screen", solid_quad(rect_corners({0, 0, 1600, 900}, 0), {0, 0, 0, 1}), true},
      {"exactly half", solid_quad(rect_corners({0, 0, 800, 900}, 0), {0, 0, 0, 1}), false},
      {"a picture", picture_quad(7, rect_corners({0, 0, 1600, 900}, 0), {}, {1, 1, 1, 1}), false},
      {"a NaN corner", solid_quad({Corner{nan, nan}, Corner{1600, 0}, Corner{1600, 900}, Corner{0, 900}}, {0, 0, 0, 1}),
       true},
  };
  for (const auto& c : cases) {
    const std::vector<HudQuad> quads = {c.quad};
    const auto got = large_flat_quad_colours(quads, 1600, 900);
    EXPECT_EQ(got.size(), c.listed ? 1u : 0u) << c.what;
    // Guards the index below, so a wrongly empty result fails the size check instead of reading
    // past the vector.
    if (c.listed && !got.empty()) {
      EXPECT_EQ(got[0], "[0.00, 0.00, 0.00, 1.00]") << c.what;
    }
  }
}

TEST(HudLoopHelpers, WithoutTheCoverTheRestKeepsItsOrder) {
  const HudQuad small = solid_quad(rect_corners({10, 10, 60, 60}, 0), {1, 0, 0, 1});
  const HudQuad cover = solid_quad(rect_corners({0, 0, 1600, 900}, 0), {0, 0, 0, 0.85f});
  const HudQuad picture = picture_quad(7, rect_corners({0, 0, 1600, 900}, 0), {}, {1, 1, 1, 1});
  const HudQuad last = solid_quad(rect_corners({100, 100, 120, 120}, 0), {0, 1, 0, 1});
  // The cover stands in the list twice and both copies must go. The picture has the same
  // full-screen corners but stays, because it is not a flat fill.
  const std::vector<HudQuad> quads = {small, cover, picture, cover, last};
  EXPECT_EQ(without_screen_cover(quads, 1600, 900), (std::vector<HudQuad>{small, picture, last}));
  // On a screen twice as large the same fill no longer covers it.
  EXPECT_EQ(without_screen_cover(quads, 3200, 1800).size(), quads.size());
}

TEST(HudLoopHelpers, LayerStateObjects) {
  const std::vector<std::uint32_t> classes = {kLayerClassHash, 0x12345678};
  const std::vector<std::string> names = {"island_vz_state_2", "vz_hidden", "vz_stat", "roads"};
  const std::vector<LayerObject> objects = {
      {0, 0}, {1, 0},  // the same name, another class
      {0, 1}, {0, 2}, {0, 3},
      {2, 0}, {0, 9},  // indices outside their tables
  };
  // Objects are pairs of class index and name index, and the result holds name indices: {0, 1} is
  // the third object yet yields 1. The name "vz_stat" is too short to match.
  EXPECT_EQ(layer_state_objects(objects, classes, names), (std::vector<std::uint16_t>{0, 1}));
}

}  // namespace
}  // namespace kq::alpha::gamehud
