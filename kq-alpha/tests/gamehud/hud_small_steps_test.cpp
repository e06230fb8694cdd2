// The turn's small steps: the Flash listing, radar paths from road lines against a small map
// picture, the canvas mapping, flag words, the loading archive and texts, Flash arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq-alpha/gamehud/hud_small_steps.hpp"
#include "kq-assets/archive/hash.hpp"

namespace kq::alpha::gamehud {
namespace {

TEST(HudSmallSteps, FlashWidgetListing) {
  game::gui::GuiRuntime rt;
  // An image widget, there to show that the listing passes over other kinds.
  game::gui::create_widget(rt, game::gui::WidgetKind::Image, "skip");
  const auto flash = game::gui::create_widget(rt, game::gui::WidgetKind::Flash, "f");
  game::gui::find_widget(rt, flash)->swf_file = "hud.swf";
  game::gui::find_widget(rt, flash)->flash_paused = true;
  const auto movie = game::gui::create_widget(rt, game::gui::WidgetKind::Movie, "m");
  game::gui::find_widget(rt, movie)->movie_playing = true;
  // Entries follow in creation order, each ended by "; ". A file that is not set prints as None,
  // and the state word comes last.
  EXPECT_EQ(flash_widget_listing(rt),
            kq::format("{} Some(\"hud.swf\") None paused; {} None None playing; ", flash, movie));
}

// A 4 x 4 map; the pixels of the top row are road grey. Column c covers world x from
// 4000 - 2000 c down, row r world z likewise.
std::vector<std::uint8_t> map_picture() {
  // Four bytes per pixel, all zero at first, so rows 1 to 3 stay black and count as not grey.
  std::vector<std::uint8_t> px(4 * 4 * 4, 0);
  for (int c = 0; c < 4; ++c) {
    px[c * 4] = px[c * 4 + 1] = px[c * 4 + 2] = 80;
    px[c * 4 + 3] = 255;
  }
  return px;
}

// Builds a line with a chosen mix of points. With 2000 units to a cell, x = 3000 gives (4000 -
// 3000) / 2000 = 0.5, column 0; z = -3000 gives 3.5, row 3; x = -4000 gives 4, just past the last
// column.
std::vector<WorldXZ> points(int grey, int other, int outside) {
  std::vector<WorldXZ> out;
  for (int i = 0; i < grey; ++i) out.push_back({3000, 3000});       // row 0
  for (int i = 0; i < other; ++i) out.push_back({3000, -3000});     // row 3
  for (int i = 0; i < outside; ++i) out.push_back({-4000, 3000});   // column 4
  return out;
}

TEST(HudSmallSteps, PavedFractionAgainstTheMapPicture) {
  const auto map = map_picture();
  struct Case {
    const char* name;
    std::vector<WorldXZ> line;
    float fraction;
    bool paved;
  };
  // The fraction counts only points inside the picture: 3 grey and 5 outside is 3 / 3 = 1, not 3 /
  // 8. With nothing inside it is 0 rather than a division by zero. A line at 0.3 is not paved, one
  // at 0.4 is.
  const Case cases[] = {
      {"3 of 10 grey", points(3, 7, 0), 0.3f, false},
      {"4 of 10 grey", points(4, 6, 0), 0.4f, true},
      {"3 grey and 5 outside", points(3, 0, 5), 1.0f, true},
      {"none inside", points(0, 0, 2), 0.0f, false},
      {"a NaN point lies nowhere", {{std::nanf(""), 3000}, {3000, 3000}}, 1.0f, true},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(paved_fraction(c.line, map, 4, 4), c.fraction) << c.name;
    // Built afresh for each case, since the call below empties the vector it is given.
    std::vector<std::vector<WorldXZ>> lines = {c.line};
    auto paths = radar_paths_from_road_lines(lines, map, 4, 4);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].paved, c.paved) << c.name;
    EXPECT_EQ(paths[0].width_kind, 0u);
  }
  // (4000, 4000) is column 0, row 0.
  EXPECT_FLOAT_EQ(paved_fraction(std::vector<WorldXZ>{{4000, 4000}}, map, 4, 4), 1.0f);
}

TEST(HudSmallSteps, PathBoundsAndTheEmptyLine) {
  std::vector<std::vector<WorldXZ>> lines = {{{1, 5}, {std::nanf(""), -2}, {-3, 7}}, {}};
  // An empty picture of size 0 x 0 is allowed: the bounds are still worked out and no line counts
  // as paved.
  auto paths = radar_paths_from_road_lines(lines, {}, 0, 0);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(paths[0].points.size(), 3u);
  EXPECT_EQ(paths[0].min_x, -3);
  EXPECT_EQ(paths[0].max_x, 1);
  // The -2 comes from the point whose x is NaN: each axis is judged by itself, so the bad x is
  // ignored and the z still counts. The point itself stays in the path.
  EXPECT_EQ(paths[0].min_z, -2);
  EXPECT_EQ(paths[0].max_z, 7);
  const float big = std::numeric_limits<float>::max();
  // An empty line keeps the starting bounds, with min above max on both axes. Code that uses the
  // bounds has to expect this reversed box.
  EXPECT_EQ(paths[1].min_x, big);
  EXPECT_EQ(paths[1].min_z, big);
  EXPECT_EQ(paths[1].max_x, -big);
  EXPECT_EQ(paths[1].max_z, -big);
  EXPECT_FALSE(paths[1].paved);
}

