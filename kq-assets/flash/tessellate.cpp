/*
 * Turns a shape's fills and outlines into triangles. tessellate_shape flattens each edge to points
 * once, then hands the directed segments of each fill style to fill_scanline_triangles, which
 * sweeps them in horizontal bands under the non-zero winding rule. Strokes follow as one quad per
 * flattened piece, so they come after the fills in the output. Fills and strokes draw on one
 * budget of kMaxShapeTriangles; running out logs the shape and returns what was made so far.
 */
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "kq-assets/flash/shape.hpp"
#include "kq-assets/log_prefix.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"

namespace kq::assets::flash {

namespace {

float length(float x, float y) { return std::sqrt(x * x + y * y); }

// What the fill walks per band: a segment's x at the band's top and bottom.
struct Crossing {
  float xa = 0, xb = 0;
  // +1 where the segment runs towards larger y, -1 where it runs towards smaller y.
  int32_t winding = 0;
  // Index into the caller's segments, used to recognise the same side again in the next band.
  uint32_t segment = 0;
};

void log_stopped_shape(const ShapeDefinition& shape) {
  kq::log_line(kq::format("{}{} stopped at {} triangles", kShapeLog, shape.id, kMaxShapeTriangles));
}

}  // namespace

// Evaluates the curve at t = i/n for i from first to last inclusive, so a caller can ask for part
// of it. The weights sum to 1: with n = 2 and i = 1 they are 0.25, 0.5 and 0.25. At i = 0 and i =
// n two weights are zero, so finite curves meet their neighbours exactly at the ends.
std::vector<Point> quadratic_curve_points(Point s, Point c, Point e, uint32_t n, uint32_t first,
                                          uint32_t last) {
  std::vector<Point> out;
  if (first > last || n == 0) return out;
  out.reserve(last - first + 1);
  // The counter is wider than `last`, so the loop still ends when last is the largest uint32_t.
  for (uint64_t i = first; i <= last; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n);
    float u = 1.0f - t;
    float ws = u * u, wc = 2.0f * u * t, we = t * t;
    out.push_back({ws * s.x + wc * c.x + we * e.x, ws * s.y + wc * c.y + we * e.y});
  }
  return out;
}

// A straight edge stays two points. A curve gets one piece per 4 units of its control polygon,
// rounded up and held to 2..8: a length of 20 gives 5 pieces and 6 points, and lengths above 28
// give 8.
std::vector<Point> flatten_edge(const ShapeEdge& edge) {
  if (!edge.curve) return {edge.start, edge.end};
  float len = length(edge.control.x - edge.start.x, edge.control.y - edge.start.y) +
              length(edge.end.x - edge.control.x, edge.end.y - edge.control.y);
  uint32_t n = sat_cast<uint32_t>(std::ceil(len * 0.25f));
  n = std::clamp<uint32_t>(n, 2, 8);
  return quadratic_curve_points(edge.start, edge.control, edge.end, n, 0, n);
}

// Joins the three sources in order; the result is neither sorted nor freed of duplicates.
std::vector<float> collect_point_ys(std::span<const float> leading, std::span<const Point> points,
                                    std::span<const float> trailing) {
  std::vector<float> out;
  out.reserve(leading.size() + points.size() + trailing.size());
  out.insert(out.end(), leading.begin(), leading.end());
  for (const Point& p : points) out.push_back(p.y);
  out.insert(out.end(), trailing.begin(), trailing.end());
  return out;
}

