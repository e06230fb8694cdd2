/*
 * Slides a three-index window along a strip, swapping two corners at every other position so that
 * neighbouring triangles keep the same winding.
 */
#include "kq-assets/model/strip.hpp"

namespace kq::assets {

std::vector<Triangle16> strip_to_triangles(std::span<const std::uint16_t> indices,
                                           std::uint32_t parity) {
  std::vector<Triangle16> out;
  // Sizes are unsigned, so size() - 2 would wrap around for shorter input.
  if (indices.size() < 3) return out;
  out.reserve(indices.size() - 2);
  for (std::size_t w = 0; w + 2 < indices.size(); ++w) {
    const std::uint16_t a = indices[w], b = indices[w + 1], c = indices[w + 2];
    if (a == b || b == c || a == c) continue;
    if (((w + parity) & 1) == 0) {
      out.push_back({a, b, c});
    } else {
      out.push_back({b, a, c});
    }
  }
  return out;
}

}  // namespace kq::assets
