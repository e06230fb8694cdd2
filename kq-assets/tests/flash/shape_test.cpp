#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kq-assets/flash/shape.hpp"
#include "kq-core/log.hpp"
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
  // The right-hand span starts at the stop that was kept for its top.
  auto right_top = [](const std::vector<fl::Triangle>& ts) {
    float top = INFINITY;
    for (const auto& t : ts)
      for (const auto& p : t.p)
        if (p.x >= 10) top = std::min(top, p.y);
    return top;
  };
  EXPECT_EQ(right_top(fl::fill_scanline_triangles(two_spans(10.00005f))), 10.0f);
  EXPECT_EQ(right_top(fl::fill_scanline_triangles(two_spans(10.0002f))), 10.0002f);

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

std::vector<fl::Segment> closed_path(const std::vector<fl::Point>& pts) {
  std::vector<fl::Segment> out;
  for (size_t i = 0; i < pts.size(); ++i) {
    const fl::Point& a = pts[i];
    const fl::Point& b = pts[(i + 1) % pts.size()];
    out.push_back({a.x, a.y, b.x, b.y});
  }
  return out;
}

// Twice the signed area of a triangle, in f64.
double cross(fl::Point a, fl::Point b, fl::Point c) {
  return (double{b.x} - a.x) * (double{c.y} - a.y) - (double{c.x} - a.x) * (double{b.y} - a.y);
}

double area(const std::vector<fl::Triangle>& ts) {
  double a = 0;
  for (const auto& t : ts) a += std::fabs(cross(t.p[0], t.p[1], t.p[2]));
  return a / 2;
}

