#include "kq-engine/world/road_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace kq::engine;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<std::uint32_t> keys_of(const std::vector<ReachedCell>& cells) {
  std::vector<std::uint32_t> keys;
  for (const auto& c : cells) keys.push_back(c.key);
  return keys;
}

TEST(CellReach, DistanceAndOrder) {
  const CellGrid one = {{7, {250, 3, 0}}};
  // 250 along x from the centre is 50 past the square's edge.
  EXPECT_EQ(select_cells_in_reach(one, 0, 0, 50), (std::vector<ReachedCell>{{7, {250, 3, 0}}}));
  EXPECT_TRUE(select_cells_in_reach(one, 0, 0, 49.9f).empty());
  EXPECT_TRUE(select_cells_in_reach(one, 0, 0, kNaN).empty());

  // Points inside two squares are at 0 from both: ascending key, the unsigned way.
  const CellGrid many = {{0x80000000u, {0, 0, 0}}, {5, {100, 0, 0}}, {9, {700, 0, 0}}, {2, {0, 0, 650}}};
  EXPECT_EQ(keys_of(select_cells_in_reach(many, 50, 0, 1e9f)), (std::vector<std::uint32_t>{5, 0x80000000u, 2, 9}));
  EXPECT_EQ(keys_of(select_cells_in_reach(many, 50, 0, 449)), (std::vector<std::uint32_t>{5, 0x80000000u}));

  // A centre x that is not a number counts dx as 0.
  const CellGrid bad = {{1, {kNaN, 0, 300}}};
  EXPECT_EQ(keys_of(select_cells_in_reach(bad, 1e6f, 0, 100)), (std::vector<std::uint32_t>{1}));
}

TEST(CellReach, SortsMoreThanTwentyCells) {
  CellGrid cells;
  for (std::uint32_t k = 0; k < 30; ++k) cells[k] = {float(200 + 10 * (29 - k)), 0, 0};
  const auto got = keys_of(select_cells_in_reach(cells, 0, 0, 1e9f));
  ASSERT_EQ(got.size(), 30u);
  for (std::uint32_t i = 0; i < 30; ++i) EXPECT_EQ(got[i], 29 - i);
}

TEST(RoadGrid, CellOfCoordinate) {
  EXPECT_EQ(road_grid_cell(31.9f), 0);
  EXPECT_EQ(road_grid_cell(32.0f), 1);
  EXPECT_EQ(road_grid_cell(-0.1f), -1);
  EXPECT_EQ(road_grid_cell(kNaN), 0);
  EXPECT_EQ(road_grid_cell(kInf), 2147483647);
  EXPECT_EQ(road_grid_cell(-kInf), -2147483647 - 1);
}

TEST(RoadGrid, SegmentCells) {
  RoadGrid grid;
  const RoadSegment s{0, 0, 10, 0};
  insert_road_segment(grid, s);
  ASSERT_EQ(grid.size(), 4u);
  for (GridCell c : {GridCell{-1, -1}, GridCell{-1, 0}, GridCell{0, -1}, GridCell{0, 0}}) {
    ASSERT_TRUE(grid.contains(c)) << c.cx << "," << c.cz;
    EXPECT_EQ(grid[c], std::vector<RoadSegment>{s});
  }
  // A second segment keeps the order of entry.
  const RoadSegment t{5, 5, 6, 6};
  insert_road_segment(grid, t);
  EXPECT_EQ(grid[(GridCell{0, 0})], (std::vector<RoadSegment>{s, t}));
}

TEST(RoadGrid, SegmentsEnteredNowhere) {
  const RoadSegment cases[] = {
      {0, 0, 5000, 5000},      // 158 x 158 cells, more than 4096
      {0, 0, kInf, 0},         // would saturate to the i32 limit
      {-kInf, 0, kInf, 0},     // a span that wraps a 32-bit count
      {kNaN, 0, 10, 0},        // an end that is not a number
      {0, -kInf, 0, kInf},
  };
  for (const auto& s : cases) {
    RoadGrid grid;
    insert_road_segment(grid, s);
    EXPECT_TRUE(grid.empty()) << s.ax << " " << s.bx;
    EXPECT_FALSE(is_near_road(grid, 1, 1, 3.5f));
  }
}

TEST(RoadGrid, NearTest) {
  RoadGrid grid;
  insert_road_segment(grid, {0, 0, 40, 0});
  insert_road_segment(grid, {100, 100, 100, 100});  // zero length: tested against its point
  struct Case {
    float x, z;
    bool near;
  };
  const Case cases[] = {
      {33, 1, true},
      {33, 3.5f, false},  // exactly the distance: the comparison is strict
      {33, -3.4f, true},
      {-2, 0, true},      // before the start: the closest point is A
      {43.4f, 0, true},   // past the end: B
      {43.6f, 0, false},
      {33, 40, false},    // a cell the segment never reached
      {101, 101, true},
      {103, 103, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_near_road(grid, c.x, c.z, 3.5f), c.near) << c.x << "," << c.z;
}

TEST(RoadGrid, PointsBoxGap) {
  const PointBox box{{0, 0, 0}, {10, 10, 10}};
  const std::vector<Vec3f> inside = {{1, 50, 2}, {9, -50, 8}, {5, 0, 5}};
  EXPECT_EQ(points_box_gap(inside, 3, box), 2.0f);
  // Only the first two points count.
  const std::vector<Vec3f> partly = {{1, 0, 2}, {9, 0, 8}, {20, 0, 20}};
  EXPECT_EQ(points_box_gap(partly, 2, box), 2.0f);
  const std::vector<Vec3f> out = {{-1, 0, -1}, {11, 0, 11}};
  EXPECT_EQ(points_box_gap(out, 2, box), std::nullopt);
  EXPECT_EQ(points_box_gap(inside, 0, box), std::nullopt);
  EXPECT_EQ(points_box_gap({}, 3, box), std::nullopt);
  // A margin of -0 counts as not negative.
  const std::vector<Vec3f> edge = {{0, 0, 0}, {10, 0, 10}};
  const auto g = points_box_gap(edge, 2, PointBox{{0, 0, 0}, {10, 0, 10}});
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(*g, 0.0f);
  // A point that is not a number is passed over.
  const std::vector<Vec3f> with_nan = {{kNaN, 0, kNaN}, {1, 0, 2}, {9, 0, 8}};
  EXPECT_EQ(points_box_gap(with_nan, 3, box), 2.0f);
}

}  // namespace
