#include "kq-alpha/gamehud/radar_geometry.hpp"

#include <cmath>

#include "kq-core/numeric.hpp"

namespace kq::alpha::gamehud {

std::vector<Edge> ring_edges(std::span<const Ring> rings) {
  std::vector<Edge> out;
  out.reserve(4);
  for (const Ring& ring : rings) {
    const std::size_t n = ring.size();
    for (std::size_t i = 1; i <= n; ++i) {
      const RadarPoint& a = ring[i - 1];
      const RadarPoint& b = ring[i % n];
      // A horizontal edge never crosses a row; a NaN y compares unequal and is kept.
      if (a.y != b.y) out.push_back({a.x, a.y, b.x, b.y});
    }
  }
  return out;
}

std::vector<Crossing> row_edge_crossings(std::span<const Edge> edges, float row,
                                         const std::array<float, 3>& samples) {
  std::vector<Crossing> out;
  for (const Edge& e : edges) {
    // A NaN end takes the other end's y, so such an edge holds no row.
    const float lo = kq::nan_min(e.y0, e.y1);
    const float hi = kq::nan_max(e.y0, e.y1);
    if (!(lo <= row && row < hi)) continue;
    Crossing c;
    for (std::size_t i = 0; i < 3; ++i)
      c[i] = e.x0 + (e.x1 - e.x0) * (samples[i] - e.y0) / (e.y1 - e.y0);
    out.push_back(c);
  }
  return out;
}

std::vector<RadarPoint> project_radar_points(std::span<const RadarPoint> world,
                                             const RadarView& v) {
  std::vector<RadarPoint> out;
  out.reserve(world.size());
  const float lx = (v.min_x + v.max_x) / 2;
  const float ly = (v.min_y + v.max_y) / 2;
  // A point at the range's distance lands on the circle inscribed in the rectangle's width.
  const float k = (v.max_x - v.min_x) / 2 / v.range;
  const float theta = v.heading_degrees * kRadiansPerDegree;
  const float s = std::sin(theta), c = std::cos(theta);
  for (const RadarPoint& p : world) {
    const float dx = p.x - v.centre_x;
    const float dz = p.y - v.centre_z;
    out.push_back({lx + k * (s * dz - c * dx), ly - k * (c * dz + s * dx)});
  }
  return out;
}

}  // namespace kq::alpha::gamehud
