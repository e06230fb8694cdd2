#include <cmath>

#include <gtest/gtest.h>

#include "kq-assets/flash/draw_player.hpp"
#include "kq-assets/flash/text_field.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"
#include "kq-assets/tests/flash/print.hpp"

namespace fl = kq::assets::flash;
namespace tw = kq::assets::testing::flash;

namespace {

fl::MovieHandle movie_of(std::vector<std::vector<uint8_t>> tags) {
  tw::MovieSpec spec;
  spec.tags = std::move(tags);
  auto file = fl::read_swf_header(tw::build_movie(spec));
  EXPECT_TRUE(file) << kq::display(file.error());
  return fl::load_movie(std::move(*file));
}

// Shape 1: a 10 × 10 pixel white square at the origin; shape 2: a 100 × 100 red one.
std::vector<std::vector<uint8_t>> squares() {
  return {tw::rect_shape(1, 0, 0, 200, 200, {255, 255, 255, 255}),
          tw::rect_shape(2, 0, 0, 2000, 2000, {255, 0, 0, 255})};
}

float area(const std::vector<fl::DrawTriangle>& ts) {
  float a = 0;
  for (const auto& t : ts) {
    const auto& p = t.positions;
    a += std::fabs((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y)) / 2;
  }
  return a;
}

TEST(DrawPlayer, NestingVisibilityAndColour) {
  auto p = fl::new_player(movie_of(squares()));
  // A chain of empty clips: a shape 64 levels down draws, one 65 levels down does not.
  uint32_t at = p.root;
  std::vector<uint32_t> chain;
  for (int i = 0; i < 65; ++i) {
    at = *fl::attach_child(p, at, 0, "c");
    chain.push_back(at);
  }
  fl::place_object(p, chain[62], 1, 1);  // nesting 64
  fl::place_object(p, chain[63], 1, 1);  // nesting 65
  std::vector<fl::DrawTriangle> out;
  fl::draw_player(p, {}, nullptr, out);
  EXPECT_EQ(out.size(), 2u);

  // An invisible clip hides its visible children.
  p.objects[chain[10]].visible = false;
  out.clear();
  fl::draw_player(p, {}, nullptr, out);
  EXPECT_TRUE(out.empty());

  // draw_display_object uses the ancestors' matrices but not their alpha.
  auto q = fl::new_player(movie_of(squares()));
  auto parent = *fl::attach_child(q, q.root, 0, "parent");
  q.objects[parent].color_transform.multiply.a = 0.5f;
  q.objects[parent].matrix = {1, 0, 0, 1, 100, 0};
  auto shape = *fl::place_object(q, parent, 0, 1);
  out.clear();
  fl::draw_display_object(q, shape, {}, nullptr, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].colour.a, 1.0f);
  EXPECT_GE(out[0].positions[0].x, 100.0f);
  out.clear();
  fl::draw_player(q, fl::SwfMatrix{2, 0, 0, 2, 0, 0}, nullptr, out);
  EXPECT_EQ(out[0].colour.a, 0.5f);
  EXPECT_EQ(area(out), 400.0f);

  // Drawn triangles: transformed and colour-transformed, before the children.
  q.objects[parent].drawn_triangles.push_back(
      fl::DrawTriangle{std::nullopt, {{{0, 0}, {1, 0}, {0, 1}}}, {}, {0, 1, 0, 1}, 0});
  out.clear();
  fl::draw_player(q, {}, nullptr, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].colour, (fl::Rgba{0, 1, 0, 0.5f}));
  EXPECT_EQ(out[0].positions[1], (fl::Point{101, 0}));
}

