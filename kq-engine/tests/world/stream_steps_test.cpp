#include "kq-engine/world/stream_steps.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

using namespace kq::engine;

TEST(StreamSteps, FarCells) {
  const CellGrid grid = {{1, {0, 0, 0}}, {2, {800, 0, 0}}};
  const std::unordered_set<std::uint32_t> near = {2};
  // Cell 1's square ends at x = 200: the camera at 700 is 500 away.
  EXPECT_FALSE(is_far_loaded_cell(near, grid, 700, 0, 500, 1));
  EXPECT_TRUE(is_far_loaded_cell(near, grid, 700.5f, 0, 500, 1));
  EXPECT_FALSE(is_far_loaded_cell(near, grid, 1e9f, 0, 0, 2));  // a near cell stays
  EXPECT_TRUE(is_far_loaded_cell(near, grid, 0, 0, 1e9f, 3));   // not in the grid
  EXPECT_FALSE(is_far_loaded_cell({}, grid, 150, -150, 0, 1));  // inside the square

  EXPECT_FALSE(is_far_placed_foliage(grid, 500, 0, 200, 1));
  EXPECT_TRUE(is_far_placed_foliage(grid, 500.1f, 0, 200, 1));
  EXPECT_TRUE(is_far_placed_foliage(grid, 0, 0, 200, 9));
  // The corner: 300 and 400 past the square's edges give 500.
  EXPECT_FLOAT_EQ(cell_box_distance({0, 0, 0}, 500, -600), 500.0f);
}

TEST(StreamSteps, SeaSquareRecords) {
  std::vector<std::uint8_t> out = {0xAA};
  const std::vector<std::pair<float, float>> pairs = {{1.5f, -2.0f}, {3.0f, 4.0f}};
  sea_square_vertex_step(out, pairs, 7.0f);
  ASSERT_EQ(out.size(), 1u + 64u);
  float v[16];
  std::memcpy(v, out.data() + 1, 64);
  const float want[16] = {1.5f, 7, -2, 0, 1, 0, 0, 0, 3, 7, 4, 0, 1, 0, 0, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v[i], want[i]) << i;
  EXPECT_EQ(out[1 + 4 * 4 + 3], 0x3F);  // 1.0 little-endian: 00 00 80 3F
}

TEST(StreamSteps, WidenTriangles) {
  std::vector<std::uint32_t> out = {9};
  const std::vector<std::array<std::uint16_t, 3>> tris = {{0, 1, 2}, {65535, 3, 4}};
  widen_triangle_index_step(out, tris);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{9, 0, 1, 2, 65535, 3, 4}));
}

}  // namespace