// Distance from a point to a segment, in f64.
double distance(fl::Point q, fl::Point a, fl::Point b) {
  double dx = double{b.x} - a.x, dy = double{b.y} - a.y;
  double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((double{q.x} - a.x) * dx + (double{q.y} - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  double ex = a.x + t * dx - q.x, ey = a.y + t * dy - q.y;
  return std::sqrt(ex * ex + ey * ey);
}

// The winding number of the directed segments around a point, by the crossing rule: the
// textbook test, independent of the scanline fill.
int winding_number(const std::vector<fl::Segment>& segs, fl::Point q) {
  int w = 0;
  for (const auto& s : segs) {
    fl::Point a{s.x0, s.y0}, b{s.x1, s.y1};
    if (a.y <= q.y) {
      if (b.y > q.y && cross(a, b, q) > 0) ++w;
    } else if (b.y <= q.y && cross(a, b, q) < 0) {
      --w;
    }
  }
  return w;
}

// How many triangles hold the point strictly inside; none when the point lies within `eps`
// of a triangle's side (such points are left out of the comparison).
std::optional<int> cover_count(const std::vector<fl::Triangle>& ts, fl::Point q, double eps) {
  int n = 0;
  for (const auto& t : ts) {
    for (int i = 0; i < 3; ++i)
      if (distance(q, t.p[i], t.p[(i + 1) % 3]) < eps) return std::nullopt;
    double c0 = cross(t.p[0], t.p[1], q), c1 = cross(t.p[1], t.p[2], q), c2 = cross(t.p[2], t.p[0], q);
    if ((c0 > 0 && c1 > 0 && c2 > 0) || (c0 < 0 && c1 < 0 && c2 < 0)) ++n;
  }
  return n;
}

TEST(ShapeFill, DiamondByHand) {
  // (5, 0), (10, 5), (5, 10), (0, 5): two bands, each one span between two slanted sides.
  auto tris = fl::fill_scanline_triangles(closed_path({{5, 0}, {10, 5}, {5, 10}, {0, 5}}));
  EXPECT_EQ(tris, (std::vector<fl::Triangle>{{{{5, 0}, {5, 0}, {10, 5}}},
                                             {{{5, 0}, {10, 5}, {0, 5}}},
                                             {{{0, 5}, {10, 5}, {5, 10}}},
                                             {{{0, 5}, {5, 10}, {5, 10}}}}));
  EXPECT_EQ(area(tris), 50.0);
}

TEST(ShapeFill, BandsThatCrossTheSameEdgesMakeOneTrapezoid) {
  // Two rectangles side by side, the right one starting lower: the stop at 12 splits the left
  // rectangle's height in two bands, which still give one quad.
  std::vector<fl::Segment> segs{{0, 10, 0, 20}, {5, 20, 5, 10}, {10, 12, 10, 20}, {15, 20, 15, 12}};
  EXPECT_EQ(fl::fill_scanline_triangles(segs),
            (std::vector<fl::Triangle>{{{{0, 10}, {5, 10}, {5, 20}}},
                                       {{{0, 10}, {5, 20}, {0, 20}}},
                                       {{{10, 12}, {15, 12}, {15, 20}}},
                                       {{{10, 12}, {15, 20}, {10, 20}}}}));
  // A slanted side cut by many stops still gives one trapezoid, its corners where the side
  // meets the top and the bottom: (0, 0) to (10, 40) on the left, x = 20 on the right.
  std::vector<fl::Segment> slanted{{0, 0, 10, 40}, {20, 40, 20, 0}};
  for (int k = 1; k < 8; ++k)  // little squares far to the right give stops at 5, 10, ... 35
    for (auto s : closed_path({{100, 5.0f * k}, {101, 5.0f * k}, {101, 5.0f * k + 1}, {100, 5.0f * k + 1}}))
      slanted.push_back(s);
  auto tris = fl::fill_scanline_triangles(slanted);
  ASSERT_EQ(tris.size(), 2u + 2u * 7u);
  std::vector<fl::Triangle> big;
  for (const auto& t : tris)
    if (t.p[0].x < 50) big.push_back(t);
  EXPECT_EQ(big, (std::vector<fl::Triangle>{{{{0, 0}, {20, 0}, {20, 40}}},
                                            {{{0, 0}, {20, 40}, {10, 40}}}}));
}

TEST(ShapeFill, CoversWhatTheWindingRuleSays) {
  // Star-shaped polygons (simple, so no two sides cross inside a band) with a second one inside
  // each, drawn either way round: a hole or a doubly wound part. Every sample point away from
  // the sides must be covered by exactly one triangle where the winding number is not zero,
  // and by none elsewhere; the area must be the polygons' own.
  uint32_t x = 12345;
  auto rnd = [&](float lo, float hi) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return lo + (hi - lo) * static_cast<float>(x % 1000) / 1000.0f;
  };
  auto star = [&](float cx, float cy, float rmin, float rmax, int n, bool reverse) {
    std::vector<fl::Point> pts;
    for (int i = 0; i < n; ++i) {
      double angle = 2 * 3.141592653589793 * (i + rnd(0.1f, 0.9f)) / n;
      float r = rnd(rmin, rmax);
      pts.push_back({cx + r * static_cast<float>(std::cos(angle)), cy + r * static_cast<float>(std::sin(angle))});
    }
    if (reverse) std::reverse(pts.begin(), pts.end());
    return pts;
  };
  auto shoelace = [](const std::vector<fl::Point>& pts) {
    double a = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const auto& p = pts[i];
      const auto& q = pts[(i + 1) % pts.size()];
      a += double{p.x} * q.y - double{q.x} * p.y;
    }
    return std::fabs(a) / 2;
  };
  for (int round = 0; round < 24; ++round) {
    std::vector<fl::Segment> segs;
    double want_area = 0;
    for (int k = 0; k < 1 + round % 3; ++k) {
      float cx = 30.0f * k, cy = rnd(-3, 3);
      bool hole = round % 2 == 0;
      auto outer = star(cx, cy, 8, 12, 8 + round % 6, round % 4 == 1);
      auto inner = star(cx, cy, 2, 5, 4 + round % 5, (round % 4 == 1) != hole);
      for (auto s : closed_path(outer)) segs.push_back(s);
      for (auto s : closed_path(inner)) segs.push_back(s);
      want_area += hole ? shoelace(outer) - shoelace(inner) : shoelace(outer);
    }
    auto tris = fl::fill_scanline_triangles(segs);
    EXPECT_NEAR(area(tris), want_area, 1e-3 * want_area) << round;
    int checked = 0;
    for (float qx = -13; qx < 75; qx += 1.037f) {
      for (float qy = -16; qy < 16; qy += 0.911f) {
        fl::Point q{qx, qy};
        bool near_side = false;
        for (const auto& s : segs) near_side = near_side || distance(q, {s.x0, s.y0}, {s.x1, s.y1}) < 1e-3;
        auto n = cover_count(tris, q, 1e-3);
        if (near_side || !n) continue;
        ++checked;
        EXPECT_EQ(*n, winding_number(segs, q) != 0 ? 1 : 0) << round << " at " << qx << ", " << qy;
      }
    }
    EXPECT_GT(checked, 1000) << round;
  }
}