// Finds the segments that reach height y and gives their x at ya and yb, which are extrapolated if
// those lie beyond the segment. Both ends count, so a y on a shared vertex reports both
// neighbours. Results keep segment order, not x order. The segment (0,0)-(10,10) with ya = 2 and
// yb = 4 gives x 2 and 4 with winding 1.
std::vector<ScanlineCrossing> scanline_crossings(std::span<const Segment> edges, float y, float ya,
                                                 float yb) {
  std::vector<ScanlineCrossing> out;
  for (const Segment& s : edges) {
    // A horizontal segment has no single x at a height, and dy would be a zero divisor below.
    if (s.y0 == s.y1) continue;
    float lo = s.y0 < s.y1 ? s.y0 : s.y1;
    float hi = s.y0 < s.y1 ? s.y1 : s.y0;
    if (!(lo <= y && y <= hi)) continue;
    float dy = s.y1 - s.y0;
    float xa = s.x0 + (s.x1 - s.x0) * (ya - s.y0) / dy;
    float xb = s.x0 + (s.x1 - s.x0) * (yb - s.y0) / dy;
    out.push_back({xa, xb, s.y0 < s.y1 ? 1 : -1});
  }
  return out;
}

std::vector<Triangle> fill_scanline_triangles(std::span<const Segment> segments, size_t limit,
                                              bool* stopped) {
  std::vector<Triangle> out;
  // Set before the early returns, so input without any area reports that it was not stopped.
  if (stopped) *stopped = false;
  std::vector<float> stops;
  stops.reserve(segments.size() * 2);
  for (const Segment& s : segments) {
    stops.push_back(s.y0);
    stops.push_back(s.y1);
  }
  if (stops.size() < 2) return out;
  // Plain < is no valid sort order once a NaN is present; the total order keeps the sort well
  // defined.
  std::stable_sort(stops.begin(), stops.end(), TotalLess{});
  std::vector<float> kept;
  for (float v : stops) {
    // Compares with the last stop kept, not the last one seen, so a run of close values cannot
    // collapse without bound: 0, 0.00006, 0.00012 keeps the first and the third.
    if (!kept.empty() && std::fabs(v - kept.back()) < 1e-4f) continue;
    kept.push_back(v);
  }
  if (kept.size() < 2) return out;
  // The segments that can cross a band, kept in segment order: bands come in ascending y, so
  // a segment joins once the bands reach its lower end and leaves for good past its upper end.
  // This gives the crossings of scanning every segment in every band, without its cost.
  std::vector<uint32_t> by_low;
  by_low.reserve(segments.size());
  for (uint32_t k = 0; k < segments.size(); ++k) {
    const Segment& s = segments[k];
    // Horizontal segments would divide by zero, and NaN ends would break the ordering by low end
    // below.
    if (s.y0 == s.y1 || std::isnan(s.y0) || std::isnan(s.y1)) continue;
    by_low.push_back(k);
  }
  auto low = [&](uint32_t k) { return std::min(segments[k].y0, segments[k].y1); };
  auto high = [&](uint32_t k) { return std::max(segments[k].y0, segments[k].y1); };
  std::stable_sort(by_low.begin(), by_low.end(), [&](uint32_t a, uint32_t b) { return low(a) < low(b); });

  // A span between the same two segments in consecutive bands is one trapezoid: both sides are
  // straight across the bands, so its corners are where they meet the first band's top and the
  // last band's bottom. Merging keeps the triangle count in step with the edges, not with
  // bands times edges (a comb's teeth would otherwise cost a quad per band each).
  struct Trapezoid {
    uint32_t left = 0, right = 0;  // segment indices
    bool carried = false;          // goes on in the band being walked
    float ya = 0, left_xa = 0, right_xa = 0;
    float yb = 0, left_xb = 0, right_xb = 0;
  };
  std::vector<Trapezoid> open, next_open;
  std::unordered_map<uint64_t, size_t> open_by_pair;
  // The order matters: left goes in the high half, so two sides that swap places make a new key.
  auto pair_key = [](uint32_t l, uint32_t r) { return (uint64_t{l} << 32) | r; };
  bool full = false;
  auto emit = [&](const Trapezoid& t) {
    if (full) return;
    // Added on the left because limit - 2 would wrap for a limit of 0 or 1. A trapezoid goes in
    // whole or not at all, and one that exactly fills the limit does not count as stopped.
    if (out.size() + 2 > limit) {
      full = true;
      return;
    }
    out.push_back(Triangle{{{t.left_xa, t.ya}, {t.right_xa, t.ya}, {t.right_xb, t.yb}}});
    out.push_back(Triangle{{{t.left_xa, t.ya}, {t.right_xb, t.yb}, {t.left_xb, t.yb}}});
  };

  std::vector<uint32_t> active;
  std::vector<Crossing> crossings;
  size_t next = 0;
  for (size_t i = 0; i + 1 < kept.size() && !full; ++i) {
    float ya = kept[i], yb = kept[i + 1];
    float ymid = (ya + yb) * 0.5f;
    // Happens for a NaN stop, or for a band from minus to plus infinity. The open trapezoids end
    // at their last good band, and nothing may be merged across the gap.
    if (std::isnan(ymid)) {
      for (const Trapezoid& t : open) emit(t);
      open.clear();
      open_by_pair.clear();
      continue;
    }
    // Joining comes before leaving: a short segment lying wholly between the last midpoint and
    // this one is added here and dropped again by the erase below.
    while (next < by_low.size() && low(by_low[next]) <= ymid) {
      uint32_t k = by_low[next++];
      // Inserting by index keeps `active` in segment order, which the stable sort then uses to
      // settle equal x positions.
      active.insert(std::upper_bound(active.begin(), active.end(), k), k);
    }
    std::erase_if(active, [&](uint32_t k) { return high(k) < ymid; });
    crossings.clear();
    for (uint32_t k : active) {
      const Segment& s = segments[k];
      float dy = s.y1 - s.y0;
      crossings.push_back({s.x0 + (s.x1 - s.x0) * (ya - s.y0) / dy,
                           s.x0 + (s.x1 - s.x0) * (yb - s.y0) / dy, s.y0 < s.y1 ? 1 : -1, k});
    }
    std::stable_sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
      // xa + xb is twice the x at the middle of the band, so this orders the sides by where they
      // stand at mid-height.
      return total_cmp(a.xa + a.xb, b.xa + b.xb) < 0;
    });
    next_open.clear();
    int32_t winding = 0;
    const Crossing* left = nullptr;
    for (const Crossing& c : crossings) {
      // A span opens where the running winding leaves 0 and closes where it returns to 0. Windings
      // +1, +1, -1, -1 make one span from the first to the fourth crossing, so overlapping
      // outlines are not filled twice.
      int32_t before = winding;
      winding += c.winding;
      if (before == 0 && winding != 0) {
        left = &c;
      } else if (before != 0 && winding == 0 && left) {
        auto it = open_by_pair.find(pair_key(left->segment, c.segment));
        if (it != open_by_pair.end()) {
          // The copy moves on with its bottom stretched to this band, and the old entry is marked
          // so it is not emitted. A square crossed by an extra stop at mid-height thus stays 2
          // triangles instead of 4.
          Trapezoid t = open[it->second];
          t.carried = false;
          t.yb = yb;
          t.left_xb = left->xb;
          t.right_xb = c.xb;
          open[it->second].carried = true;
          next_open.push_back(t);
        } else {
          next_open.push_back(
              {left->segment, c.segment, false, ya, left->xa, c.xa, yb, left->xb, c.xb});
        }
        left = nullptr;
      }
    }
    for (const Trapezoid& t : open)
      if (!t.carried) emit(t);
    // The map holds indices into `open`, so it must be rebuilt after the swap. A segment crosses a
    // band once, so no pair occurs twice.
    std::swap(open, next_open);
    open_by_pair.clear();
    for (size_t k = 0; k < open.size(); ++k) open_by_pair.emplace(pair_key(open[k].left, open[k].right), k);
  }
  // Trapezoids that reach the last band have no later band to end them.
  for (const Trapezoid& t : open) emit(t);
  if (stopped) *stopped = full;
  return out;
}

