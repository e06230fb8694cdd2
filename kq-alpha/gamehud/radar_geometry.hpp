#pragma once
// The radar's geometry: the region polygons' edges, where they cross a fill row, and world
// points placed on the radar's disc. No state; only the result lists are allocated.
#include <array>
#include <span>
#include <vector>

namespace kq::alpha::gamehud {

struct RadarPoint {
  float x = 0;
  float y = 0;
  friend bool operator==(const RadarPoint&, const RadarPoint&) = default;
};

// A closed polygon: the last point connects back to the first.
using Ring = std::vector<RadarPoint>;

struct Edge {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const Edge&, const Edge&) = default;
};

// One edge's x at the three sample heights of a row.
using Crossing = std::array<float, 3>;

struct RadarView {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;  // screen rectangle
  float centre_x = 0, centre_y = 0, centre_z = 0;    // in the world; y is not used
  float heading_degrees = 0;
  float range = 0;  // world units from the centre to the disc's edge
};

// The rings' edges that are not horizontal, ring by ring, each ring's closing edge last.
std::vector<Edge> ring_edges(std::span<const Ring> rings);

// For each edge whose y range holds `row` (lower end included, upper excluded), its x at the
// three sample heights, in edge order.
std::vector<Crossing> row_edge_crossings(std::span<const Edge> edges, float row,
                                         const std::array<float, 3>& samples);

// World points (x, z) on the radar's screen, one per point, in order.
std::vector<RadarPoint> project_radar_points(std::span<const RadarPoint> world,
                                             const RadarView& view);

}  // namespace kq::alpha::gamehud
