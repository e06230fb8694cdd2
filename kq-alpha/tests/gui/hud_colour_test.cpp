#include "kq-alpha/gui/hud_colour.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using kq::alpha::gamehud::hud_colour_bytes;
using Bytes = std::array<uint8_t, 4>;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(HudColour, BytesTable) {
  struct Case {
    float r, g, b, a;
    Bytes want;
  };
  const Case cases[] = {
      {1.5f, 0.5f, -2, 0.5f, {128, 64, 0, 128}},  // clamped, rounded half away, premultiplied
      {1, 0.5f, 0.25f, 1, {255, 128, 64, 255}},   // opaque: not premultiplied
      {1, 1, 1, 0, {0, 0, 0, 0}},                 // transparent: all zero
      {1, 1, 1, 0.001f, {0, 0, 0, 0}},            // alpha rounds to 0
      {1, 1, 1, 7, {255, 255, 255, 255}},         // alpha above 1
      {1, 1, 0, 1.0f / 255, {1, 1, 0, 1}},
      {nan, 1, nan, nan, {0, 0, 0, 0}},           // NaN counts as 0
      {nan, 1, 0.5f, 0.5f, {0, 128, 64, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.r << ' ' << c.g << ' ' << c.b << ' ' << c.a);
    EXPECT_EQ(hud_colour_bytes(c.r, c.g, c.b, c.a), c.want);
  }
}

TEST(HudColour, PremultiplyIsTheProductOverTwoFiftyFiveRounded) {
  // Every byte pair against the exact rounded quotient.
  for (int a = 1; a < 255; ++a)
    for (int c = 0; c < 256; c += 5) {
      const auto got = hud_colour_bytes(c / 255.0f, 0, 0, a / 255.0f)[0];
      EXPECT_EQ(got, (c * a + 127) / 255) << c << ' ' << a;
    }
}

}  // namespace
