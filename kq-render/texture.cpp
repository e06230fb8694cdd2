/*
 * Builds a whole mip chain on the CPU from an image of four bytes per texel. The level count is
 * fixed first, then each level is filtered from the one before it, so rounding carries down the
 * chain.
 */
#include "kq-render/texture.hpp"

#include <algorithm>
#include <bit>

namespace kq::render {

std::uint32_t full_mip_count(std::uint32_t width, std::uint32_t height) {
  std::uint32_t m = std::max({width, height, 1u});
  // For 300x20, bit_width(300) is 9, giving sides from 300 down to 1.
  return static_cast<std::uint32_t>(std::bit_width(m));
}

std::vector<std::vector<std::uint8_t>> generate_mips(std::uint32_t width, std::uint32_t height,
                                                     std::span<const std::uint8_t> level0) {
  std::vector<std::vector<std::uint8_t>> levels;
  std::uint32_t levels_n = full_mip_count(width, height);
  std::uint32_t pw = std::max(width, 1u), ph = std::max(height, 1u);
  std::vector<std::uint8_t> first(static_cast<std::size_t>(pw) * ph * 4, 0);
  std::copy_n(level0.begin(), std::min(level0.size(), first.size()), first.begin());
  levels.push_back(std::move(first));
  for (std::uint32_t i = 1; i < levels_n; ++i) {
    const std::vector<std::uint8_t>& src = levels.back();
    std::uint32_t w = std::max(width >> i, 1u), h = std::max(height >> i, 1u);
    std::vector<std::uint8_t> dst(static_cast<std::size_t>(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
      // Clamping matters once a side is 1: with ph 1 both rows are row 0, which counts twice, so
      // the divisor stays 4.
      std::uint32_t y0 = std::min(2 * y, ph - 1), y1 = std::min(2 * y + 1, ph - 1);
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint32_t x0 = std::min(2 * x, pw - 1), x1 = std::min(2 * x + 1, pw - 1);
        for (std::uint32_t c = 0; c < 4; ++c) {
          auto texel = [&](std::uint32_t tx, std::uint32_t ty) {
            return static_cast<std::uint32_t>(src[(static_cast<std::size_t>(ty) * pw + tx) * 4 + c]);
          };
          // Adding 2 rounds halves up: 0, 0, 1, 1 gives 4 >> 2 = 1.
          std::uint32_t sum = texel(x0, y0) + texel(x1, y0) + texel(x0, y1) + texel(x1, y1) + 2;
          dst[(static_cast<std::size_t>(y) * w + x) * 4 + c] = static_cast<std::uint8_t>(sum >> 2);
        }
      }
    }
    // src refers into levels and push_back may reallocate, so dst must be complete by now.
    levels.push_back(std::move(dst));
    pw = w;
    ph = h;
  }
  return levels;
}

}  // namespace kq::render
