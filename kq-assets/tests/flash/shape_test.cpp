#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "kq-assets/flash/shape.hpp"
#include "kq-core/numeric.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"
#include "kq-assets/tests/flash/print.hpp"

namespace fl = kq::assets::flash;
namespace tw = kq::assets::testing::flash;

namespace {

// Twice the summed area of the triangles (all fills are drawn as plain area).
float area(const std::vector<fl::ShapeTriangle>& ts, uint32_t kind = fl::kFillTriangle) {
  float a = 0;
  for (const auto& t : ts) {
    if (t.kind != kind) continue;
    const auto& p = t.points;
    a += std::fabs((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y));
  }
  return a / 2;
}

fl::ShapeDefinition read(tw::ShapeWriter& w, int version = 3) {
  return fl::read_shape(w.body(1), version);
}

TEST(Shape, EmptyBodies) {
  auto empty = fl::read_shape({}, 3);
  EXPECT_TRUE(empty.edges.empty());
  EXPECT_TRUE(fl::tessellate_shape(empty).empty());
  EXPECT_EQ(empty.fills.size(), 1u);  // the placeholder only
  EXPECT_EQ(empty.lines.size(), 1u);
}

TEST(Shape, SquareFromEitherSide) {
  for (bool left : {false, true}) {
    tw::ShapeWriter w;
    w.solid(255, 0, 0).move_to(0, 0);
    if (left) w.styles(1, std::nullopt, std::nullopt);
    else w.styles(std::nullopt, 1, std::nullopt);
    w.line_to(200, 0).line_to(200, 200).line_to(0, 200).line_to(0, 0);
    auto shape = read(w);
    ASSERT_EQ(shape.edges.size(), 4u);
    EXPECT_EQ(shape.edges[0].start, (fl::Point{0, 0}));
    EXPECT_EQ(shape.edges[0].end, (fl::Point{10, 0}));
    auto tris = fl::tessellate_shape(shape);
    ASSERT_EQ(tris.size(), 2u) << left;
    EXPECT_EQ(tris[0].style, 1u);
    EXPECT_EQ(area(tris), 100.0f);
  }
}

TEST(Shape, UnionAndHole) {
  // Two overlapping squares drawn the same way: the union.
  tw::ShapeWriter u;
  u.solid(1, 2, 3).move_to(0, 0).styles(std::nullopt, 1, std::nullopt);
  u.line_to(200, 0).line_to(200, 200).line_to(0, 200).line_to(0, 0);
  u.move_to(100, 100).line_to(300, 100).line_to(300, 300).line_to(100, 300).line_to(100, 100);
  EXPECT_EQ(area(fl::tessellate_shape(read(u))), 175.0f);

  // A square inside a square, drawn the other way round: a hole.
  tw::ShapeWriter h;
  h.solid(1, 2, 3).move_to(0, 0).styles(std::nullopt, 1, std::nullopt);
  h.line_to(400, 0).line_to(400, 400).line_to(0, 400).line_to(0, 0);
  h.move_to(100, 100).line_to(100, 300).line_to(300, 300).line_to(300, 100).line_to(100, 100);
  EXPECT_EQ(area(fl::tessellate_shape(read(h))), 300.0f);
}

TEST(Shape, CurvesFlatten) {
  fl::ShapeEdge short_curve{true, {2, 0}, {0, 0}, {2, 2}};
  EXPECT_EQ(fl::flatten_edge(short_curve).size(), 3u);  // length 4: 2 segments
  fl::ShapeEdge long_curve{true, {50, 0}, {0, 0}, {50, 50}};
  auto pts = fl::flatten_edge(long_curve);
  ASSERT_EQ(pts.size(), 9u);  // 100 pixels: 8 segments
  EXPECT_EQ(pts.front(), (fl::Point{0, 0}));
  EXPECT_EQ(pts.back(), (fl::Point{50, 50}));
  EXPECT_EQ(fl::flatten_edge(fl::ShapeEdge{false, {}, {1, 1}, {3, 4}}).size(), 2u);

  tw::ShapeWriter w;
  w.solid(1, 1, 1).move_to(0, 0).styles(std::nullopt, 1, std::nullopt);
  w.curve_to(1000, 0, 1000, 1000).line_to(0, 0);
  auto shape = read(w);
  ASSERT_EQ(shape.edges.size(), 2u);
  EXPECT_TRUE(shape.edges[0].curve);
  EXPECT_EQ(shape.edges[0].control, (fl::Point{50, 0}));
  EXPECT_EQ(shape.edges[0].end, (fl::Point{50, 50}));
}

TEST(Shape, StyleRecords) {
  // New styles clear fill0 even when the same record sets it; indices then point past the
  // first array.
  tw::ShapeWriter w;
  w.solid(1, 0, 0).line(40, 0, 0, 0);
  w.move_to(0, 0).styles(std::nullopt, 1, 1).line_to(20, 0);
  w.solid(0, 1, 0).solid(0, 0, 1);
  w.new_styles(2);
  w.styles(std::nullopt, 2, std::nullopt).line_to(20, 20);
  // MoveTo with zero bits goes to the origin.
  w.move_to(0, 0).line_to(0, 20);
  auto shape = read(w);
  ASSERT_EQ(shape.fills.size(), 4u);
  ASSERT_EQ(shape.edges.size(), 3u);
  EXPECT_EQ(shape.edges[0].fill1, 1u);
  EXPECT_EQ(shape.edges[0].line, 1u);
  EXPECT_EQ(shape.edges[1].fill0, 0u);
  EXPECT_EQ(shape.edges[1].fill1, 3u);  // 2 in the second array, after one earlier fill
  EXPECT_EQ(shape.edges[1].line, 0u);
  EXPECT_EQ(shape.edges[2].start, (fl::Point{0, 0}));
}

TEST(Shape, ScanlineDetails) {
  // Stops closer than 1e-4 merge; 2e-4 apart stay two bands.
  auto two_spans = [](float top) {
    return std::vector<fl::Segment>{
        {0, 10, 0, 20}, {5, 20, 5, 10}, {10, top, 10, 20}, {15, 20, 15, top}};
  };
  EXPECT_EQ(fl::fill_scanline_triangles(two_spans(10.00005f)).size(), 4u);  // one band
  EXPECT_EQ(fl::fill_scanline_triangles(two_spans(10.0002f)).size(), 6u);   // two bands

  // A horizontal segment never crosses; a band whose winding never returns to zero is empty.
  std::vector<fl::Segment> flat{{0, 5, 10, 5}};
  EXPECT_TRUE(fl::scanline_crossings(flat, 5, 4, 6).empty());
  std::vector<fl::Segment> open{{0, 0, 0, 10}, {5, 0, 5, 10}};
  EXPECT_TRUE(fl::fill_scanline_triangles(open).empty());

  std::vector<fl::Segment> up{{0, 0, 10, 10}}, down{{10, 10, 0, 0}};
  EXPECT_EQ(fl::scanline_crossings(up, 5, 4, 6),
            (std::vector<fl::ScanlineCrossing>{{4, 6, 1}}));
  EXPECT_EQ(fl::scanline_crossings(down, 5, 4, 6),
            (std::vector<fl::ScanlineCrossing>{{4, 6, -1}}));

  auto pts = fl::quadratic_curve_points({0, 0}, {4, 0}, {4, 4}, 4, 1, 4);
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_EQ(pts.back(), (fl::Point{4, 4}));
  EXPECT_EQ(pts[1], (fl::Point{3, 1}));  // t = 0.5
  EXPECT_TRUE(fl::quadratic_curve_points({}, {}, {}, 4, 3, 2).empty());
  std::vector<float> lead{1}, trail{9};
  std::vector<fl::Point> points{{0, 2}, {0, 3}};
  EXPECT_EQ(fl::collect_point_ys(lead, points, trail), (std::vector<float>{1, 2, 3, 9}));
}

TEST(Shape, Strokes) {
  tw::ShapeWriter w;
  w.line(60, 0, 0, 0).move_to(0, 0).styles(std::nullopt, std::nullopt, 1).line_to(200, 0);
  w.line_to(200, 0);  // zero length: two degenerate triangles, no NaN
  auto tris = fl::tessellate_shape(read(w));
  ASSERT_EQ(tris.size(), 4u);
  EXPECT_EQ(tris[0].kind, fl::kStrokeTriangle);
  EXPECT_EQ(area(tris, fl::kStrokeTriangle), 30.0f);  // 10 long, 3 wide
  for (const auto& t : tris) {
    for (const auto& p : t.points) EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y));
  }
  // A line index past the list keeps its triangles with a half width of 0.5.
  fl::ShapeDefinition odd;
  odd.fills.push_back(fl::SolidFill{});
  odd.lines.push_back({});
  odd.edges.push_back({false, {}, {0, 0}, {10, 0}, 0, 0, 7});
  auto odd_tris = fl::tessellate_shape(odd);
  ASSERT_EQ(odd_tris.size(), 2u);
  EXPECT_EQ(odd_tris[0].style, 7u);
  EXPECT_EQ(area(odd_tris, fl::kStrokeTriangle), 10.0f);
}

