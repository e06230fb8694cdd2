/*
 * Exercises the separate steps of a HUD turn: choosing which paint items are left out, loading
 * fonts and pictures, listing what lies under a probe point, and logging fullscreen widgets and
 * radar zones. Each test builds a Tree, sets up its widgets or state, and calls the step directly
 * with hand-made input. Several steps remember between calls what they have logged or tried, so
 * tests call them again on the same Tree to show that nothing is repeated.
 */
#include <gtest/gtest.h>

#include "kq-alpha/gamehud/draw_steps.hpp"
#include "kq-alpha/gamehud/flash_gui.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/texture_builder.hpp"
#include "kq-alpha/tests/gamehud/hud_fixture.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-game/gui/gui_runtime.hpp"

namespace kq::alpha::gamehud::testing {
namespace {

using game::gui::WidgetKind;

struct Tree {
  // f has to be declared before rt: members are initialised in declaration order, and rt is
  // fetched from f's Lua state.
  std::unique_ptr<Fixture> f = make_fixture(0);
  std::shared_ptr<game::gui::GuiRuntime> rt = game::gui::gui_runtime_of(f->L());
  // Creates a plain widget and hangs it under parent when one is given. Paint items and name maps
  // refer to the widget by the returned id.
  std::uint32_t add(std::string name, std::optional<std::uint32_t> parent = std::nullopt) {
    std::uint32_t id = game::gui::create_widget(*rt, WidgetKind::Widget, std::move(name));
    if (parent) game::gui::attach_widget(*rt, *parent, id);
    return id;
  }
};

HudPaintItem solid(std::uint32_t widget) { return game::gui::PaintSolid{.widget = widget, .rect = {0, 0, 10, 10}}; }
HudPaintItem text(std::uint32_t widget, std::string t) {
  return game::gui::PaintText{.widget = widget, .rect = {0, 0, 10, 10}, .font_name = "English_18", .text = std::move(t)};
}

TEST(PaintChoice, WhatEachModePaints) {
  Tree t;
  const auto reticle = t.add("Reticle_Main");
  const auto binoculars = t.add("Binoculars");
  // The inner call makes frame under binoculars first, so lens is a grandchild and belongs to the
  // optics only through its ancestors.
  const auto lens = t.add("lens", t.add("frame", binoculars));
  const auto tutorial = t.add("tutorial");
  const auto other = t.add("health");
  // The results below line up with this list, and true means the item is left out.
  std::vector<HudPaintItem> items = {solid(reticle), solid(lens), text(tutorial, "  "), solid(other)};
  std::vector<std::string> log;
  auto request = plain_request();
  // Normal play: the reticle and a blank tutorial are left out.
  EXPECT_EQ(choose_painted(t.f->state, request, items, {}, false, log), (std::vector<bool>{true, false, true, false}));
  // Nothing follows "named" because the names map passed in is empty.
  EXPECT_EQ(log, (std::vector<std::string>{"reticle hidden: 1 widgets, named "}));
  // A tutorial with a word in it is painted.
  items[2] = text(tutorial, " go ");
  EXPECT_EQ(choose_painted(t.f->state, request, items, {}, false, log), (std::vector<bool>{true, false, false, false}));
  // Binoculars up: only the optics, and the reticle is not left out.
  request.binoculars.state = 0;
  // Only index 1, the lens, is still false; the health item that normal play painted is now left
  // out as well.
  EXPECT_EQ(choose_painted(t.f->state, request, items, {}, false, log), (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(log.size(), 1u);  // the hiding line is written once per thread
}

TEST(PaintChoice, ScriptedPdaKeepsTheTopBarsSubtreeAndFades) {
  Tree t;
  const auto bar = t.add("bar");
  const auto page = t.add("page", bar);
  const auto fade = t.add("FlashFade");
  const auto other = t.add("health");
  // The first item plays topbar, so its widget and the child page are kept, and FlashFade is kept
  // by its name. That gives the three widgets in the log line.
  std::vector<HudPaintItem> items = {game::gui::PaintFlash{.widget = bar, .swf_file = std::string("topbar")}, solid(page),
                                     solid(fade), solid(other)};
  std::vector<std::string> log;
  auto request = plain_request();
  request.pda_wanted = true;
  request.reticle = std::array<float, 2>{0, 0};
  const std::map<std::uint32_t, std::string> names = {{other, "Health Bar"}};
  EXPECT_EQ(choose_painted(t.f->state, request, items, names, false, log), (std::vector<bool>{false, false, false, true}));
  // A second call with the same outcome adds no line. The hidden widget is logged under its mapped
  // name, not its widget name.
  choose_painted(t.f->state, request, items, names, false, log);
  EXPECT_EQ(log, (std::vector<std::string>{"PDA keeps 3 widgets; hides awake Health Bar"}));
}

TEST(PaintChoice, AncestryWalkStopsAfterSixtyFourWidgets) {
  Tree t;
  std::uint32_t id = t.add("FlashFade");
  const std::uint32_t top = id;
  std::vector<std::uint32_t> chain = {id};
  // chain[n] sits n steps below FlashFade. From chain[63] the walk visits 64 widgets, itself
  // included, and the last is FlashFade; from chain[64] FlashFade would be the 65th and is not
  // reached.
  for (int i = 0; i < 69; ++i) chain.push_back(id = t.add("", id));
  auto set = fade_widgets(*t.rt, {});
  EXPECT_TRUE(set.contains(top));
  EXPECT_TRUE(set.contains(chain[63]));
  EXPECT_FALSE(set.contains(chain[64]));
}

TEST(TextFonts, NamesDifferingInCaseAreTriedOnce) {
  Tree t;
  // The archive has no members, so the font cannot be found there and the attempt leaves a log
  // line to count.
  t.f->state.main_store = std::make_unique<engine::AssetStore>(
      *assets::open_wad_archive(assets::memory_wad_file(assets::testing::WadBuilder{}.build())));
  // Both spellings fold to english_18, so two items over two calls make one attempt and one line.
  std::vector<HudPaintItem> items = {text(1, "a"), game::gui::PaintText{.widget = 2, .font_name = "english_18"}};
  std::vector<std::string> log;
  load_text_fonts(t.f->state, items, log);
  load_text_fonts(t.f->state, items, log);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("font english_18: ")) << log[0];
}

// An archive of 4x4 pictures, each one colour (red level) throughout.
std::unique_ptr<engine::AssetStore> picture_store(const std::vector<std::pair<std::string, std::uint8_t>>& pictures) {
  assets::testing::WadBuilder wad;
  for (const auto& [name, red] : pictures) {
    // Sixteen pixels fill the 4x4 picture. Red is the one channel that varies, so its value tells
    // which archive a picture came from.
    wad.add_asset(name, "texture",
                  assets::testing::build_texture_file({}, assets::testing::argb_pixels(16, red, 0, 0, 255)));
  }
  return std::make_unique<engine::AssetStore>(*assets::open_wad_archive(assets::memory_wad_file(wad.build())));
}

TEST(Pictures, FromTheMainArchiveElseEnglishWadAndAMissOnceLogged) {
  Tree t;
  auto& state = t.f->state;
  // hud_shared is in both archives with reds 20 and 40; the 20 expected below shows that the main
  // archive is asked first.
  state.main_store = picture_store({{"hud_health", 10}, {"hud_shared", 20}});
  state.english_store = picture_store({{"hud_flag", 30}, {"hud_shared", 40}});
  state.services.pictures = flash_hud_services().pictures;
  const std::uint32_t health = assets::hash_name("hud_health"), flag = assets::hash_name("hud_flag"),
                      shared = assets::hash_name("hud_shared"), gone = assets::hash_name("hud_gone");
  HudFrame frame;
  load_new_pictures(state, plain_request(), {health, flag, shared, gone, gone}, frame);
  // Gives the first pixel's red byte, -1 for a miss, or -2 for a picture without bytes. A hit must
  // hold 4 x 4 pixels of 4 bytes, which is 64.
  auto red_of = [&](std::size_t i) -> int {
    const auto& p = frame.pictures[i].second;
    if (!p) return -1;
    EXPECT_EQ(p->width, 4u);
    EXPECT_EQ(p->height, 4u);
    EXPECT_EQ(p->rgba.size(), 64u);
    return p->rgba.empty() ? -2 : p->rgba[0];
  };
  // Five names were asked for but gone came twice, so there are four entries, in the order asked.
  // A miss keeps its entry, with no picture in it.
  ASSERT_EQ(frame.pictures.size(), 4u);
  EXPECT_EQ(frame.pictures[3].first, gone);
  EXPECT_EQ((std::vector<int>{red_of(0), red_of(1), red_of(2), red_of(3)}), (std::vector<int>{10, 30, 20, -1}));
  ASSERT_EQ(frame.log.size(), 1u);
  EXPECT_TRUE(frame.log[0].starts_with(kq::format("texture 0x{:08x}: ", gone))) << frame.log[0];

  // The turn remembers what it tried: the miss is not read again, nor logged.
  HudFrame next;
  load_new_pictures(state, plain_request(), {gone, health}, next);
  EXPECT_TRUE(next.pictures.empty());
  EXPECT_TRUE(next.log.empty());
}

TEST(Pictures, AMissWithoutEnglishWadOrWithoutAnArchive) {
  struct Case {
    bool archive;
    const char* line;
  };
  // With an archive, the reader's error text follows the prefix, and only its presence is checked.
  // Without one, the reason is the fixed "no archive".
  const Case cases[] = {{true, "texture 0x00001234: "}, {false, "texture 0x00001234: no archive"}};
  for (const auto& c : cases) {
    Tree t;
    auto& state = t.f->state;
    if (c.archive) state.main_store = picture_store({});
    state.services.pictures = archive_picture_loader();
    HudFrame frame;
    load_new_pictures(state, plain_request(), {0x1234}, frame);
    ASSERT_EQ(frame.pictures.size(), 1u);
    EXPECT_FALSE(frame.pictures[0].second);
    ASSERT_EQ(frame.log.size(), 1u);
    EXPECT_TRUE(frame.log[0].starts_with(c.line)) << frame.log[0];
    if (c.archive) EXPECT_GT(frame.log[0].size(), std::string_view(c.line).size());
  }
}

TEST(HudProbe, OneListingPerSecondOfTurnTime) {
  Tree t;
  const auto w = t.add("panel");
  // The point 5,5 is inside the first rectangle and outside the second, so only panel is listed.
  std::vector<HudPaintItem> items = {solid(w), game::gui::PaintSolid{.widget = 99, .rect = {50, 50, 60, 60}}};
  std::vector<std::string> log;
  // Seven turns of 0.25 s come to 1.75 s, which completes one second and not a second one.
  for (int i = 0; i < 7; ++i) run_hud_probe(t.f->state, std::array<float, 2>{5, 5}, 0.25, items, {false, false}, {}, log);
  EXPECT_EQ(log, (std::vector<std::string>{"probe 5,5:", "  fill 0.00 0.00 0.00 0.00 at [0.00, 0.00, 10.00, 10.00]: 1 panel"}));
}

TEST(TurnLists, FullscreenWidgetsAreLoggedWhenTheListChanges) {
  Tree t;
  const auto plain = t.add("plain");
  const auto cover = game::gui::create_widget(*t.rt, WidgetKind::Image, "cover");
  std::vector<HudPaintItem> items = {solid(plain), solid(cover)};
  std::vector<std::string> log;
  log_fullscreen_widgets(t.f->state, items, log);
  EXPECT_TRUE(log.empty()) << "nothing fullscreen, as before";
  game::gui::find_widget(*t.rt, cover)->fullscreen = true;
  log_fullscreen_widgets(t.f->state, items, log);
  log_fullscreen_widgets(t.f->state, items, log);
  // cover is the second of two items and places count from 0, hence 1/2. The repeated call saw the
  // same list and added nothing.
  EXPECT_EQ(log, (std::vector<std::string>{kq::format("fullscreen widgets: [{} Image at 1/2 alpha 255]", cover)}));
}

TEST(TurnLists, RadarZonesAreReadAndResolvedByTheRegionReader) {
  Tree t;
  // Only one of the four entries becomes a zone: the second has no shape or placement, the third
  // repeats uGuid 5 without a colour, and the last is a string.
  run_lua(t.f->L(), R"(
ZuvGuiBase = { WidgetIdIndex = { [7] = { CustomData = { tRegions = {
  { uGuid = 5, sColor = "0xff0000", nAlpha = 50 },
  { uGuid = 6, sColor = "0x00ff00", nAlpha = 50 },
  { uGuid = 5, nAlpha = 50 },
  "not a table",
} } } } })");
  t.f->state.region_shapes[5] = {{0, 0}, {10, 0}, {10, 10}};
  t.f->state.region_placements[5] = {100, 200, 0};
  std::vector<std::string> log;
  // Widget 8 has no entry in WidgetIdIndex; it adds no zone and no log line.
  read_radar_zones(t.f->state, {{7, "MinimapFlash"}, {8, "Minimap"}}, log);
  EXPECT_EQ(log, (std::vector<std::string>{"radar zones: 1"}));
  ASSERT_EQ(t.f->state.radar_regions.size(), 1u);
  const auto& r = t.f->state.radar_regions[0];
  EXPECT_EQ(r.points.size(), 3u);
  // The shape's second point has x 10 and the placement adds 100. Likewise nAlpha 50 is a
  // percentage, giving the 0.5 below.
  EXPECT_FLOAT_EQ(r.points[1][0], 110);
  EXPECT_FLOAT_EQ(r.fill[0], 1);
  EXPECT_FLOAT_EQ(r.fill[3], 0.5f);
  read_radar_zones(t.f->state, {{7, "MinimapFlash"}}, log);
  EXPECT_EQ(log.size(), 1u) << "the same count logs nothing";
}

}  // namespace
}  // namespace kq::alpha::gamehud::testing