TEST(HudSmallSteps, CanvasMapsIntoTheFourByThreeArea) {
  std::vector<CanvasItem> items = {{"label", {0, 0, 640, 480}, {320, 240}, {1.5f}, 3}};
  map_canvas_items(items, 1600, 900, 640, 480);
  // The height sets the scale, 900 / 480 = 1.875, so the width becomes 1200 and (1600 - 1200) / 2
  // = 200 is left free on each side. The point's x is then 200 + 320 x 1.875 = 800.
  EXPECT_EQ(items[0].rect, (game::gui::Rect{200, 0, 1400, 900}));
  EXPECT_EQ(items[0].point, (std::array<float, 2>{800, 450}));
  EXPECT_EQ(items[0].text, "label");
  EXPECT_EQ(items[0].style, std::vector<float>{1.5f});
  EXPECT_EQ(items[0].flag, 3);
  auto kept = items;
  // A canvas without width has no scale, so the items must be left as they are instead of being
  // divided by zero.
  map_canvas_items(items, 1600, 900, 0, 480);
  EXPECT_EQ(items, kept);
}

TEST(HudSmallSteps, FlagWords) {
  // Each word brings its own leading space, so the result can be appended directly to other text
  // and is empty when no flag is set.
  EXPECT_EQ(flag_words(true, true, true), " hidden asleep inactive");
  EXPECT_EQ(flag_words(false, true, false), " asleep");
  EXPECT_EQ(flag_words(false, false, false), "");
}

TEST(HudSmallSteps, LoadingArchiveAndTexts) {
  auto store = open_loading_archive("/nonexistent/Loading.wad");
  // A missing file comes back as an error value, and its text must name the file that could not be
  // opened.
  ASSERT_FALSE(store);
  EXPECT_TRUE(std::holds_alternative<engine::AssetError::Io>(store.error().v));
  EXPECT_TRUE(kq::format("{}", store.error()).find("Loading.wad") != std::string::npos);

  assets::StringTable strings;
  strings.texts[7] = "Loading";
  const std::uint32_t keys[] = {9, 7};
  // The result keeps one entry per key in the order asked. Key 9 has no text and gives an empty
  // string, so later texts do not shift.
  EXPECT_EQ(loading_texts(keys, strings), (std::vector<std::string>{"", "Loading"}));
}

TEST(HudSmallSteps, FlashArgumentsExpandStringReferences) {
  game::gui::GuiRuntime rt;
  auto strings = std::make_shared<assets::StringTable>();
  // Texts are stored by the hash of their name, so the bracketed name in the argument below is
  // hashed to find this entry.
  strings->texts[assets::hash_name("HUD.North")] = "North";
  rt.strings = strings;
  const std::vector<game::gui::FlashArg> args = {game::gui::FlashUndefined{}, true, 2.5, std::string("plain"),
                                                 std::string("Go [HUD.North]")};
  auto v = flash_args_to_values(args, rt);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_TRUE(v[0].is_undefined());
  EXPECT_TRUE(v[1].as_bool());
  EXPECT_EQ(v[2].as_number(), 2.5);
  EXPECT_EQ(v[3].as_string(), "plain");
  // Only the bracketed part is replaced; the text around it stays, and a string without brackets
  // passes through unchanged.
  EXPECT_EQ(v[4].as_string(), "Go North");
}

TEST(HudSmallSteps, UnlistedWidgetNamesAndSummaries) {
  std::vector<game::gui::HudPaintItem> items;
  for (std::uint32_t id : {1u, 2u, 3u, 4u}) {
    game::gui::PaintSolid s;
    s.widget = id;
    items.push_back(s);
  }
  // Widget 2 has no name and widget 4 is already listed, so for different reasons neither is
  // reported.
  const WidgetNames names = {{1, "one"}, {3, "three"}, {4, "four"}};
  // The position is kept by the caller and moved on by each call, so the loop resumes where it
  // stopped and ends when no item is left.
  std::size_t next = 0;
  std::vector<std::string> got;
  while (auto n = next_unlisted_widget_name(items, next, {4}, names)) got.push_back(*n);
  EXPECT_EQ(got, (std::vector<std::string>{"one", "three"}));

  std::vector<std::string> log;
  // The four values are the use count, one uv figure, and the lowest and highest colour, printed
  // with two decimals.
  bitmap_use_lines({{"font", {3, 0.5f, 0.25f, 1}}}, log);
  EXPECT_EQ(log, std::vector<std::string>{"font x3 uv 0.50 colour 0.25..1.00"});
  // Only the first of each pair is put in lower case; the value keeps its spelling.
  EXPECT_EQ(lower_case_keys({{"AbC", "XyZ"}}), (std::vector<std::pair<std::string, std::string>>{{"abc", "XyZ"}}));
}

}  // namespace
}  // namespace kq::alpha::gamehud
