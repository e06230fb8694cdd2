#pragma once
// Triangle strips of 16-bit indices, as the game's models, terrain and scatter store them.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kq::assets {

using Triangle16 = std::array<std::uint16_t, 3>;

// Every window of three consecutive indices at position w gives a triangle when its three
// indices differ: (a, b, c) when w + parity is even, (b, a, c) when odd. Degenerate windows
// give nothing but still count.
std::vector<Triangle16> strip_to_triangles(std::span<const std::uint16_t> indices,
                                           std::uint32_t parity = 0);

}  // namespace kq::assets
