/*
 * Supplies the building blocks of the draw list: picture names become hashes, rectangles become
 * corners, and corners become quads. Corners and texture coordinates share one order, top-left
 * first and then clockwise, so index i of one belongs to index i of the other, also after a
 * rotation.
 */
#include "kq-alpha/gamehud/hud_quad.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"

namespace kq::alpha::gamehud {
namespace {

// Only bare hex digits: the shared parser would also take a "0x" or a second "+", which a
// picture's own name may hold.
std::optional<std::uint32_t> hex_digits(std::string_view s) {
  if (!std::ranges::all_of(s, kq::ascii_is_hex_digit)) return std::nullopt;
  return kq::parse_hex_u32(s);
}

}  // namespace

std::uint32_t picture_hash(std::string_view name) {
  // "#1A2B3C4D" gives 0x1A2B3C4D and "#+A2B3C4D" gives 0x0A2B3C4D. "#menu_bar" has the right
  // length but is not hexadecimal, so the whole name, "#" included, is hashed.
  if (name.size() == 9 && name[0] == '#') {
    auto digits = name[1] == '+' ? name.substr(2) : name.substr(1);
    if (auto v = hex_digits(digits)) return *v;
  }
  return assets::hash_name(name);
}

std::uint32_t font_page_picture(const assets::FontMaterial& page) { return assets::load_le32(page.data() + 108); }

std::array<Corner, 4> rect_corners(const std::array<float, 4>& rect, float degrees) {
  const auto [x0, y0, x1, y1] = rect;
  std::array<Corner, 4> c = {Corner{x0, y0}, Corner{x1, y0}, Corner{x1, y1}, Corner{x0, y1}};
  // Returning early keeps unrotated corners exactly as given, free of rounding. For (0, 0, 20, 10)
  // turned by 90, the top-left corner goes to about (15, -5).
  if (degrees == 0) return c;
  const float a = degrees * kRadiansPerDegree;
  const float ca = std::cos(a), sa = std::sin(a);
  const float mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  for (auto& p : c) {
    const float ox = p[0] - mx, oy = p[1] - my;
    p = {mx + ox * ca - oy * sa, my + ox * sa + oy * ca};
  }
  return c;
}

HudQuad solid_quad(const std::array<Corner, 4>& corners, const std::array<float, 4>& colour) {
  HudQuad q;
  q.corners = corners;
  q.uv = {Corner{0, 0}, Corner{1, 0}, Corner{1, 1}, Corner{0, 1}};
  q.colour = colour;
  return q;
}

HudQuad picture_quad(std::uint32_t picture, const std::array<Corner, 4>& corners, const std::array<Corner, 4>& uv,
                     const std::array<float, 4>& colour) {
  HudQuad q;
  q.textured = 1;
  q.picture = picture;
  q.corners = corners;
  q.uv = uv;
  q.colour = colour;
  return q;
}

HudQuad triangle_quad(bool textured, std::uint32_t picture, const std::array<Corner, 3>& corners,
                      const std::array<Corner, 3>& uv, const std::array<float, 4>& colour) {
  HudQuad q;
  q.textured = textured ? 1 : 0;
  // Clearing the hash of an untextured triangle keeps quads that draw alike equal under
  // operator==. The repeated corner leaves the other half of the quad without area.
  q.picture = textured ? picture : 0;
  q.corners = {corners[0], corners[1], corners[2], corners[2]};
  q.uv = {uv[0], uv[1], uv[2], uv[2]};
  q.colour = colour;
  return q;
}

}  // namespace kq::alpha::gamehud
