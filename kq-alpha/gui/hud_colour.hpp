#pragma once
// A HUD quad's colour as the toolkit's vertex bytes: red first, alpha premultiplied.
#include <array>
#include <cstdint>

namespace kq::alpha::gamehud {

// Components nominally 0..1 and not premultiplied; out of range and NaN are clamped.
std::array<uint8_t, 4> hud_colour_bytes(float r, float g, float b, float a);

// A colour byte times an alpha byte over 255, rounded to nearest, in integers.
uint8_t premultiply_byte(uint32_t c, uint32_t a);

}  // namespace kq::alpha::gamehud
