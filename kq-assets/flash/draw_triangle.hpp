#pragma once
// The one output record of all Flash drawing, and the operations that make and filter it:
// shape triangles with their styles, triangles clipped to a rectangle, textured quads, and
// clipping against a mask's triangles on the CPU.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kq-assets/flash/shape.hpp"
#include "kq-assets/flash/swf_records.hpp"

namespace kq::assets::flash {

struct DrawTriangle {
  std::optional<std::string> texture;  // absent for a flat colour
  std::array<Point, 3> positions{};
  std::array<Point, 3> uvs{};
  Rgba colour;
  uint8_t flag = 0;  // 1: multiply blending
  friend bool operator==(const DrawTriangle&, const DrawTriangle&) = default;
};
void debug_fmt(DebugFormatter& f, const DrawTriangle& v);

struct ClipBox {
  float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  friend bool operator==(const ClipBox&, const ClipBox&) = default;
};
using ClipRect = std::optional<ClipBox>;

// A picture the movie shows: the texture name the HUD side resolves, its size in pixels and
// the part of the named picture it covers.
struct ImageEntry {
  std::string name;
  float width = 0;
  float height = 0;
  std::array<float, 4> uv{0, 0, 1, 1};  // u0, v0, u1, v1
  friend bool operator==(const ImageEntry&, const ImageEntry&) = default;
};
void debug_fmt(DebugFormatter& f, const ImageEntry& v);
using ImageTable = std::unordered_map<uint16_t, ImageEntry>;

void draw_shape_triangles(std::vector<DrawTriangle>& out, std::span<const ShapeTriangle> triangles,
                          std::span<const FillStyle> fills, std::span<const LineStyle> lines,
                          const ImageTable& images, const SwfMatrix& matrix,
                          const ColorTransform& cx, const ClipRect& clip);

void push_clipped_triangle(std::vector<DrawTriangle>& out, const std::array<Point, 3>& positions,
                           const std::array<Point, 3>& uvs, const Rgba& colour,
                           const std::optional<std::string>& texture, const ClipRect& clip);

void push_textured_quad(std::vector<DrawTriangle>& out, const ClipRect& clip,
                        const SwfMatrix& matrix, float x0, float y0, float x1, float y1, float u0,
                        float v0, float u1, float v1, const Rgba& colour,
                        const std::optional<std::string>& texture);

using MaskTriangle = std::array<Point, 3>;
// Keeps what lies under the mask; an empty mask hides everything.
std::vector<DrawTriangle> clip_to_mask(std::span<const DrawTriangle> triangles,
                                       std::span<const MaskTriangle> mask);

// Whether the point lies in the triangle of either winding, its edges included.
bool triangle_contains(const std::array<Point, 3>& triangle, Point p);

// xmin, ymin, xmax, ymax.
using Bounds = std::array<float, 4>;
// The rectangle grown to hold every position of the triangles; a NaN never replaces a bound.
Bounds extend_bounds(Bounds rect, std::span<const DrawTriangle> triangles);

}  // namespace kq::assets::flash
