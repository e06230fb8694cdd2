#pragma once
// A HUD quad's colour as the toolkit's vertex bytes: red first, alpha premultiplied.
#include <array>
#include <cstdint>

namespace kq::alpha::gamehud {

// Components nominally 0..1 and not premultiplied; out of range and NaN are clamped.
std::array<uint8_t, 4> hud_colour_bytes(float r, float g, float b, float a);

}  // namespace kq::alpha::gamehud
