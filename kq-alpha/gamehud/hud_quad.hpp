#pragma once
// The HUD draw list: quads over the 3D view, each untextured or textured by a picture named by
// its hash, and the list of pictures the frame uses, in the order they were met.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kq-assets/table/font.hpp"

namespace kq::alpha::gamehud {

using Corner = std::array<float, 2>;

struct HudQuad {
  std::uint32_t textured = 0;  // 1: drawn with `picture`
  std::uint32_t picture = 0;   // NameHash of the picture
  std::array<Corner, 4> corners{};  // top-left, top-right, bottom-right, bottom-left
  std::array<Corner, 4> uv{};
  std::array<float, 4> colour{1, 1, 1, 1};  // 0..1, multiplied with the picture
  std::uint8_t multiply = 0;  // drawn in the multiply pass
  friend bool operator==(const HudQuad&, const HudQuad&) = default;
};

struct HudDrawList {
  std::vector<HudQuad> quads;
  std::vector<std::uint32_t> pictures;
};

// "#" and 8 hexadecimal digits, or "#+" and 7, is the picture's hash itself; any other name is
// hashed with the name hash.
std::uint32_t picture_hash(std::string_view name);

// The picture of a font page: the word at byte 108 of its material record.
std::uint32_t font_page_picture(const assets::FontMaterial& page);

// The rectangle (x0, y0, x1, y1) as four corners, turned about its centre by `degrees`
// (clockwise on screen) unless that is 0.
std::array<Corner, 4> rect_corners(const std::array<float, 4>& rect, float degrees);
// Corners of an untextured quad (picture coordinates 0..1) or a textured one.
HudQuad solid_quad(const std::array<Corner, 4>& corners, const std::array<float, 4>& colour);
HudQuad picture_quad(std::uint32_t picture, const std::array<Corner, 4>& corners,
                     const std::array<Corner, 4>& uv, const std::array<float, 4>& colour);
// A triangle as a quad whose fourth corner repeats the third.
HudQuad triangle_quad(bool textured, std::uint32_t picture, const std::array<Corner, 3>& corners,
                      const std::array<Corner, 3>& uv, const std::array<float, 4>& colour);

}  // namespace kq::alpha::gamehud
