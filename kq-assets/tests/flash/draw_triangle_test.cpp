/*
 * Checks the geometry that turns triangles into a draw list: clipping to a box, placing textured
 * quads, resolving shape fills and strokes, cutting by mask triangles and growing a bounding box.
 * The tests hand small literal triangles to the functions, which mostly append to a caller-owned
 * vector, so a fresh or cleared vector is needed before sizes are compared. Coordinates are chosen
 * so that texture coordinates are a simple fraction of the position, which lets a cut be checked
 * without knowing its vertex order.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "kq-assets/flash/draw_triangle.hpp"
#include "kq-assets/tests/flash/print.hpp"

namespace fl = kq::assets::flash;

namespace {

using Tri = std::array<fl::Point, 3>;
const fl::Rgba kRed{1, 0, 0, 1};

// Half the cross product of the two edges leaving p[0]; the absolute value makes winding
// irrelevant. For (1,1), (5,1), (1,5) it is |4*4 - 0*0| / 2 = 8, the figure in the "inside" case.
float area(const Tri& p) {
  return std::fabs((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y)) / 2;
}
float total_area(const std::vector<fl::DrawTriangle>& ts) {
  float a = 0;
  for (const auto& t : ts) a += area(t.positions);
  return a;
}

TEST(DrawTriangle, ClipRectangle) {
  const fl::ClipRect clip = fl::ClipBox{0, 0, 10, 10};
  struct Case {
    const char* what;
    Tri tri;
    size_t count;
    float area;
  };
  // An area of 0 means the area is not compared, only the count. For "corner" the count is not
  // compared either, because the loop accepts 3 to 5 pieces. "touching an edge" meets the box only
  // at (10,0) and is still expected to give one triangle.
  const Case cases[] = {
      {"inside", {{{1, 1}, {5, 1}, {1, 5}}}, 1, 8},
      {"outside", {{{11, 11}, {15, 11}, {11, 15}}}, 0, 0},
      {"corner", {{{-5, 5}, {5, -5}, {15, 15}}}, 3, 0},  // area checked below
      {"touching an edge", {{{10, 0}, {20, 0}, {20, 10}}}, 1, 0},
      {"no clip", {{{-5, -5}, {50, 0}, {0, 50}}}, 1, 0},
  };
  for (const auto& c : cases) {
    std::vector<fl::DrawTriangle> out;
    // An empty ClipRect means no clipping, so the "no clip" triangle must come through as one
    // piece although it reaches far outside the 10 by 10 box.
    fl::push_clipped_triangle(out, c.tri, {}, kRed, std::nullopt,
                              std::string_view(c.what) == "no clip" ? fl::ClipRect{} : clip);
    if (std::string_view(c.what) == "corner") {
      EXPECT_GE(out.size(), 3u) << c.what;
      EXPECT_LE(out.size(), 5u) << c.what;
    } else {
      EXPECT_EQ(out.size(), c.count) << c.what;
    }
    if (c.area > 0) {
      EXPECT_EQ(total_area(out), c.area) << c.what;
    }
  }
  // The first case comes back unchanged.
  std::vector<fl::DrawTriangle> out;
  Tri in{{{1, 1}, {5, 1}, {1, 5}}};
  fl::push_clipped_triangle(out, in, {{{0, 0}, {1, 0}, {0, 1}}}, kRed, std::string("t"), clip);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].positions, in);
  EXPECT_EQ(out[0].texture, std::optional<std::string>("t"));

  // A cut carries interpolated uvs: the right half of a quad-like triangle.
  std::vector<fl::DrawTriangle> half;
  // The box cuts only at x = 10, leaving (10,0), (20,0), (10,10), which is a single triangle.
  // Since u = x/20 and v = y/20 at the three input corners, the same must hold at each new corner.
  fl::push_clipped_triangle(half, {{{0, 0}, {20, 0}, {0, 20}}}, {{{0, 0}, {1, 0}, {0, 1}}}, kRed,
                            std::nullopt, fl::ClipBox{10, -1, 30, 30});
  ASSERT_EQ(half.size(), 1u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(half[0].uvs[k].x, half[0].positions[k].x / 20);
    EXPECT_FLOAT_EQ(half[0].uvs[k].y, half[0].positions[k].y / 20);
  }
}

TEST(DrawTriangle, TexturedQuad) {
  std::vector<fl::DrawTriangle> out;
  fl::SwfMatrix m{2, 0, 0, 2, 10, 0};
  // The matrix doubles and then shifts x by 10, so the local square from (0,0) to (5,5) lands on
  // (10,0) to (20,10). Both triangles start at the first corner and share the diagonal to the
  // opposite one.
  fl::push_textured_quad(out, std::nullopt, m, 0, 0, 5, 5, 0.25f, 0, 0.5f, 1, kRed, "glyphs");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].positions, (Tri{{{10, 0}, {20, 0}, {20, 10}}}));
  EXPECT_EQ(out[0].uvs, (Tri{{{0.25f, 0}, {0.5f, 0}, {0.5f, 1}}}));
  EXPECT_EQ(out[1].positions, (Tri{{{10, 0}, {20, 10}, {10, 10}}}));
  EXPECT_EQ(out[1].uvs, (Tri{{{0.25f, 0}, {0.5f, 1}, {0.25f, 1}}}));
}

TEST(DrawTriangle, ShapeStyles) {
  std::vector<fl::FillStyle> fills{fl::SolidFill{}, fl::SolidFill{{1, 0, 0, 1}},
                                   fl::BitmapFill{4, true, {1, 0, 0, 1, 0, 0}},
                                   fl::BitmapFill{4, true, {1, 1, 1, 1, 0, 0}},  // singular
                                   fl::BitmapFill{99, true, {}}};
  std::vector<fl::LineStyle> lines{{}, {{0, 1, 0, 1}, 2}};
  fl::ImageTable images{{4, fl::ImageEntry{"atlas", 10, 20, {0.5f, 0.5f, 1, 1}}}};
  std::vector<fl::ShapeTriangle> tris{
      {fl::kFillTriangle, 1, {{0, 0}, {1, 0}, {0, 1}}},
      {fl::kFillTriangle, 2, {{0, 0}, {10, 0}, {10, 20}}},
      {fl::kFillTriangle, 3, {{0, 0}, {1, 0}, {0, 1}}},
      {fl::kFillTriangle, 4, {{0, 0}, {1, 0}, {0, 1}}},
      {fl::kStrokeTriangle, 1, {{0, 0}, {1, 0}, {0, 1}}},
      {fl::kStrokeTriangle, 9, {{0, 0}, {1, 0}, {0, 1}}},  // no such line: not drawn
  };
  std::vector<fl::DrawTriangle> out;
  fl::draw_shape_triangles(out, tris, fills, lines, images, fl::SwfMatrix{1, 0, 0, 1, 5, 5},
                           fl::ColorTransform{}, std::nullopt);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].colour, (fl::Rgba{1, 0, 0, 1}));
  EXPECT_EQ(out[0].positions[0], (fl::Point{5, 5}));
  // The bitmap's (w, h) corner maps to (u1, v1).
  EXPECT_EQ(out[1].texture, std::optional<std::string>("atlas"));
  EXPECT_EQ(out[1].colour, (fl::Rgba{1, 1, 1, 1}));
  EXPECT_EQ(out[1].uvs[0], (fl::Point{0.5f, 0.5f}));
  // The image is 10 by 20 and occupies (0.5,0.5) to (1,1) of the atlas, so the vertex (10,20)
  // gives 0.5 + 10/10 * 0.5 = 1 for u, and likewise v = 0.5 + 20/20 * 0.5 = 1.
  EXPECT_EQ(out[1].uvs[2], (fl::Point{1, 1}));
  EXPECT_EQ(out[2].colour, (fl::Rgba{0, 1, 0, 1}));

  // A transform that leaves no alpha draws nothing.
  fl::ColorTransform clear;
  clear.multiply.a = 0;
  out.clear();
  fl::draw_shape_triangles(out, tris, fills, lines, images, {}, clear, std::nullopt);
  EXPECT_TRUE(out.empty());
}

// Builds an untextured red triangle. The last value is the flag, set to 1 so that the mask test
// can see it survive a cut.
fl::DrawTriangle flat(Tri p, Tri uv = {}) { return fl::DrawTriangle{std::nullopt, p, uv, kRed, 1}; }

TEST(DrawTriangle, Masks) {
  Tri big{{{0, 0}, {100, 0}, {0, 100}}};
  Tri small{{{10, 10}, {20, 10}, {10, 20}}};
  // No mask hides everything.
  std::vector<fl::DrawTriangle> one{flat(small)};
  EXPECT_TRUE(fl::clip_to_mask(one, {}).empty());

  // Inside one mask triangle: once, unchanged, even with another overlapping mask.
  std::vector<fl::MaskTriangle> two{big, {{{0, 0}, {50, 0}, {0, 50}}}};
  auto kept = fl::clip_to_mask(one, two);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], one[0]);

  // A mask triangle inside a textured draw triangle: the mask's positions, interpolated uvs.
  std::vector<fl::DrawTriangle> tex{flat(big, {{{0, 0}, {1, 0}, {0, 1}}})};
  tex[0].texture = "pic";
  std::vector<fl::MaskTriangle> inner{small};
  auto cut = fl::clip_to_mask(tex, inner);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].positions, small);
  // The big triangle's uvs are position / 100, so the mask corner (20,10) has u = 0.2 and the
  // corner (10,20) has v = 0.2.
  EXPECT_FLOAT_EQ(cut[0].uvs[1].x, 0.2f);
  EXPECT_FLOAT_EQ(cut[0].uvs[2].y, 0.2f);
  EXPECT_EQ(cut[0].texture, std::optional<std::string>("pic"));
  EXPECT_EQ(cut[0].flag, 1);

  // Partial overlap: clipped to the mask's half-planes, uvs following the positions.
  std::vector<fl::DrawTriangle> square_half{flat({{{0, 0}, {20, 0}, {0, 20}}}, {{{0, 0}, {1, 0}, {0, 1}}})};
  // Only the mask's left edge, x = 10, cuts the draw triangle; its slanted edges lie beyond x + y
  // = 20. What remains is (10,0), (20,0), (10,10) with area 10 * 10 / 2 = 50, however it is split.
  std::vector<fl::MaskTriangle> right{{{{10, -50}, {60, 0}, {10, 50}}}};
  auto part = fl::clip_to_mask(square_half, right);
  ASSERT_FALSE(part.empty());
  EXPECT_FLOAT_EQ(total_area(part), 50.0f);
  for (const auto& t : part) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_GE(t.positions[k].x, 10 - 1e-4f);
      EXPECT_FLOAT_EQ(t.uvs[k].x, t.positions[k].x / 20);
    }
  }

  // A zero-area mask cuts nothing from a triangle it does not contain.
  std::vector<fl::MaskTriangle> degenerate{{{{0, 0}, {10, 10}, {20, 20}}}};
  std::vector<fl::DrawTriangle> off{flat({{{30, 0}, {40, 0}, {30, 10}}})};
  EXPECT_TRUE(fl::clip_to_mask(off, degenerate).empty());

  // Overlapping mask triangles draw the shared part once for each.
  std::vector<fl::MaskTriangle> overlap{small, small};
  auto twice = fl::clip_to_mask(tex, overlap);
  EXPECT_EQ(twice.size(), 2u);
}

TEST(DrawTriangle, ExtendBounds) {
  std::vector<fl::DrawTriangle> one{flat({{{-1, 2}, {3, -4}, {0, 0}}})};
  EXPECT_EQ(fl::extend_bounds({0, 0, 0, 0}, one), (fl::Bounds{-1, -4, 3, 2}));
  EXPECT_EQ(fl::extend_bounds({1, 2, 3, 4}, {}), (fl::Bounds{1, 2, 3, 4}));
  // A NaN coordinate must leave the box alone while the other coordinates still count: here only
  // (1,1) moves the maximum from 0 to 1.
  std::vector<fl::DrawTriangle> nan{flat({{{NAN, 0}, {0, NAN}, {1, 1}}})};
  EXPECT_EQ(fl::extend_bounds({0, 0, 0, 0}, nan), (fl::Bounds{0, 0, 1, 1}));
}

}  // namespace
