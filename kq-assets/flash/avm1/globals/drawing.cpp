// The MovieClip drawing API: strokes as quads per segment and fills through the scanline
// filler, appended to the clip's drawn triangles.
#include <algorithm>
#include <cmath>

#include "kq-assets/flash/avm1/convert.hpp"
#include "kq-assets/flash/avm1/library.hpp"
#include "kq-assets/flash/draw_triangle.hpp"

namespace kq::assets::flash::avm1 {

namespace {

// Turns script drawing calls into flat triangles appended to a clip's drawn_triangles. The state
// between calls lives in in.drawing, keyed by clip: pen, line style, fill style and the pending
// fill path. Strokes are emitted at once, segment by segment, while fill segments collect until
// endFill or the next beginFill commits them, so a fill is appended after the strokes of its own
// outline. Arguments are converted before state is changed, because conversion goes through the
// interpreter.
Rgba rgb_of(double n, double alpha_arg, bool alpha_given) {
  // Negative numbers and NaN fail the comparison and give black.
  uint32_t v = n > 0 ? count_of(n) : 0;
  float a = 1;
  // Alpha is a percentage: 50 gives 0.5, 250 is clamped to 1, and NaN counts as opaque.
  if (alpha_given) a = std::isnan(alpha_arg) ? 1.f : std::clamp(static_cast<float>(alpha_arg / 100), 0.f, 1.f);
  return Rgba{static_cast<float>((v >> 16) & 255) / 255, static_cast<float>((v >> 8) & 255) / 255,
              static_cast<float>(v & 255) / 255, a};
}

bool differs(Point a, Point b) { return !(a.x == b.x && a.y == b.y); }

// Joins the last end point to the start of the first segment. The comparison is exact, and a path
// whose ends already meet gains nothing.
void close_path(std::vector<Segment>& path) {
  if (path.empty()) return;
  Point end{path.back().x1, path.back().y1}, start{path.front().x0, path.front().y0};
  if (differs(end, start)) path.push_back({end.x, end.y, start.x, start.y});
}

void push_flat(std::vector<DrawTriangle>& out, const std::array<Point, 3>& pos, const Rgba& c) {
  push_clipped_triangle(out, pos, {}, c, std::nullopt, std::nullopt);
}

// Fills the collected path and empties it, but leaves fill_on for the caller to change. The lookup
// uses find so that a clip that never drew gets no state entry.
void commit_fill(Interpreter& in, Player& p, uint32_t clip) {
  auto it = in.drawing.find(clip);
  if (it == in.drawing.end()) return;
  DrawingState& st = it->second;
  if (!st.fill_on) {
    st.path.clear();
    return;
  }
  std::vector<Segment> path = std::move(st.path);
  // A moved-from vector has no promised contents, so it is cleared before reuse.
  st.path.clear();
  close_path(path);
  bool stopped = false;
  std::vector<Triangle> tris = fill_scanline_triangles(path, kMaxShapeTriangles, &stopped);
  // Hitting the triangle limit is reported, and the triangles made up to then are still drawn.
  if (stopped)
    in.messages.push_back("fill stopped at " + std::to_string(kMaxShapeTriangles) + " triangles");
  if (DisplayObject* o = p.live(clip))
    for (const Triangle& t : tris) push_flat(o->drawn_triangles, {t.p[0], t.p[1], t.p[2]}, st.fill_color);
}

// Moves the pen and records the fill edge even when no stroke is drawn, so later segments start
// from the right point.
void draw_segment(Interpreter& in, Player& p, uint32_t clip, Point to) {
  DrawingState& st = in.drawing[clip];
  Point from = st.pen;
  st.pen = to;
  if (st.fill_on) st.path.push_back({from.x, from.y, to.x, to.y});
  DisplayObject* o = p.live(clip);
  if (!st.line_on || !o) return;
  // Half the width goes to each side of the segment; widths below 1 are drawn as 1.
  float w = std::max(st.line_width, 1.f) * 0.5f;
  float dx = to.x - from.x, dy = to.y - from.y;
  // The lower bound keeps a zero-length segment from dividing by zero.
  float len = std::max(std::hypot(dx, dy), 1e-6f);
  // The normal scaled to half the width. From (0,0) to (10,0) at width 4 it is (0,2), giving
  // corners (0,2), (10,2), (10,-2) and (0,-2), split into two triangles along a-c.
  Point n{-dy / len * w, dx / len * w};
  Point a{from.x + n.x, from.y + n.y}, b{to.x + n.x, to.y + n.y}, c{to.x - n.x, to.y - n.y},
      d{from.x - n.x, from.y - n.y};
  push_flat(o->drawn_triangles, {a, b, c}, st.line_color);
  push_flat(o->drawn_triangles, {a, c, d}, st.line_color);
}

float f32(double v) { return static_cast<float>(v); }

ScriptValue mc_line_style(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  auto clip = value_as_clip(self);
  if (!clip) return {};
  DrawingState& st = in.drawing[*clip];
  if (!args.empty() && !args[0].is_undefined()) {
    double w = arg_number(in, p, args, 0);
    double rgb = arg_number(in, p, args, 1);
    double alpha = args.size() >= 3 ? arg_number(in, p, args, 2) : 100;
    // Looked up afresh because converting the arguments may run script, and a clear call there
    // would erase the entry that st refers to.
    DrawingState& s = in.drawing[*clip];
    s.line_width = std::isnan(w) ? 1.f : f32(w);
    s.line_color = rgb_of(rgb, alpha, true);
    s.line_on = true;
  } else {
    st.line_on = false;
  }
  return {};
}

ScriptValue mc_begin_fill(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  auto clip = value_as_clip(self);
  if (!clip) return {};
  // Commits a fill still open while its old colour is in place.
  commit_fill(in, p, *clip);
  if (!args.empty()) {
    double rgb = arg_number(in, p, args, 0);
    double alpha = args.size() == 1 ? 100 : arg_number(in, p, args, 1);
    DrawingState& st = in.drawing[*clip];
    st.fill_color = rgb_of(rgb, alpha, true);
    st.fill_on = true;
  } else {
    in.drawing[*clip].fill_on = false;
  }
  // Starts the new fill from an empty path, whatever was added while the arguments were converted.
  in.drawing[*clip].path.clear();
  return {};
}

ScriptValue mc_end_fill(Interpreter& in, Player& p, const ScriptValue& self, Args) {
  auto clip = value_as_clip(self);
  if (!clip) return {};
  commit_fill(in, p, *clip);
  // Must follow commit_fill, which throws the path away when the fill is off.
  in.drawing[*clip].fill_on = false;
  return {};
}

ScriptValue mc_move_to(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  auto clip = value_as_clip(self);
  if (!clip) return {};
  double x = arg_number(in, p, args, 0), y = arg_number(in, p, args, 1);
  DrawingState& st = in.drawing[*clip];
  // Closes the current contour in the fill path only, with no stroke. The path is not committed,
  // so contours on both sides of a moveTo belong to one fill.
  if (st.fill_on) close_path(st.path);
  st.pen = Point{f32(x), f32(y)};
  return {};
}

ScriptValue mc_line_to(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  auto clip = value_as_clip(self);
  if (!clip) return {};
  double x = arg_number(in, p, args, 0), y = arg_number(in, p, args, 1);
  draw_segment(in, p, *clip, Point{f32(x), f32(y)});
  return {};
}

ScriptValue mc_curve_to(Interpreter& in, Player& p, const ScriptValue& self, Args args) {
  auto clip = value_as_clip(self);
  if (!clip) return {};
  float cx = f32(arg_number(in, p, args, 0)), cy = f32(arg_number(in, p, args, 1));
  float ax = f32(arg_number(in, p, args, 2)), ay = f32(arg_number(in, p, args, 3));
  // The start is copied because each draw_segment call moves the pen.
  Point s = in.drawing[*clip].pen;
  // Samples the quadratic curve at eight even steps and draws straight pieces. From (0,0) with
  // control (10,20) and end (20,0), step 4 has t = 0.5 and lands on (10,10); step 8 has u = 0 and
  // lands on the end point.
  for (int i = 1; i <= 8; ++i) {
    float t = static_cast<float>(i) * 0.125f, u = 1 - t;
    draw_segment(in, p, *clip,
                 Point{u * u * s.x + 2 * u * t * cx + t * t * ax, u * u * s.y + 2 * u * t * cy + t * t * ay});
  }
  return {};
}

ScriptValue mc_clear(Interpreter& in, Player& p, const ScriptValue& self, Args) {
  auto clip = value_as_clip(self);
  if (!clip) return {};
  // Drops pen, styles and any uncommitted fill together, so the next call starts from a default
  // state.
  in.drawing.erase(*clip);
  if (DisplayObject* o = p.live(*clip)) o->drawn_triangles.clear();
  return {};
}

constexpr LibraryEntry kDrawingMethods[] = {
    {"lineStyle", mc_line_style}, {"beginFill", mc_begin_fill}, {"endFill", mc_end_fill},
    {"moveTo", mc_move_to},       {"lineTo", mc_line_to},       {"curveTo", mc_curve_to},
    {"clear", mc_clear},
};
}  // namespace

std::span<const LibraryEntry> drawing_methods() { return kDrawingMethods; }

}  // namespace kq::assets::flash::avm1
