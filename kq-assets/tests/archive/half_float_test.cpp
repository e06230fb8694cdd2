#include "kq-assets/archive/half_float.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace kq::assets {
namespace {

// The compiler's own half type, converted by its runtime, is the reference. A signalling NaN
// comes back quieted by it, so NaNs are compared with the quiet bit set on both sides.
TEST(HalfFloat, EveryBitPatternMatchesTheCompilersConversion) {
  for (uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
    const auto h = static_cast<uint16_t>(bits);
    const float ours = half_to_f32(h);
    const float reference = static_cast<float>(std::bit_cast<_Float16>(h));
    uint32_t a = std::bit_cast<uint32_t>(ours);
    uint32_t b = std::bit_cast<uint32_t>(reference);
    if (std::isnan(reference)) {
      ASSERT_TRUE(std::isnan(ours)) << std::hex << bits;
      a |= 0x00400000u;
      b |= 0x00400000u;
    }
    ASSERT_EQ(a, b) << "half 0x" << std::hex << bits;
  }
}

TEST(HalfFloat, KeepsSubnormalsInfinitiesAndNanPayloads) {
  EXPECT_EQ(half_to_f32(0x0001), 0x1p-24f);
  EXPECT_EQ(half_to_f32(0x83FF), -1023 * 0x1p-24f);
  EXPECT_EQ(std::bit_cast<uint32_t>(half_to_f32(0x8000)), 0x80000000u);
  EXPECT_EQ(half_to_f32(0x7C00), INFINITY);
  EXPECT_EQ(half_to_f32(0xFC00), -INFINITY);
  // A signalling NaN keeps its payload exactly.
  EXPECT_EQ(std::bit_cast<uint32_t>(half_to_f32(0x7C01)), 0x7F802000u);
  EXPECT_EQ(half_to_f32(0x3C00), 1.0f);
  EXPECT_EQ(half_to_f32(0x7BFF), 65504.0f);
}

}  // namespace
}  // namespace kq::assets
