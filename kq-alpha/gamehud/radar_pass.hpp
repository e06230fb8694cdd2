#pragma once
// The circular radar of the game HUD: its frame, the terrain disc turned with the view, the
// island's roads (solid when paved, dashes fixed to the road otherwise) and the scripts'
// regions, cut at the rim, then the frame's blips and the player marker.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kq-alpha/gamehud/hud_quad.hpp"
#include "kq-game/gui/draw_list.hpp"

namespace kq::alpha::gamehud {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

using WorldXZ = std::array<float, 2>;  // world x, z in metres

struct RadarPath {
  std::uint32_t width_kind = 0;  // 1: `width` holds metres
  float width = 0;
  std::vector<WorldXZ> points;
  float min_x = 0, min_z = 0, max_x = 0, max_z = 0;
  bool paved = false;
  friend bool operator==(const RadarPath&, const RadarPath&) = default;
};

struct RadarRegion {
  std::vector<WorldXZ> points;
  std::array<float, 4> fill{};
  std::array<float, 4> outline{};
  bool invert = false;
  friend bool operator==(const RadarRegion&, const RadarRegion&) = default;
};

struct RadarBlip {
  std::string icon;
  float x = 0, y = 0, z = 0;
  std::array<std::uint8_t, 4> colour{255, 255, 255, 255};
  friend bool operator==(const RadarBlip&, const RadarBlip&) = default;
};

inline constexpr float kDefaultRadarRange = 150.0f;

// Appends one radar for the item; nothing without a position.
void radar_pass(const game::gui::PaintMinimap& item, std::span<const RadarRegion> regions,
                std::span<const RadarPath> paths, std::span<const RadarBlip> blips, HudDrawList& out);

// The range the radar spans: the item's when it has a positive one, else the default (a
// script may set 0 or below, which would put the corners at infinity).
float radar_range(const game::gui::PaintMinimap& item);

// The part [t0, t1] of the screen segment from p along d that lies inside the circle, or none.
// `strict` drops a tangent (a zero discriminant), as the region outlines do.
std::optional<std::array<float, 2>> cut_to_circle(Corner p, Corner d, Corner centre, float radius, bool strict);

// Sutherland-Hodgman clipping of a polygon against a convex one, keeping the side of each edge
// on which `inside` lies.
std::vector<Corner> clip_to_convex(std::vector<Corner> poly, std::span<const Corner> clip, Corner inside);

// Even-odd trapezoids of the contours between the scanlines `top` and `bottom`, as four-corner
// polygons (xa at y0, xb at y0, xb at y1, xa at y1).
std::vector<std::array<Corner, 4>> even_odd_trapezoids(std::span<const std::vector<Corner>> contours, float top,
                                                       float bottom);

}  // namespace kq::alpha::gamehud
