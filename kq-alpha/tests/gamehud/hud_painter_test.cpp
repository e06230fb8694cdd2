// The item painter: picture names, images with rotation and sweep, text through a tiny font,
// Flash widgets without a movie state.
#include <gtest/gtest.h>

#include "kq-alpha/gamehud/hud_painter.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"

namespace kq::alpha::gamehud {
namespace {

using game::gui::PaintImage;
using game::gui::PaintText;
using game::gui::TextRun;

TEST(HudPainter, PictureNames) {
  struct Case {
    const char* name;
    std::uint32_t expected;
  };
  // A name is read as a number only when '#' is followed by exactly eight characters forming a hex
  // value, with one leading plus allowed: "#00000012" is 0x12 = 18. A bad digit, a ninth digit, an
  // 0x prefix or a second sign makes the whole name, '#' included, go through the ordinary hash.
  const Case cases[] = {
      {"#00000012", 18},
      {"#+0000012", 18},
      {"#DEADbeef", 0xdeadbeef},
      {"#0000001g", assets::hash_name("#0000001g")},
      {"#000000012", assets::hash_name("#000000012")},
      {"#0x123456", assets::hash_name("#0x123456")},
      {"#++123456", assets::hash_name("#++123456")},
      {"weapons_m4", assets::hash_name("weapons_m4")},
  };
  for (const auto& c : cases) EXPECT_EQ(picture_hash(c.name), c.expected) << c.name;
}

struct Painter {
  std::map<std::string, std::shared_ptr<const assets::Font>> fonts;
  FlashMovieMap movies;
  HudDrawList out;
  // The context refers to the maps above instead of holding copies, so a test can add a font or a
  // movie after construction and the next paint sees it. The maps must therefore be declared
  // before it, and a Painter should not be copied.
  HudPaintContext ctx{fonts, movies, {}, {}, {}, nullptr};
  void paint(const game::gui::HudPaintItem& item) { paint_hud_item(item, ctx, out); }
};

// A 100 x 100 image showing the whole picture in white, so its centre is (50, 50) and its picture
// coordinate there is (0.5, 0.5).
PaintImage image(std::string name = "pic") {
  PaintImage i;
  i.uv_rect = {0, 0, 1, 1};
  i.colour = {1, 1, 1, 1};
  i.rect = {0, 0, 100, 100};
  i.picture_name = std::move(name);
  return i;
}

TEST(HudPainter, ImageRotationTurnsAboutTheCentre) {
  Painter p;
  p.paint(image());
  PaintImage turned = image();
  turned.rotation = 90;
  p.paint(turned);
  ASSERT_EQ(p.out.quads.size(), 2u);
  EXPECT_EQ(p.out.quads[0].corners[0], (Corner{0, 0}));
  // A quarter turn clockwise takes the top-left corner to the top-right.
  EXPECT_NEAR(p.out.quads[1].corners[0][0], 100, 1e-4);
  EXPECT_NEAR(p.out.quads[1].corners[0][1], 0, 1e-4);
  // Only the corners turn. Each one keeps its picture coordinate, which is what makes the picture
  // turn along with the quad.
  EXPECT_EQ(p.out.quads[1].uv[0], (Corner{0, 0}));
}

TEST(HudPainter, SweepTriangles) {
  struct Case {
    float s, e;
    std::size_t triangles, empty;
  };
  // Angles are degrees, clockwise from straight up. A full turn gives four times the counts of a
  // quarter, 4 x 7 = 28 triangles with 4 x 1 = 4 empty ones, and a sweep of no width gives no
  // triangles.
  const Case cases[] = {{0, 90, 7, 1}, {0, 360, 28, 4}, {30, 30, 0, 0}, {10, 20, 1, 0}};
  for (const auto& c : cases) {
    Painter p;
    PaintImage i = image();
    i.has_sweep = 1;
    i.sweep = {c.s, c.e};
    p.paint(i);
    EXPECT_EQ(p.out.pictures.size(), 1u);  // named even when nothing is drawn
    EXPECT_EQ(p.out.quads.size(), c.triangles) << c.s << ".." << c.e;
    std::size_t empty = 0;
    for (const auto& q : p.out.quads) {
      // The triangles form a fan: the first corner of each is the image's centre, with the
      // matching centre of the picture.
      EXPECT_EQ(q.corners[0], (Corner{50, 50}));
      EXPECT_EQ(q.uv[0], (Corner{0.5f, 0.5f}));
      // Two equal outer corners make a triangle without area. These are kept in the output, so the
      // expected totals include them.
      if (q.corners[1] == q.corners[2]) ++empty;
    }
    EXPECT_EQ(empty, c.empty);
  }
  // The slice 0..90 ends on the right edge's middle, picture coordinate (1, 0.5).
  Painter p;
  PaintImage i = image();
  i.has_sweep = 1;
  i.sweep = {0, 90};
  p.paint(i);
  // The fan runs in sweep order, so the last triangle's third corner is the end of the slice.
  EXPECT_NEAR(p.out.quads.back().uv[2][0], 1.0f, 1e-5);
  EXPECT_NEAR(p.out.quads.back().uv[2][1], 0.5f, 1e-5);
  EXPECT_NEAR(p.out.quads.front().corners[1][1], 0, 1e-4);  // straight up meets the top edge
}

std::shared_ptr<const assets::Font> tiny_font() {
  auto f = std::make_shared<assets::Font>();
  f->height = 20;
  assets::Glyph a;
  a.code = 'A';
  a.advance = 10;
  a.width = 8;
  a.x_offset = 1;
  a.coords = {0, 0, 0.5f, 0.25f};
  f->glyphs.push_back(a);
  // The index maps a character code to a position in glyphs, so this 0 has to match the place
  // where the glyph was pushed.
  f->glyph_index['A'] = 0;
  assets::FontMaterial page{};
  // The page's picture hash is read from bytes 108 and 109 with the low byte first, so 0xcd, 0xab
  // becomes the 0xabcd that the text test expects.
  page[108] = 0xcd;
  page[109] = 0xab;
  f->materials.push_back(page);
  return f;
}

PaintText text(std::vector<TextRun> runs, std::uint8_t align = 0) {
  PaintText t;
  t.align = align;
  t.rect = {100, 50, 300, 150};
  // Size is a scale on the font's own units: with 2, the glyph advances 20, is 16 wide, and a line
  // is 40 high.
  t.size = 2;
  t.colour = {1, 1, 1, 0.5f};
  // The tests store the font under "tiny", so this capitalised name is found only because the
  // lookup uses lower case.
  t.font_name = "Tiny";
  t.runs = std::move(runs);
  return t;
}

TEST(HudPainter, TextWithoutItsFontDrawsNothing) {
  Painter p;
  p.paint(text({TextRun{std::nullopt, "A", std::nullopt}}));
  EXPECT_TRUE(p.out.quads.empty());
  // Unlike an empty sweep, which still names its picture, text without a font leaves no trace in
  // the picture list either.
  EXPECT_TRUE(p.out.pictures.empty());
}

TEST(HudPainter, TextGlyphsLinesAndAlignment) {
  Painter p;
  p.fonts["tiny"] = tiny_font();
  // "A A": the blank has no glyph and advances a third of the height.
  p.paint(text({TextRun{std::array<float, 3>{1, 0, 0}, "A A\nA", std::nullopt}}, 2));
  ASSERT_EQ(p.out.quads.size(), 3u);
  // The list gets one entry per drawn glyph, repeats included. The blank adds neither a quad nor
  // an entry.
  EXPECT_EQ(p.out.pictures, (std::vector<std::uint32_t>(3, 0xabcd)));
  // Advances 10, 20 / 3 and 10, times the scale 2, give about 53.33, so the first glyph starts at
  // 300 - 53.33 + 2 = 248.67.
  const float line_width = (10 + 20.0f / 3 + 10) * 2;
  const HudQuad& first = p.out.quads[0];
  EXPECT_FLOAT_EQ(first.corners[0][0], 300 - line_width + 2);  // right-aligned, x offset 1 x 2
  EXPECT_NEAR(first.corners[1][0] - first.corners[0][0], 16, 1e-4);
  EXPECT_FLOAT_EQ(first.corners[0][1], 50);
  EXPECT_EQ(first.uv[2], (Corner{0.5f, 0.25f}));
  // A run's colour replaces only red, green and blue; the alpha of 0.5 still comes from the whole
  // text.
  EXPECT_EQ(first.colour, (std::array<float, 4>{1, 0, 0, 0.5f}));
  // The second line is one line height (20 x 2) lower and ends at x1 too.
  const HudQuad& second = p.out.quads[2];
  EXPECT_FLOAT_EQ(second.corners[0][1], 90);
  // Lines are aligned separately: this one is a single advance of 20 wide, so it starts at 300 -
  // 20 + 2 = 282.
  EXPECT_FLOAT_EQ(second.corners[0][0], 300 - 20 + 2);

  Painter centred;
  centred.fonts["tiny"] = tiny_font();
  // The second run has no characters, only an icon, which takes its place in the line and counts
  // towards the width being centred.
  centred.paint(text({TextRun{std::nullopt, "A", std::nullopt}, TextRun{std::nullopt, "", "icon"}}, 1));
  ASSERT_EQ(centred.out.quads.size(), 2u);
  // Width 20 + an icon one line height (40) wide, centred on 200.
  EXPECT_FLOAT_EQ(centred.out.quads[0].corners[0][0], 200 - 30 + 2);
  EXPECT_EQ(centred.out.quads[1].picture, assets::hash_name("icon"));
  EXPECT_FLOAT_EQ(centred.out.quads[1].corners[1][0] - centred.out.quads[1].corners[0][0], 40);
  // A run without its own colour falls back to the text's colour.
  EXPECT_EQ(centred.out.quads[0].colour, (std::array<float, 4>{1, 1, 1, 0.5f}));
}

TEST(HudPainter, FlashWithoutMovieStateKeepsNoLayout) {
  Painter p;
  game::gui::PaintFlash f;
  f.widget = 4;
  f.rect = {0, 0, 100, 100};
  p.paint(f);
  EXPECT_TRUE(p.out.quads.empty());
  // Painting an unknown widget must not insert an entry into the movie map as a side effect of
  // looking it up.
  EXPECT_TRUE(p.movies.empty());
}

TEST(HudPainter, FlashMovieDrawsItsTrianglesIntoTheLayout) {
  namespace kf = assets::testing::flash;
  kf::MovieSpec spec;
  // Movie sizes are in twips, twenty to a pixel, so the 200 x 200 shape below is 10 x 10 pixels.
  spec.width = 12800;  // 640 x 480 pixels
  spec.height = 9600;
  spec.tags = {kf::rect_shape(1, 0, 0, 200, 200, {255, 0, 0, 255}), kf::place_object(1, 1, kf::MatrixSpec{}),
               kf::show_frame()};
  auto file = assets::flash::read_swf_header(kf::build_movie(spec));
  ASSERT_TRUE(file);
  Painter p;
  // The key is the widget id, and it must equal the id in the paint item below for the state to be
  // found.
  p.movies.emplace(4, FlashMovieState{assets::flash::avm1::start_movie_scripts(
                                          assets::flash::new_player(assets::flash::load_movie(std::move(*file)))),
                                      "hud"});
  game::gui::PaintFlash f;
  f.widget = 4;
  f.keep_aspect = 1;
  f.rect = {0, 0, 1280, 480};
  p.paint(f);
  const FlashMovieState& state = p.movies.at(4);
  EXPECT_TRUE(state.has_layout);
  // The movie fits at scale 1, since the height of 480 is the limit, and is centred: (1280 - 640)
  // / 2 = 320 is left free on each side. The painter stores this rectangle in the movie's state.
  EXPECT_EQ(state.layout, (game::gui::Rect{320, 0, 960, 480}));
  ASSERT_FALSE(p.out.quads.empty());
  for (const auto& q : p.out.quads) {
    EXPECT_EQ(q.textured, 0u);
    // Flash triangles travel in the four-corner quad type by repeating the third corner.
    EXPECT_EQ(q.corners[3], q.corners[2]);
    for (const auto& c : q.corners) {
      EXPECT_GE(c[0], 320 - 1e-3);
      // The shape's 10 pixels start at the layout's left edge, so x lies within 320 to 330 and y
      // ends at 10.
      EXPECT_LE(c[0], 330 + 1e-3);
      EXPECT_LE(c[1], 10 + 1e-3);
    }
  }
  EXPECT_TRUE(p.out.pictures.empty());
}

TEST(HudPainter, FlashLayoutKeepsProportionsExceptForThePauseMenu) {
  const game::gui::Rect r = {0, 0, 1280, 480};
  EXPECT_EQ(flash_layout(r, true, "hud", 640, 480), (game::gui::Rect{320, 0, 960, 480}));
  // The pause menu fills the whole rectangle even though keeping the proportions was asked for;
  // the movie's name alone decides this.
  EXPECT_EQ(flash_layout(r, true, "pause_menu", 640, 480), r);
  EXPECT_EQ(flash_layout(r, false, "hud", 640, 480), r);
}

}  // namespace
}  // namespace kq::alpha::gamehud