TEST(ShapeFill, MirroredShapeHasTheSameArea) {
  std::vector<fl::Point> pts{{0, 0}, {7, 1}, {9, 6}, {3, 4}, {1, 9}};
  std::vector<fl::Point> mirrored;
  for (const auto& p : pts) mirrored.push_back({-p.x, p.y});
  double a = area(fl::fill_scanline_triangles(closed_path(pts)));
  EXPECT_NEAR(a, 37.0, 1e-4);  // by the shoelace formula: 74 / 2
  EXPECT_NEAR(area(fl::fill_scanline_triangles(closed_path(mirrored))), a, 1e-4);
}

// A spine of 2n x 10 with n teeth of width 1 standing on it, tooth k reaching 10 + k / 100
// higher: n + 2 stops, and tooth k crosses every band up to its own top.
std::vector<fl::Segment> comb(int n) {
  std::vector<fl::Segment> segs = closed_path({{0, 0}, {2.0f * n, 0}, {2.0f * n, 10}, {0, 10}});
  for (int k = 0; k < n; ++k) {
    float x0 = 2.0f * k, top = 20 + k * 0.01f;
    for (auto s : closed_path({{x0, 10}, {x0 + 1, 10}, {x0 + 1, top}, {x0, top}})) segs.push_back(s);
  }
  return segs;
}

TEST(ShapeFill, CombGrowsWithItsEdges) {
  for (int n : {50, 100, 400}) {
    auto tris = fl::fill_scanline_triangles(comb(n));
    // One quad for the spine and one per tooth, however many bands each tooth crosses.
    EXPECT_EQ(tris.size(), 2u * (n + 1)) << n;
    double want = 20.0 * n;
    for (int k = 0; k < n; ++k) want += 10 + k * 0.01;
    EXPECT_NEAR(area(tris), want, 1e-3 * want) << n;
  }
}

TEST(ShapeFill, OneShapeStopsAtAMillionTriangles) {
  // 500,001 unit squares in a row: one band, one quad each, two triangles past the limit.
  constexpr int kSquares = 500'001;
  std::vector<fl::Segment> row;
  row.reserve(4 * kSquares);
  for (int i = 0; i < kSquares; ++i)
    for (auto s : closed_path({{2.0f * i, 0}, {2.0f * i + 1, 0}, {2.0f * i + 1, 1}, {2.0f * i, 1}}))
      row.push_back(s);
  bool stopped = false;
  auto tris = fl::fill_scanline_triangles(row, fl::kMaxShapeTriangles, &stopped);
  EXPECT_EQ(tris.size(), 1'000'000u);
  EXPECT_TRUE(stopped);
  stopped = false;
  EXPECT_EQ(fl::fill_scanline_triangles(comb(10), fl::kMaxShapeTriangles, &stopped).size(), 22u);
  EXPECT_FALSE(stopped);

  // Through a shape: fills and strokes count together, and the stop is logged once.
  fl::ShapeDefinition shape;
  shape.id = 42;
  shape.fills = {fl::SolidFill{}, fl::SolidFill{}};
  shape.lines = {fl::LineStyle{}, fl::LineStyle{{}, 2}};
  shape.edges.push_back({false, {}, {0, 0}, {10, 0}, 0, 1, 0});
  shape.edges.push_back({false, {}, {10, 0}, {10, 10}, 0, 1, 0});
  shape.edges.push_back({false, {}, {10, 10}, {0, 10}, 0, 1, 0});
  shape.edges.push_back({false, {}, {0, 10}, {0, 0}, 0, 1, 0});
  for (int i = 0; i < 500'000; ++i) {
    float y = static_cast<float>(i);
    shape.edges.push_back({false, {}, {20, y}, {30, y}, 0, 0, 1});
  }
  kq::ScopedLogCapture log;
  auto shape_tris = fl::tessellate_shape(shape);
  EXPECT_EQ(shape_tris.size(), 1'000'000u);
  EXPECT_EQ(shape_tris.front().kind, fl::kFillTriangle);
  EXPECT_EQ(shape_tris.back().kind, fl::kStrokeTriangle);
  EXPECT_EQ(log.lines(), std::vector<std::string>{
                             "flash: shape 42 stopped at 1000000 triangles"});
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