TEST(DrawPlayer, MasksAndMultiply) {
  auto p = fl::new_player(movie_of(squares()));
  // Depth 5 masks depths 6 to 8 with the 10 × 10 square; depth 9 is unmasked.
  auto mask = *fl::place_object(p, p.root, 5, 1);
  p.objects[mask].clip_depth = 8;
  for (int d : {6, 7, 8, 9}) fl::place_object(p, p.root, d, 2);
  std::vector<fl::DrawTriangle> out;
  fl::draw_player(p, {}, nullptr, out);
  EXPECT_FLOAT_EQ(area(out), 3 * 100.0f + 10000.0f);
  for (const auto& t : out) EXPECT_EQ(t.colour, (fl::Rgba{1, 0, 0, 1}));  // the mask never shows

  // A mask whose drawing is empty hides the siblings it covers.
  p.objects[mask].visible = false;
  out.clear();
  fl::draw_player(p, {}, nullptr, out);
  EXPECT_FLOAT_EQ(area(out), 10000.0f);

  // Nested masks intersect: a clip under the 10 × 10 mask holds its own mask moved by (5, 5).
  auto n = fl::new_player(movie_of(squares()));
  auto outer = *fl::place_object(n, n.root, 1, 1);
  n.objects[outer].clip_depth = 2;
  auto holder = *fl::attach_child(n, n.root, 2, "holder");
  auto inner = *fl::place_object(n, holder, 1, 1);
  n.objects[inner].clip_depth = 2;
  n.objects[inner].matrix = {1, 0, 0, 1, 5, 5};
  fl::place_object(n, holder, 2, 2);
  out.clear();
  fl::draw_player(n, {}, nullptr, out);
  EXPECT_NEAR(area(out), 25.0f, 1e-3f);
  for (const auto& t : out) {
    for (const auto& pt : t.positions) {
      EXPECT_GE(pt.x, 5 - 1e-4f);
      EXPECT_LE(pt.x, 10 + 1e-4f);
      EXPECT_GE(pt.y, 5 - 1e-4f);
      EXPECT_LE(pt.y, 10 + 1e-4f);
    }
  }

  // Multiply on a clip flags its whole subtree; on a child only that child's.
  auto q = fl::new_player(movie_of(squares()));
  auto clip = *fl::attach_child(q, q.root, 0, "m");
  fl::place_object(q, clip, 0, 1);
  auto plain = *fl::attach_child(q, q.root, 1, "n");
  auto mult = *fl::place_object(q, plain, 0, 1);
  fl::place_object(q, plain, 1, 1);
  q.objects[clip].blend_mode = 3;
  q.objects[mult].blend_mode = 3;
  out.clear();
  fl::draw_player(q, {}, nullptr, out);
  ASSERT_EQ(out.size(), 6u);
  std::vector<int> flags;
  for (const auto& t : out) flags.push_back(t.flag);
  EXPECT_EQ(flags, (std::vector<int>{1, 1, 1, 1, 0, 0}));
}

TEST(DrawPlayer, CoverageProbe) {
  auto p = fl::new_player(movie_of(squares()));
  auto clip = *fl::attach_child(p, p.root, 0, "panel");
  auto box = *fl::place_object(p, clip, 0, 1);
  p.objects[box].name = "box";
  auto lines = fl::clip_draw_rects(p, {2, 5}, 4);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("_root #0 frame 1 visible true alpha 1 blend 0 mask None covers with 1 of 2",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[1].rfind("_root.panel #0 frame 1 visible true alpha 1 blend 0 mask None", 0), 0u)
      << lines[1];
  EXPECT_EQ(lines[2],
            "_root.panel.box #1 frame 1 visible true alpha 1 blend 0 mask None covers with 1 of 2, "
            "last Some(Rgba { r: 1.0, g: 1.0, b: 1.0, a: 1.0 }, None)");
  // As a mask the box no longer shows in its parents' drawing.
  p.objects[box].clip_depth = 3;
  lines = fl::clip_draw_rects(p, {2, 5}, 4);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("mask Some(3)"), std::string::npos) << lines[0];
  // Only the root is looked at with a limit of 0.
  EXPECT_TRUE(fl::clip_draw_rects(p, {5, 5}, 0).empty());
  EXPECT_TRUE(fl::clip_draw_rects(p, {50, 50}, 4).empty());
}

fl::FontStore store_with(std::vector<std::string> names) {
  fl::FontStore store;
  for (const auto& n : names) {
    fl::MovieFont f;
    f.name = n;
    f.texture = fl::FontTexture{"tex_" + n, 64, 64, 24, {fl::TextureGlyph{0, 0, 0.5f, 0.5f, 0, 0.4f}}};
    f.code_map['A'] = 0;
    f.advances = {0.5f};
    store[n] = f;
  }
  return store;
}

