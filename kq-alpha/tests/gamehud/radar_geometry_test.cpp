#include "kq-alpha/gamehud/radar_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace kq::alpha::gamehud;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(RadarGeometry, RingEdgesDropHorizontalOnesAndCloseEachRing) {
  const std::vector<Ring> rings{
      {{0, 0}, {1, 0}, {0, 1}},          // (0,0)->(1,0) is horizontal
      {{5, 5}, {6, 7}, {7, 7}, {8, 5}},  // second ring follows, closing edge (8,5)->(5,5) dropped
  };
  const std::vector<Edge> want{{1, 0, 0, 1}, {0, 1, 0, 0}, {5, 5, 6, 7}, {7, 7, 8, 5}};
  EXPECT_EQ(ring_edges(rings), want);
}

TEST(RadarGeometry, RingEdgesSmallAndOddRings) {
  EXPECT_TRUE(ring_edges(std::vector<Ring>{}).empty());
  EXPECT_TRUE(ring_edges(std::vector<Ring>{{}, {{3, 4}}}).empty());  // empty and one-point rings
  // A NaN y counts as different from its neighbours.
  auto e = ring_edges(std::vector<Ring>{{{0, 0}, {1, nan}}});
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].x1, 1);
  EXPECT_TRUE(std::isnan(e[0].y1));
}

TEST(RadarGeometry, RowCrossingsHoldTheLowerEndOnly) {
  const std::vector<Edge> edges{{0, 0, 10, 10}, {4, 10, 4, 0}};
  const std::array<float, 3> samples{0, 5, 9.5f};
  struct Row {
    float h;
    std::size_t count;
  };
  for (Row r : {Row{0, 2}, Row{9.9f, 2}, Row{10, 0}, Row{-0.1f, 0}}) {
    SCOPED_TRACE(r.h);
    EXPECT_EQ(row_edge_crossings(edges, r.h, samples).size(), r.count);
  }
  auto c = row_edge_crossings(edges, 5, samples);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], (Crossing{0, 5, 9.5f}));
  EXPECT_EQ(c[1], (Crossing{4, 4, 4}));
}

TEST(RadarGeometry, RowCrossingsSkipEdgesWithANanEnd) {
  const std::vector<Edge> edges{{0, nan, 1, 5}, {0, 3, 1, nan}};
  for (float h : {0.0f, 3.0f, 4.0f, 5.0f})
    EXPECT_TRUE(row_edge_crossings(edges, h, {h, h, h}).empty()) << h;
}

TEST(RadarGeometry, ProjectionPlacesPointsOnTheDisc) {
  // Rectangle 100..200 x 50..150, centre (150, 100), range 40: k = 50 / 40.
  RadarView v{100, 50, 200, 150, 10, 99, 20, 0, 40};
  const std::vector<RadarPoint> world{{10, 40}, {30, 20}, {10, 60}};
  auto got = project_radar_points(world, v);
  ASSERT_EQ(got.size(), 3u);
  // Straight ahead by half the range: up from the centre by a quarter of the width.
  EXPECT_FLOAT_EQ(got[0].x, 150);
  EXPECT_FLOAT_EQ(got[0].y, 100 - 25);
  // +x at the same distance goes left.
  EXPECT_FLOAT_EQ(got[1].x, 150 - 25);
  EXPECT_FLOAT_EQ(got[1].y, 100);
  // At the range's distance: on the inscribed circle.
  EXPECT_FLOAT_EQ(got[2].y, 100 - 50);

  // Heading 90: ahead turns to the right.
  v.heading_degrees = 90;
  auto turned = project_radar_points(world, v);
  EXPECT_NEAR(turned[0].x, 175, 1e-3);
  EXPECT_NEAR(turned[0].y, 100, 1e-3);

  EXPECT_TRUE(project_radar_points({}, v).empty());
}

}  // namespace
