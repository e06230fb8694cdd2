/*
 * Formats a paint's figures as text, one line for the whole paint and one for each mesh, and keeps
 * no state between calls.
 */
#include "kq-alpha/overlay/paint_log.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha {

std::string paint_summary_line(std::size_t primitives, std::string_view format_name,
                               uint32_t width, uint32_t height,
                               std::span<const uint64_t> textures_set) {
  return kq::format("paint: {} primitives to {} {:?}; textures set {:?}", primitives, format_name,
                    std::array<uint32_t, 2>{width, height},
                    std::vector<uint64_t>(textures_set.begin(), textures_set.end()));
}

std::string paint_mesh_line(uint64_t texture, bool uploaded, std::span<const PaintVertex> vertices,
                            std::size_t indices, const std::array<float, 4>& clip) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // The bounds start inside out so that the first vertex sets both ends. A mesh without vertices
  // keeps these values and shows as inf..-inf with alpha 255..0, which marks it as empty.
  std::array<float, 2> lo{inf, inf}, hi{-inf, -inf};
  uint8_t alpha_lo = 255, alpha_hi = 0;
  std::size_t dark = 0;
  for (const PaintVertex& v : vertices) {
    lo = {kq::nan_min(lo[0], v.x), kq::nan_min(lo[1], v.y)};
    hi = {kq::nan_max(hi[0], v.x), kq::nan_max(hi[1], v.y)};
    alpha_lo = std::min(alpha_lo, v.rgba[3]);
    alpha_hi = std::max(alpha_hi, v.rgba[3]);
    // Only red and alpha are tested: (10, 0, 0, 200) counts, while (10, 0, 0, 64) is too
    // transparent and (16, 0, 0, 200) too bright.
    if (v.rgba[0] < 16 && v.rgba[3] >= 65) ++dark;
  }
  return kq::format("paint: {}{} {} verts {} indices, bounds {:?}..{:?}, clip {:?}..{:?}, alpha {}..{}, {} dark",
                    texture, uploaded ? "" : " (NOT UPLOADED)", vertices.size(), indices, lo, hi,
                    std::array<float, 2>{clip[0], clip[1]}, std::array<float, 2>{clip[2], clip[3]},
                    alpha_lo, alpha_hi, dark);
}

}  // namespace kq::alpha