TEST(Shape, TruncatedAndHugeCounts) {
  // A body cut in the middle of its records ends its edges there; nothing reads past it.
  tw::ShapeWriter w;
  w.solid(1, 1, 1).move_to(0, 0).styles(std::nullopt, 1, std::nullopt);
  for (int i = 0; i < 20; ++i) w.line_to(i * 50, (i % 2) * 50);
  auto body = w.body(1);
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    std::vector<uint8_t> part(body.begin(), body.begin() + static_cast<ptrdiff_t>(cut));
    auto shape = fl::read_shape(part, 3);
    fl::tessellate_shape(shape);
  }
  // A style count of 0xFFFF with nothing behind it reads that many empty styles.
  std::vector<uint8_t> huge{1, 0, 0x00, 0xFF, 0xFF, 0xFF};
  auto shape = fl::read_shape(huge, 2);
  EXPECT_EQ(shape.fills.size(), 1u + 0xFFFF);
  EXPECT_TRUE(fl::tessellate_shape(shape).empty());
}

}  // namespace

namespace {

// Every band scanning every segment, as the fill is defined.
std::vector<fl::Triangle> reference_fill(const std::vector<fl::Segment>& segs) {
  std::vector<float> stops;
  for (const auto& s : segs) {
    stops.push_back(s.y0);
    stops.push_back(s.y1);
  }
  std::stable_sort(stops.begin(), stops.end(), kq::TotalLess{});
  std::vector<float> kept;
  for (float v : stops) {
    if (!kept.empty() && std::fabs(v - kept.back()) < 1e-4f) continue;
    kept.push_back(v);
  }
  std::vector<fl::Triangle> out;
  for (size_t i = 0; i + 1 < kept.size(); ++i) {
    float ya = kept[i], yb = kept[i + 1];
    auto cs = fl::scanline_crossings(segs, (ya + yb) * 0.5f, ya, yb);
    std::stable_sort(cs.begin(), cs.end(), [](const auto& a, const auto& b) {
      return kq::total_cmp(a.xa + a.xb, b.xa + b.xb) < 0;
    });
    int w = 0;
    const fl::ScanlineCrossing* open = nullptr;
    for (const auto& c : cs) {
      int before = w;
      w += c.winding;
      if (before == 0 && w != 0) open = &c;
      else if (before != 0 && w == 0 && open) {
        out.push_back({{{open->xa, ya}, {c.xa, ya}, {c.xb, yb}}});
        out.push_back({{{open->xa, ya}, {c.xb, yb}, {open->xb, yb}}});
      }
    }
  }
  return out;
}

TEST(Shape, FillMatchesFullScan) {
  uint32_t x = 12345;
  auto rnd = [&]() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<float>(x % 64) * 0.5f;
  };
  for (int round = 0; round < 200; ++round) {
    // Closed polygons of random points, so windings balance.
    std::vector<fl::Segment> segs;
    int polys = 1 + round % 3;
    for (int p = 0; p < polys; ++p) {
      int n = 3 + static_cast<int>(x % 6);
      std::vector<fl::Point> pts;
      for (int i = 0; i < n; ++i) pts.push_back({rnd(), rnd()});
      for (int i = 0; i < n; ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % n];
        segs.push_back({a.x, a.y, b.x, b.y});
      }
    }
    if (round % 7 == 0) segs.push_back({1, NAN, 2, 3});
    EXPECT_EQ(fl::fill_scanline_triangles(segs), reference_fill(segs)) << round;
  }
}

}  // namespace

