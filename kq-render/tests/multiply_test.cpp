// The overlay's multiply blend: the factor's formula and the stamped eviction of vertex buffers
// (the device's side is in device/multiply_test.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kq-render/gpu/multiply.hpp"
#include "kq-render/gpu/renderer.hpp"
#include "kq-render/multiply.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::render {
namespace {

TEST(Multiply, Factor) {
  struct Case {
    Rgba c;
    bool srgb;
    Rgb f;
  };
  const Case cases[] = {
      {{0.3f, 0.2f, 0.9f, 0.0f}, false, {1, 1, 1}},  // transparent: unchanged
      {{0, 0, 0, 1}, false, {0, 0, 0}},              // opaque black: black
      {{1, 1, 1, 1}, false, {1, 1, 1}},              // opaque white: unchanged
      {{1, 0, 0, 0.5f}, false, {1, 0.5f, 0.5f}},
      {{1, 0, 0, 0.5f}, true, {1, std::pow(0.5f, 2.2f), std::pow(0.5f, 2.2f)}},
  };
  for (const Case& c : cases) {
    Rgb f = multiply_factor(c.c, c.srgb);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(f[i], c.f[i], 1e-6f) << c.c[3] << " " << c.srgb;
  }
}

struct Stamped {
  std::uint64_t stamp;
};

TEST(Multiply, StaleVertexBuffersAreDropped) {
  std::unordered_map<std::uint64_t, Stamped> entries{
      {1, {0}}, {2, {5000 - 4096}}, {3, {5000 - 4095}}, {4, {5000}}, {5, {6000}}};
  drop_stale_entries(entries, 5000);
  EXPECT_FALSE(entries.contains(1));
  EXPECT_FALSE(entries.contains(2));  // exactly 4096 behind
  EXPECT_TRUE(entries.contains(3));
  EXPECT_TRUE(entries.contains(4));
  EXPECT_TRUE(entries.contains(5));  // ahead of the stamp: kept
}

}  // namespace
}  // namespace kq::render
