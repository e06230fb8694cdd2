#pragma once
// The HUD radar's map of the island: an RGBA picture of land and water and the roads as
// polylines in world coordinates, made from the radar movie's roads clip or from the island's
// terrain and road objects. Pure functions over data the caller has loaded.
//
// Map coordinates: a world point (x, z) is at gx = n (E/2 - x) / E, gz = n (E/2 - z) / E (the map
// is mirrored: columns grow as x falls). Cell (c, r) covers [c, c+1) x [r, r+1), stored row by
// row. Movie points (mx, my) are world x = 4 (-11 - mx), z = 4 (-13 - my).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kq-assets/flash/movie.hpp"
#include "kq-assets/model/terrain.hpp"

namespace kq::assets {

// The side of the covered square in metres, centred on the world origin.
inline constexpr float kMinimapExtent = 8000.0f;

struct SquareGrid {
  std::vector<float> cells;  // size x size heights, NaN where nothing was drawn
  std::uint32_t size = 0;
  float extent = 0;
};

using WorldPoint = std::array<float, 2>;  // (x, z)

struct WaterTriangle {
  std::array<WorldPoint, 3> points;
  friend bool operator==(const WaterTriangle&, const WaterTriangle&) = default;
};

struct RoadStroke {
  std::optional<float> width;  // metres; only strokes traced from the movie have one
  std::vector<WorldPoint> points;
  WorldPoint min{};
  WorldPoint max{};
  bool paved = false;
  friend bool operator==(const RoadStroke&, const RoadStroke&) = default;
};

struct RoadTrace {
  std::vector<WaterTriangle> water;
  std::vector<RoadStroke> strokes;
};

// n x n pixels, row by row, red, green, blue, alpha.
using MapPicture = std::vector<std::uint8_t>;
inline constexpr std::array<std::uint8_t, 4> kWaterColour = {41, 57, 88, 255};

SquareGrid square_grid(std::uint32_t n, float extent);

// Draws a low-resolution terrain mesh's triangles as heights, at the mesh's position.
void rasterize_terrain_heights(SquareGrid& grid, const TerrainGroup& mesh, const Vec3& offset);
// The same over the mesh's parts: vertex positions, its 16-bit index list and the primitive
// groups to draw (each a strip of triangle_count + 2 indices from first_index).
void rasterize_terrain_strips(SquareGrid& grid, std::span<const Vec3> positions,
                              std::span<const std::uint16_t> indices,
                              std::span<const TerrainRange> groups, const Vec3& offset);

// The shape the radar movie's "roads_mc" clip shows, or none.
const flash::ShapeMesh* find_roads_clip(const flash::Movie& movie);
// The clip shape's water triangles and road strokes in world coordinates.
RoadTrace trace_road_polylines(const flash::ShapeMesh& shape);
// The picture of a trace's water triangles.
MapPicture minimap_height_grid(const RoadTrace& trace, std::uint32_t n, float extent);
// The picture of a height grid: water where nothing was drawn or below the sea level.
MapPicture collect_u32_run(const SquareGrid& grid, float sea_level);

// Two little-endian u64 at bytes 0-7 (a) and 8-15 (b), returned as (b, a); none under 16 bytes.
std::optional<std::pair<std::uint64_t, std::uint64_t>> read_u64_pair(std::span<const std::uint8_t> bytes);

// A road object's points placed in the world and resampled along a centripetal Catmull-Rom
// spline; `rotation` is (x, y, z, w).
std::vector<WorldPoint> resample_polyline(std::span<const Vec3> points, const Vec3& position,
                                          const std::array<float, 4>& rotation,
                                          std::optional<WorldPoint> start_anchor,
                                          std::optional<WorldPoint> end_anchor);

// Whether an RGBA pixel (red in the lowest byte) has the low-resolution texture's road grey.
bool is_road_grey(std::uint32_t pixel);

}  // namespace kq::assets