namespace {

TEST(Shape, EveryVersionReadsItsStyles) {
  for (int version = 1; version <= 4; ++version) {
    tw::ShapeWriter w(version);
    w.bounds(-20, 220, -20, 220).solid(255, 0, 0, 128).line(60, 0, 255, 0, 64);
    w.move_to(0, 0).styles(std::nullopt, 1, 1);
    w.line_to(200, 0).line_to(200, 200).line_to(0, 200).line_to(0, 0);
    auto shape = fl::read_shape(w.body(9), version);
    EXPECT_EQ(shape.id, 9) << version;
    EXPECT_EQ(shape.bounds, (fl::SwfRect{-1, -1, 11, 11})) << version;
    ASSERT_EQ(shape.fills.size(), 2u) << version;
    ASSERT_EQ(shape.lines.size(), 2u) << version;
    float alpha = version >= 3 ? 128 / 255.0f : 1.0f;
    EXPECT_EQ(std::get<fl::SolidFill>(shape.fills[1]).colour, (fl::Rgba{1, 0, 0, alpha})) << version;
    EXPECT_EQ(shape.lines[1].colour.a, version >= 3 ? 64 / 255.0f : 1.0f) << version;
    EXPECT_EQ(shape.lines[1].width, 3.0f) << version;
    ASSERT_EQ(shape.edges.size(), 4u) << version;
    auto tris = fl::tessellate_shape(shape);
    EXPECT_EQ(tris.size(), 2u + 8u) << version;  // two fill triangles, then two per stroke
    EXPECT_EQ(tris.back().kind, fl::kStrokeTriangle);
  }
}

}  // namespace
