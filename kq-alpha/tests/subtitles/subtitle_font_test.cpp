#include "kq-alpha/subtitles/subtitle_font.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/overlay/recording_painter.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/font_builder.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-assets/testing/texture_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::subtitles {
namespace {

namespace at = assets::testing;

const std::uint32_t kPage0 = assets::hash_name("subtitle_page0");
const std::uint32_t kPage1 = assets::hash_name("subtitle_page1");  // no texture in the archive

// Three glyphs at height 24 (A's picture: the page's top half, coordinates left, right, top,
// bottom) (a blank without a glyph advances 8): A 100 wide on the first page, B 42 and C 43 wide on
// the second. Metric bytes: width, height, vertical offset.
std::vector<std::uint8_t> subtitle_wad(bool with_font = true) {
  at::WadBuilder wad;
  if (with_font) {
    wad.add_asset("english_18", "font",
                  at::build_font_with_pages(24,
                                            {{'A', 0, 0xFFFF, 0, 0x8000, 100, 20, 2, 0},
                                             {'B', 0, 0, 0, 0, 42, 20, 0, 1},
                                             {'C', 0, 0, 0, 0, 43, 20, 0, 1}},
                                            {kPage0, kPage1}));
  }
  // 4 x 4: left half opaque white, right half transparent.
  std::vector<std::uint8_t> px;
  for (int i = 0; i < 16; ++i) {
    const bool opaque = i % 4 < 2;
    auto p = at::argb_pixels(1, 255, 255, 255, opaque ? 255 : 0);
    px.insert(px.end(), p.begin(), p.end());
  }
  wad.add_asset("subtitle_page0", "texture", at::build_texture_file({}, px));
  return wad.build();
}

struct Loaded {
  Loaded() {
    at::write_install_archive(dir.path(), subtitle_wad());
    kq::ScopedLogCapture capture;
    auto f = load_subtitle_font(dir / "data", std::make_shared<assets::StringTable>());
    EXPECT_TRUE(f) << f.error();
    font = std::move(*f);
    log = capture.lines();
  }
  alpha::testing::TempDir dir;
  SubtitleFont font;
  std::vector<std::string> log;
};

TEST(SubtitleFontLoad, PagesWithTheirImagesAndAMissingPageLogged) {
  Loaded l;
  ASSERT_EQ(l.font.pages.size(), 2u);
  ASSERT_TRUE(l.font.pages.at(kPage0));
  EXPECT_EQ(l.font.pages.at(kPage0)->width, 4u);
  EXPECT_FALSE(l.font.pages.at(kPage1));
  ASSERT_EQ(l.log.size(), 1u);
  EXPECT_TRUE(l.log[0].starts_with(kq::format("subtitles: font page {:08x}: ", kPage1)))
      << l.log[0];
  EXPECT_TRUE(l.font.textures.empty());
}

TEST(SubtitleFontLoad, Errors) {
  alpha::testing::TempDir none;
  auto missing = load_subtitle_font(none.path(), nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (none / "vz.wad").string() + ": No such file or directory");
  alpha::testing::TempDir empty;
  at::write_install_archive(empty.path(), subtitle_wad(false));
  auto no_font = load_subtitle_font(empty / "data", nullptr);
  ASSERT_FALSE(no_font);
  EXPECT_TRUE(no_font.error().starts_with("font english_18: ")) << no_font.error();
}

struct LineBox {
  float y0;
  std::size_t quads;
};
// The quads grouped by their top edge (each glyph of the fixture starts at the line's top
// plus its own offset, so the groups are the lines).
std::vector<float> quad_tops(const std::vector<SubtitleQuad>& q) {
  std::vector<float> tops;
  for (const auto& x : q) tops.push_back(x.y0);
  return tops;
}

TEST(SubtitleLayout, PlacementOnA1600By900Area) {
  Loaded l;
  std::vector<SubtitleQuad> q;
  // Scale 1.25, unit 1.875, line height 30: the bottom block ends at 800.625.
  layout_subtitle_lines(l.font, "A\nA", 0, kBottomLine, 1600, 900, q);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_FLOAT_EQ(q[1].y0, 800.625f - 30 + 2 * 1.25f);
  EXPECT_FLOAT_EQ(q[0].y0, 800.625f - 60 + 2 * 1.25f);
  EXPECT_FLOAT_EQ(q[0].x0, 800 - 100 * 1.25f * 0.5f);
  EXPECT_FLOAT_EQ(q[0].x1 - q[0].x0, 125);
  EXPECT_FLOAT_EQ(q[0].y1 - q[0].y0, 25);
  EXPECT_EQ(q[0].v1, 0.5f);
  EXPECT_EQ(q[0].page, kPage0);
  q.clear();
  layout_subtitle_lines(l.font, "A\nA", 1, kTopLine, 1600, 900, q);
  EXPECT_FLOAT_EQ(q[0].y0, 90 + 2 * 1.25f);
  EXPECT_FLOAT_EQ(q[1].y0, 120 + 2 * 1.25f);
}

TEST(SubtitleLayout, WrappingTable) {
  Loaded l;
  struct Case {
    const char* text;
    std::vector<float> tops;  // of the quads, top slot at line 0 on 720 high (scale 1, unit 1.5)
  };
  const Case cases[] = {
      {"AAAAAAA B", {0, 0, 0, 0, 0, 0, 0, 0}},     // 750: one line
      {"AAAAAAA C", {0, 0, 0, 0, 0, 0, 0, 24}},    // 751: the last word wraps
      {"AAAAAAAAA", {0, 0, 0, 0, 0, 0, 0, 0, 0}},  // a 900-wide word stands alone
      {"  A   B ", {0, 0}},                        // blanks collapse
      {"A\n\nB", {0, 48}},                         // the empty line still advances
      {"   \nA", {24}},                            // blanks only: one empty line
  };
  for (const auto& c : cases) {
    std::vector<SubtitleQuad> q;
    layout_subtitle_lines(l.font, c.text, 1, 0, 960, 720, q);
    auto tops = quad_tops(q);
    for (std::size_t i = 0; i < tops.size(); ++i) tops[i] -= q[i].page == kPage0 ? 2 : 0;
    EXPECT_EQ(tops, c.tops) << c.text;
  }
  std::vector<SubtitleQuad> wide;
  layout_subtitle_lines(l.font, "AAAAAAAAA", 1, 0, 960, 720, wide);
  // Centred, overhanging both sides alike.
  EXPECT_FLOAT_EQ(wide.front().x0, 480 - 450);
  EXPECT_FLOAT_EQ(wide.back().x1, 480 + 450);
  std::vector<SubtitleQuad> one, two;
  layout_subtitle_lines(l.font, "A B", 0, kBottomLine, 960, 720, one);
  layout_subtitle_lines(l.font, "A  B", 0, kBottomLine, 960, 720, two);
  EXPECT_EQ(one, two);
}

TEST(SubtitlePaint, BlendsOpaqueTexelsAndClipsToThePicture) {
  Loaded l;
  const std::uint32_t w = 1280, h = 720;
  std::vector<std::uint8_t> pic(std::size_t{w} * h * 4, 10);
  paint_subtitles(l.font, pic, w, h, "A", std::nullopt);
  std::vector<SubtitleQuad> q;
  layout_subtitle_lines(l.font, "A", 0, kBottomLine, w, h, q);
  ASSERT_EQ(q.size(), 1u);
  auto at_px = [&](float x, float y) {
    return &pic[(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4];
  };
  // The page's left half is opaque white, its right half transparent.
  const float mx = (q[0].x0 + q[0].x1) / 2, my = (q[0].y0 + q[0].y1) / 2;
  EXPECT_EQ(at_px(mx - 5, my)[0], 255);
  EXPECT_EQ(at_px(mx - 5, my)[3], 10);  // alpha byte kept
  EXPECT_EQ(at_px(mx + 5, my)[0], 10);  // a transparent texel leaves the pixel
  // 21 glyphs, 2100 wide, overhang both edges: the one across x = 0 (from -10) is clipped.
  std::fill(pic.begin(), pic.end(), 10);
  paint_subtitles(l.font, pic, w, h, std::string(21, 'A'), std::nullopt);
  EXPECT_EQ(at_px(0, my)[0], 255);
  EXPECT_EQ(at_px(w - 1, my)[0], 10);
}

TEST(SubtitleDraw, OneMeshPerRunOfAPageAndTexturesMadeOnce) {
  Loaded l;
  GuiContext gui;
  testing::RecordingPainter painter(GuiRect{100, 50, 100 + 960, 50 + 720});
  draw_subtitles(l.font, painter, gui, "AB", "A");
  // B's page has no image: skipped; the two A's share one mesh.
  ASSERT_EQ(painter.shapes.size(), 1u);
  const GuiMesh mesh = std::get<GuiMesh>(painter.shapes[0]);
  ASSERT_EQ(mesh.vertices.size(), 8u);
  EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  std::vector<SubtitleQuad> q;
  layout_subtitle_lines(l.font, "AB", 0, kBottomLine, 960, 720, q);
  EXPECT_FLOAT_EQ(mesh.vertices[0].x, q[0].x0 + 100);
  EXPECT_FLOAT_EQ(mesh.vertices[2].y, q[0].y1 + 50);
  EXPECT_EQ(mesh.vertices[0].rgba, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  ASSERT_EQ(l.font.textures.size(), 1u);
  EXPECT_EQ(gui.texture_name(mesh.texture), kq::format("subtitles {:08x}", kPage0));
  draw_subtitles(l.font, painter, gui, "A", std::nullopt);
  EXPECT_EQ(std::get<GuiMesh>(painter.shapes[1]).texture, mesh.texture);
}

}  // namespace
}  // namespace kq::alpha::subtitles
