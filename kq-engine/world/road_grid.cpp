/*
 * Answers distance questions on the ground plane, ignoring height. insert_road_segment copies a
 * segment into the cells its widened bounds touch, and is_near_road then tests the segments of one
 * cell, so both must derive cells through road_grid_cell. The other two functions are independent
 * of that grid: one orders cells by distance, the other measures a box against a set of points.
 */
#include "kq-engine/world/road_grid.hpp"

#include <algorithm>
#include <cmath>

#include "kq-core/numeric.hpp"

namespace kq::engine {

namespace {

// Because is_near_road looks in the point's own cell alone, a query distance above this can miss a
// road in a neighbouring cell.
constexpr float kSegmentReach = 3.5f;
constexpr std::int64_t kMaxSegmentCells = 4096;

bool is_finite(const RoadSegment& s) {
  return std::isfinite(s.ax) && std::isfinite(s.az) && std::isfinite(s.bx) && std::isfinite(s.bz);
}

}  // namespace

// Cells are 32 units wide. Flooring rather than truncating puts -1 in cell -1 and keeps cell 0
// from being twice as wide.
std::int32_t road_grid_cell(float v) { return sat_cast<std::int32_t>(std::floor(v * 0.03125f)); }

std::vector<ReachedCell> select_cells_in_reach(const CellGrid& cells, float x, float z, float reach) {
  struct Kept {
    float d;
    ReachedCell cell;
  };
  std::vector<Kept> kept;
  for (const auto& [key, centre] : cells) {
    const float d = cell_box_distance(centre, x, z);
    // A NaN distance fails this test, which keeps it out of the sort, where it would break the
    // ordering.
    if (reach >= d) kept.push_back({d, {key, centre}});
  }
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    if (a.d != b.d) return a.d < b.d;
    return a.cell.key < b.cell.key;
  });
  std::vector<ReachedCell> out;
  out.reserve(kept.size());
  for (const auto& k : kept) out.push_back(k.cell);
  return out;
}

void insert_road_segment(RoadGrid& grid, const RoadSegment& s) {
  // A point that is not finite would saturate its cell to the i32 limits and ask for billions
  // of cells.
  if (!is_finite(s)) return;
  const std::int32_t x0 = road_grid_cell(nan_min(s.ax, s.bx) - kSegmentReach);
  const std::int32_t x1 = road_grid_cell(nan_max(s.ax, s.bx) + kSegmentReach);
  const std::int32_t z0 = road_grid_cell(nan_min(s.az, s.bz) - kSegmentReach);
  const std::int32_t z1 = road_grid_cell(nan_max(s.az, s.bz) + kSegmentReach);
  if (x1 < x0 || z1 < z0) return;
  // In 64 bits: the span of cells far apart overflows i32.
  const std::int64_t span = (std::int64_t(z1) - z0 + 1) * (std::int64_t(x1) - x0 + 1);
  // A segment over the limit is dropped whole, not clipped; 64 by 64 cells still passes.
  if (span > kMaxSegmentCells) return;
  for (std::int32_t cx = x0; cx <= x1; ++cx) {
    for (std::int32_t cz = z0; cz <= z1; ++cz) grid[GridCell{cx, cz}].push_back(s);
  }
}

bool is_near_road(const RoadGrid& grid, float x, float z, float distance) {
  auto it = grid.find(GridCell{road_grid_cell(x), road_grid_cell(z)});
  if (it == grid.end()) return false;
  const float limit = distance * distance;
  for (const auto& s : it->second) {
    const float ux = s.bx - s.ax, uz = s.bz - s.az;
    const float l = ux * ux + uz * uz;
    float t = 0.0f;
    // A segment of no length keeps t at 0 and is measured as a point, which avoids dividing by
    // zero.
    if (l > 0.0f) {
      t = ((x - s.ax) * ux + (z - s.az) * uz) / l;
      if (t < 0.0f) t = 0.0f;
      if (t > 1.0f) t = 1.0f;
    }
    const float qx = s.ax + t * ux - x, qz = s.az + t * uz - z;
    if (qx * qx + qz * qz < limit) return true;
  }
  return false;
}

std::optional<float> points_box_gap(std::span<const Vec3f> points, std::uint32_t count, const PointBox& box) {
  const std::size_t n = std::min<std::size_t>(count, points.size());
  if (n == 0) return std::nullopt;
  float lo_x = points[0][0], hi_x = points[0][0], lo_z = points[0][2], hi_z = points[0][2];
  for (std::size_t i = 1; i < n; ++i) {
    lo_x = nan_min(lo_x, points[i][0]);
    hi_x = nan_max(hi_x, points[i][0]);
    lo_z = nan_min(lo_z, points[i][2]);
    hi_z = nan_max(hi_z, points[i][2]);
  }
  // The gap is the furthest the box sticks out past the points' bounds on a side. With points
  // spanning 0 to 10 on both axes and a box of x 8 to 13, z 2 to 4, the four values are -8, 3, -2
  // and -6, so the gap is 3. A negative maximum means the box lies strictly inside, which gives no
  // result.
  float gap = lo_x - box.low[0];
  gap = nan_max(gap, box.high[0] - hi_x);
  gap = nan_max(gap, lo_z - box.low[2]);
  gap = nan_max(gap, box.high[2] - hi_z);
  if (!std::isfinite(gap) || gap < 0.0f) return std::nullopt;
  return gap;
}

}  // namespace kq::engine
