/*
 * Checks the steps that decide what to stream: requests for cells in reach that are not loaded,
 * and keys of loaded things that are now too far. It also covers the helpers that build sea
 * vertices and widen triangle indices to 32 bits.
 */
#include "kq-engine/world/stream_update_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace kq::engine {
namespace {

// Priority is the distance from the camera to the cell's square, 200 to each side of its centre.
// Cell 2 gives 250 and 400, so 471.7; cell 1 contains the camera and gives 0. The second fold
// appends to the same list with kind 3 and adds 50, which ranks its requests behind equally
// distant ones of kind 0.
TEST(StreamUpdateSteps, RequestsForCellsNotIn) {
  const std::vector<ReachedCell> near = {{1, {150, 0, 0}}, {2, {450, 0, 600}}, {3, {0, 0, 0}}};
  const KeyMap<int> loaded = {{3, 0}};
  const auto requests = stream_results_fold<int>(near, loaded, 0, 0);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], (StreamRequest{0.0f, 0, 1}));
  EXPECT_NEAR(requests[1].priority, 471.7f, 0.05f);
  EXPECT_EQ(requests[1].key, 2u);
  auto all = requests;
  stream_request_fold<int>(all, near, KeyMap<int>{{1, 0}}, 0, 0);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[2].kind, 3u);
  EXPECT_NEAR(all[2].priority, 521.7f, 0.05f);
  EXPECT_EQ(all[3], (StreamRequest{50.0f, 3, 3}));
}

// Keys come out sorted, whatever order the map holds them in.
TEST(StreamUpdateSteps, FarKeysAscending) {
  const KeyMap<int> loaded = {{9, 0}, {4, 0}, {7, 0}};
  EXPECT_EQ(far_loaded_cell_keys<int>(loaded, [](std::uint32_t k) { return k != 7; }),
            (std::vector<std::uint32_t>{4, 9}));
  EXPECT_TRUE(far_placed_foliage_keys<int>(loaded, [](std::uint32_t) { return false; }).empty());
}

TEST(StreamUpdateSteps, AbsSeaAndIndices) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> v = {-2.0f, -0.0f, 0.5f, nan};
  const auto a = abs_list(v);
  EXPECT_EQ(a[0], 2.0f);
  EXPECT_FALSE(std::signbit(a[1]));
  EXPECT_TRUE(std::isnan(a[3]));

  const std::vector<std::uint8_t> lead = {1, 2}, tail = {3};
  const std::vector<std::pair<float, float>> pairs = {{-10000, 10000}, {10000, -10000}};
  const auto bytes = sea_square_vertices(lead, pairs, tail, 4.0f);
  ASSERT_EQ(bytes.size(), 2u + 64u + 1u);
  float record[8];
  // The second record starts after 2 lead bytes and one record of 32. Copying avoids a misaligned
  // float read.
  std::memcpy(record, bytes.data() + 2 + 32, 32);
  EXPECT_EQ(std::vector<float>(record, record + 8), (std::vector<float>{10000, 4, -10000, 0, 1, 0, 0, 0}));
  EXPECT_EQ(bytes.back(), 3);

  EXPECT_EQ(widen_triangle_indices({{1, 2, 65535}, {4, 5, 6}}),
            (std::vector<std::uint32_t>{1, 2, 65535, 4, 5, 6}));
  const std::vector<std::uint16_t> idx = {7, 8, 9, 65535};
  // Corners pick entries of the index list, and the base is added in 32 bits: 65535 + 100000 =
  // 165535.
  EXPECT_EQ(triangle_with_base({3, 0, 2}, idx, 100000), (std::array<std::uint32_t, 3>{165535, 100007, 100009}));
}

}  // namespace
}  // namespace kq::engine
