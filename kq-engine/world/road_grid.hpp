#pragma once
// Spatial services over the x-z plane: the terrain cells within reach of a point, nearest
// first, and the road clearance grid of 32-unit cells that answers "is this point near a road"
// by looking at one cell.
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "kq-engine/world/stream_steps.hpp"
#include "kq-engine/world/world_records.hpp"

namespace kq::engine {

struct ReachedCell {
  std::uint32_t key = 0;
  Vec3f centre{};
  friend bool operator==(const ReachedCell&, const ReachedCell&) = default;
};

struct RoadSegment {
  float ax = 0.0f, az = 0.0f, bx = 0.0f, bz = 0.0f;
  friend bool operator==(const RoadSegment&, const RoadSegment&) = default;
};

struct GridCell {
  std::int32_t cx = 0, cz = 0;
  friend bool operator==(const GridCell&, const GridCell&) = default;
};

struct GridCellHash {
  std::size_t operator()(const GridCell& c) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t(std::uint32_t(c.cx)) << 32) | std::uint32_t(c.cz));
  }
};

// Cells that never received a segment are absent; each list keeps the order of entry.
using RoadGrid = std::unordered_map<GridCell, std::vector<RoadSegment>, GridCellHash>;

struct PointBox {
  Vec3f low{};
  Vec3f high{};
};

// The grid cell of a coordinate: floor(v / 32), saturated to i32 (NaN gives 0).
std::int32_t road_grid_cell(float v);

// The cells whose 400 x 400 square lies within `reach` of (x, z), by distance and then key.
std::vector<ReachedCell> select_cells_in_reach(const CellGrid& cells, float x, float z, float reach);

// Enters the segment into every cell within 3.5 units of its bounds; a segment spanning more
// than 4096 cells, or with an end that is not finite, is entered nowhere.
void insert_road_segment(RoadGrid& grid, const RoadSegment& segment);

// Whether a segment of the point's own cell passes closer than `distance` (complete for
// distances up to 3.5).
bool is_near_road(const RoadGrid& grid, float x, float z, float distance);

// The largest of the four margins between the first `count` points' x-z extent and the box;
// none when it is negative or not finite, or without points.
std::optional<float> points_box_gap(std::span<const Vec3f> points, std::uint32_t count, const PointBox& box);

}  // namespace kq::engine
