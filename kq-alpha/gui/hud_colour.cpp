/*
 * Each float component is rounded to a byte first and multiplied by the alpha byte afterwards,
 * with zero alpha giving four zero bytes and full alpha skipping the multiplication.
 */
#include "kq-alpha/gui/hud_colour.hpp"

#include "kq-core/numeric.hpp"

namespace kq::alpha::gamehud {

namespace {

uint32_t component_byte(float c) {
  if (c < 0) return 0;
  if (c > 1) return 255;
  // NaN saturates to 0.
  return kq::sat_cast<uint8_t>(kq::round_half_away(c * 255.0f));
}

}  // namespace

uint8_t premultiply_byte(uint32_t c, uint32_t a) {
  // The sum of v and v >> 8 stands in for dividing by 255: c 255, a 128 gives v = 32768, then
  // 32896 >> 8 = 128.
  const uint32_t v = c * a + 128;
  return static_cast<uint8_t>((v + (v >> 8)) >> 8);
}

std::array<uint8_t, 4> hud_colour_bytes(float r, float g, float b, float a) {
  const uint32_t rb = component_byte(r), gb = component_byte(g), bb = component_byte(b);
  const uint32_t ab = component_byte(a);
  if (ab == 0) return {0, 0, 0, 0};
  if (ab == 255)
    return {static_cast<uint8_t>(rb), static_cast<uint8_t>(gb), static_cast<uint8_t>(bb), 255};
  return {premultiply_byte(rb, ab), premultiply_byte(gb, ab), premultiply_byte(bb, ab), static_cast<uint8_t>(ab)};
}

}  // namespace kq::alpha::gamehud