std::vector<ShapeTriangle> tessellate_shape(const ShapeDefinition& shape) {
  std::vector<std::vector<Point>> flat;
  flat.reserve(shape.edges.size());
  for (const ShapeEdge& e : shape.edges) flat.push_back(flatten_edge(e));

  // The edges of each fill style, in edge order, so that styles no edge uses cost nothing.
  std::vector<std::vector<uint32_t>> by_fill(shape.fills.size());
  for (size_t k = 0; k < shape.edges.size(); ++k) {
    const ShapeEdge& e = shape.edges[k];
    // With the same fill on both sides the edge bounds nothing; its two opposite directions would
    // cancel. Skipping it also means exactly one side matches in each list below.
    if (e.fill0 == e.fill1) continue;
    if (e.fill0 != 0 && e.fill0 < by_fill.size()) by_fill[e.fill0].push_back(static_cast<uint32_t>(k));
    if (e.fill1 != 0 && e.fill1 < by_fill.size()) by_fill[e.fill1].push_back(static_cast<uint32_t>(k));
  }

  std::vector<ShapeTriangle> out;
  std::vector<Segment> segments;
  // Style 0 stands for no fill, so index 0 of `fills` is never drawn.
  for (uint32_t s = 1; s < shape.fills.size(); ++s) {
    if (by_fill[s].empty()) continue;
    segments.clear();
    for (uint32_t k : by_fill[s]) {
      const ShapeEdge& e = shape.edges[k];
      bool right = e.fill1 == s;
      const auto& pts = flat[k];
      for (size_t i = 0; i + 1 < pts.size(); ++i) {
        // Fill1 edges keep their direction and fill0 edges are reversed, so the outline of one
        // fill turns consistently whichever side each edge recorded. Non-zero winding depends on
        // this. An edge between fills 1 and 2 is in both lists, once each way.
        if (right) segments.push_back({pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y});
        else segments.push_back({pts[i + 1].x, pts[i + 1].y, pts[i].x, pts[i].y});
      }
    }
    bool fill_stopped = false;
    // The size of `out` never exceeds the maximum, so this subtraction cannot wrap.
    for (const Triangle& t : fill_scanline_triangles(segments, kMaxShapeTriangles - out.size(),
                                                     &fill_stopped)) {
      out.push_back(ShapeTriangle{kFillTriangle, s, {t.p[0], t.p[1], t.p[2]}});
    }
    if (fill_stopped) {
      log_stopped_shape(shape);
      return out;
    }
  }
  for (size_t k = 0; k < shape.edges.size(); ++k) {
    const ShapeEdge& e = shape.edges[k];
    const auto& pts = flat[k];
    if (e.line == 0 || pts.size() < 2) continue;
    float w = e.line < shape.lines.size() ? 0.5f * shape.lines[e.line].width : 0.5f;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      Point p0 = pts[i], p1 = pts[i + 1];
      float dx = p1.x - p0.x, dy = p1.y - p0.y;
      // Keeps a zero-length piece from dividing by zero; its normal is then zero and the quad has
      // no area.
      float len = std::max(length(dx, dy), 1e-6f);
      // The normal scaled to half the width: from (0,0) to (10,0) at width 2 it is (0,1), giving a
      // quad from y = 1 to y = -1.
      Point n{-dy / len * w, dx / len * w};
      Point a{p0.x + n.x, p0.y + n.y}, b{p1.x + n.x, p1.y + n.y};
      Point c{p1.x - n.x, p1.y - n.y}, d{p0.x - n.x, p0.y - n.y};
      if (out.size() + 2 > kMaxShapeTriangles) {
        log_stopped_shape(shape);
        return out;
      }
      out.push_back(ShapeTriangle{kStrokeTriangle, e.line, {a, b, c}});
      out.push_back(ShapeTriangle{kStrokeTriangle, e.line, {a, c, d}});
    }
  }
  return out;
}

}  // namespace kq::assets::flash