TEST(TextField, FontResolutionOrder) {
  auto movie = movie_of({
      tw::define_font2({.id = 1, .name = "Movie Font", .bold = true, .codes = {65}}),
      tw::define_font2({.id = 2, .name = "Imported", .codes = {65}}),
      tw::import_assets("fonts.swf", {{2, "libfont"}}),
  });
  auto store = store_with({"libfont", "_bold_font", "movie font", "_normal_font", "imported"});
  EXPECT_EQ(fl::resolve_text_font(*movie, 2, &store)->name, "libfont");
  EXPECT_EQ(fl::resolve_text_font(*movie, 1, &store)->name, "_bold_font");
  store.erase("_bold_font");
  EXPECT_EQ(fl::resolve_text_font(*movie, 1, &store)->name, "movie font");
  store.erase("movie font");
  EXPECT_FALSE(fl::resolve_text_font(*movie, 1, &store));
  EXPECT_EQ(fl::resolve_text_font(*movie, 9, &store)->name, "_normal_font");
  store.erase("libfont");
  EXPECT_EQ(fl::resolve_text_font(*movie, 2, &store)->name, "_normal_font");  // its own style
  EXPECT_FALSE(fl::resolve_text_font(*movie, 9, nullptr));
}

TEST(TextField, HookLayoutAndDrawing) {
  tw::EditTextSpec spec{.id = 3, .xmin = 0, .xmax = 2000, .ymin = 0, .ymax = 400};
  spec.font = 7;
  spec.font_height = 400;  // 20 pixels
  spec.text = "AA";
  auto movie = movie_of({tw::define_edit_text(spec), tw::define_edit_text({.id = 4, .text = "x"})});
  auto p = fl::new_player(movie);
  auto field = *fl::place_object(p, p.root, 0, 3);
  auto bare = *fl::place_object(p, p.root, 1, 4);
  auto clip = *fl::attach_child(p, p.root, 2, "c");

  // The hook sees only texts that hold a '['.
  int calls = 0;
  p.text_hook = [&](std::string_view t) {
    ++calls;
    return std::string(t) + "!";
  };
  EXPECT_EQ(fl::shown_text(p, p.objects[field]), "AA");
  p.objects[field].text = "[k]";
  EXPECT_EQ(fl::shown_text(p, p.objects[field]), "[k]!");
  EXPECT_EQ(p.objects[field].text, "[k]");
  EXPECT_EQ(calls, 1);
  p.objects[field].text = "AA";

  // Without a font store the estimate measures; with one, the font.
  EXPECT_EQ(fl::layout_text_field(p, field), (fl::Point{2 * 20 * 0.55f, 24}));
  EXPECT_FALSE(fl::layout_text_field(p, clip));
  auto no_def = *fl::attach_child(p, p.root, 3, "t");
  p.objects[no_def].kind = fl::DisplayKind::EditText;
  EXPECT_EQ(fl::layout_text_field(p, no_def), (fl::Point{0, 14.4f}));
  auto store = std::make_shared<fl::FontStore>(store_with({"_normal_font"}));
  p.font_library = store;
  EXPECT_EQ(fl::layout_text_field(p, field), (fl::Point{20, 20}));
  EXPECT_EQ(fl::layout_text_field(p, bare)->x, 0.55f * 12);  // no font id: the estimate

  // A script's bounds replace the definition's.
  p.objects[field].bounds_override = std::array<float, 4>{0, 0, 5, 5};
  EXPECT_EQ(fl::text_field_format(p.objects[field])->bounds, (fl::SwfRect{0, 0, 5, 5}));
  p.objects[field].bounds_override.reset();

  std::vector<fl::DrawTriangle> out;
  fl::draw_player(p, {}, store.get(), out);
  ASSERT_EQ(out.size(), 4u);  // two glyph quads; the field without a font draws nothing
  EXPECT_EQ(out[0].texture, std::optional<std::string>("tex__normal_font"));
}

}  // namespace
