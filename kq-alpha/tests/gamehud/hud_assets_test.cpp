// The HUD's asset services over a counting fake store: the movie cache, the texture fallback,
// the file-stem rule, the Flash widget walk and the mouse bridge.
#include <gtest/gtest.h>

#include "kq-alpha/gamehud/hud_assets.hpp"
#include "kq-alpha/tests/gamehud/fake_asset_source.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"

namespace kq::alpha::gamehud {
namespace {

namespace kf = assets::testing::flash;

std::vector<std::uint8_t> movie_member() { return kf::wrap_movie(kf::build_movie({})); }

TEST(HudAssets, MovieFileStem) {
  struct Case {
    const char* path;
    const char* stem;
  };
  // The stem starts after the last slash of either kind, ends at the first dot after it and is put
  // in lower case. minimap.gfx.old therefore gives minimap, and a name that starts with a dot
  // gives an empty stem.
  const Case cases[] = {{"ui\\Flash\\Minimap.swf", "minimap"}, {"minimap.gfx.old", "minimap"},
                        {"a/b\\HUD", "hud"},                   {"Plain", "plain"},
                        {"dir/.hidden", ""}};
  for (const auto& c : cases) EXPECT_EQ(movie_file_stem(c.path), c.stem) << c.path;
}

TEST(HudAssets, MovieCacheReadsEachNameOnce) {
  testing::FakeAssetSource source;
  source.members[{kMovieAssetType, assets::hash_name("hud")}] = movie_member();
  // This member can be read but not parsed. The failure is remembered just like a missing member.
  source.members[{kMovieAssetType, assets::hash_name("broken")}] = {1, 2, 3};
  HudMovieCache cache;
  EXPECT_FALSE(load_hud_movie("missing", cache, source));
  EXPECT_FALSE(load_hud_movie("missing", cache, source));
  EXPECT_EQ(source.member_reads, 1);
  EXPECT_FALSE(load_hud_movie("broken", cache, source));
  EXPECT_FALSE(load_hud_movie("broken", cache, source));
  auto a = load_hud_movie("hud", cache, source);
  auto b = load_hud_movie("hud", cache, source);
  ASSERT_TRUE(a && *a);
  EXPECT_EQ(a->get(), b->get());
  EXPECT_EQ((*a)->frame_size.x, 550);
  // One read each for missing, broken and hud, although each was asked for twice.
  EXPECT_EQ(source.member_reads, 3);
}

TEST(HudAssets, TextureFromTheSecondStoreWithoutALogLine) {
  testing::FakeAssetSource primary, second;
  engine::TextureImage t;
  // The first mip is 2 x 2 pixels of 4 bytes, the second a single pixel. Only the first ends up in
  // the HudImage.
  t.mips = {std::vector<std::uint8_t>(16, 7), std::vector<std::uint8_t>(4, 1)};
  t.width = 2;
  t.height = 2;
  second.textures[0xabcd] = t;
  std::vector<std::string> log;
  auto got = load_hud_texture(0xabcd, primary, &second, log);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (HudImage{std::vector<std::uint8_t>(16, 7), 2, 2}));
  EXPECT_TRUE(log.empty());

  EXPECT_FALSE(load_hud_texture(0x1234, primary, &second, log));
  EXPECT_FALSE(load_hud_texture(0x1234, primary, nullptr, log));
  // A find in the second store logs nothing, but a miss adds a line on each call; this function
  // does not remember earlier misses.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].starts_with("texture 0x00001234: ")) << log[0];
  EXPECT_EQ(log[0], log[1]);
}

TEST(HudAssets, NextFlashWidgetThatIsNotTheRadar) {
  game::gui::GuiRuntime rt;
  auto flash = [&](const char* swf) {
    const auto id = game::gui::create_widget(rt, game::gui::WidgetKind::Flash, "f");
    if (swf) game::gui::find_widget(rt, id)->swf_file = swf;
    return id;
  };
  flash("ui\\Minimap.swf");
  const auto hud = flash("ui\\HUD.swf");
  flash(nullptr);
  game::gui::create_widget(rt, game::gui::WidgetKind::Image, "i");
  const auto pause = flash("pause_menu.gfx");
  game::gui::find_widget(rt, pause)->flash_paused = true;
  game::gui::find_widget(rt, pause)->swf_load_count = 2;
  // The walk keeps its place between calls and visits widgets in the order they were made. It
  // passes over the minimap, the Flash widget without a file and the image, then returns nothing
  // at the end.
  WidgetWalk walk{rt, std::nullopt};
  EXPECT_EQ(next_widget_not_minimap(walk), (FlashWidgetEntry{hud, "hud", 0, false}));
  EXPECT_EQ(next_widget_not_minimap(walk), (FlashWidgetEntry{pause, "pause_menu", 2, true}));
  EXPECT_FALSE(next_widget_not_minimap(walk));
}

// Builds a map with one player named "shell" under widget 5, with the painted rectangle chosen by
// the test.
FlashMovieMap one_movie(game::gui::Rect layout, bool has_layout) {
  auto file = assets::flash::read_movie_file(movie_member());
  EXPECT_TRUE(file);
  FlashMovieMap movies;
  FlashMovieState s{assets::flash::avm1::start_movie_scripts(assets::flash::new_player(assets::flash::load_movie(*file))),
                    "shell", has_layout, layout};
  movies.emplace(5, std::move(s));
  return movies;
}

TEST(HudAssets, MouseToTheNamedMovie) {
  FlashMovieMap movies = one_movie({100, 0, 300, 100}, true);
  std::vector<std::string> log;
  // The rectangle spans x 100 to 300 and y 0 to 100. The point 200,50 is halfway both ways, so on
  // the 550 x 400 stage it becomes 275,200. The events 1 and 0 are a press and a release.
  mouse_to_movie("shell", movies, FrameMouse{std::array<float, 2>{200, 50}, {1, 0}}, false, log);
  EXPECT_EQ(log, (std::vector<std::string>{"shell: mouse down at [275.0, 200.0], over none",
                                           "shell: mouse up at [275.0, 200.0], over none"}));
  log.clear();
  mouse_to_movie("other", movies, FrameMouse{std::array<float, 2>{200, 50}, {1}}, false, log);
  EXPECT_TRUE(log.empty());

  // A rectangle without width would mean dividing by zero, and a movie that was never painted has
  // no rectangle to map through. Both are passed over without a line.
  for (auto [rect, has] : {std::pair{game::gui::Rect{100, 0, 100, 100}, true}, std::pair{game::gui::Rect{}, false}}) {
    FlashMovieMap flat = one_movie(rect, has);
    mouse_to_movie("shell", flat, FrameMouse{std::array<float, 2>{200, 50}, {1}}, true, log);
    EXPECT_TRUE(log.empty());
  }
}

}  // namespace
}  // namespace kq::alpha::gamehud
