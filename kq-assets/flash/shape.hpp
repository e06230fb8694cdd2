#pragma once
// Shape characters (DefineShape to DefineShape4): styles and a flat list of edges read once at
// load, then tessellated into triangles: fills by a scanline decomposition under the non-zero
// winding rule, strokes as one quad per line segment. No anti-aliasing, joins or caps.
#include <cstdint>
#include <span>
#include <vector>

#include "kq-assets/flash/swf_records.hpp"

namespace kq::assets::flash {

struct ShapeEdge {
  bool curve = false;
  Point control;
  Point start;
  Point end;
  uint32_t fill0 = 0;  // global style indices, 0 for none
  uint32_t fill1 = 0;
  uint32_t line = 0;
  friend bool operator==(const ShapeEdge&, const ShapeEdge&) = default;
};

// Style index 0 of each list is a placeholder standing for no fill or no line; style arrays
// read later are appended and the indices read after them point into the appended part.
struct ShapeDefinition {
  uint16_t id = 0;
  SwfRect bounds;
  std::vector<FillStyle> fills;
  std::vector<LineStyle> lines;
  std::vector<ShapeEdge> edges;
};

inline constexpr uint32_t kFillTriangle = 0;
inline constexpr uint32_t kStrokeTriangle = 1;

struct ShapeTriangle {
  uint32_t kind = kFillTriangle;
  uint32_t style = 0;
  Point points[3];
  friend bool operator==(const ShapeTriangle&, const ShapeTriangle&) = default;
};

struct Segment {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
struct Triangle {
  Point p[3];
  friend bool operator==(const Triangle&, const Triangle&) = default;
};

// `version` 1 to 4 (DefineShape, DefineShape2, DefineShape3, DefineShape4). Never fails.
ShapeDefinition read_shape(std::span<const uint8_t> body, int version);
// Fills style by style, then strokes; at most kMaxShapeTriangles, with one log line when the
// shape would give more.
std::vector<ShapeTriangle> tessellate_shape(const ShapeDefinition& shape);
// Straight edges give their two points; curves 2 to 8 segments by their control polygon.
std::vector<Point> flatten_edge(const ShapeEdge& edge);
// Triangles one shape (or one drawn fill) gives at most. A crafted shape could otherwise ask
// for many millions; what passes the limit is dropped.
inline constexpr size_t kMaxShapeTriangles = 1'000'000;
// Non-zero winding fill of directed segments: one trapezoid (two triangles) per run of bands in
// which the same two segments bound a span, at most `limit` triangles; `stopped` tells whether
// the limit dropped some.
std::vector<Triangle> fill_scanline_triangles(std::span<const Segment> segments,
                                              size_t limit = kMaxShapeTriangles,
                                              bool* stopped = nullptr);

// Steps of the scanline fill.
struct ScanlineCrossing {
  float xa = 0;  // x at the first height
  float xb = 0;  // x at the second height
  int32_t winding = 0;
  friend bool operator==(const ScanlineCrossing&, const ScanlineCrossing&) = default;
};
// The crossings of the non-horizontal segments that span the reference height `y`, with their
// x at heights `ya` and `yb`.
std::vector<ScanlineCrossing> scanline_crossings(std::span<const Segment> edges, float y, float ya,
                                                 float yb);
// B(i / n) for i from `first` to `last`, in f32.
std::vector<Point> quadratic_curve_points(Point start, Point control, Point end, uint32_t n,
                                          uint32_t first, uint32_t last);
// The leading values, every point's y, then the trailing values.
std::vector<float> collect_point_ys(std::span<const float> leading, std::span<const Point> points,
                                    std::span<const float> trailing);

void debug_fmt(DebugFormatter& f, const ShapeEdge& v);
void debug_fmt(DebugFormatter& f, const ShapeTriangle& v);
void debug_fmt(DebugFormatter& f, const Triangle& v);
void debug_fmt(DebugFormatter& f, const ScanlineCrossing& v);

}  // namespace kq::assets::flash
