#pragma once
// An island at a game's scale written in code, for the benchmarks that open, stream, step and
// draw a whole island: the small island (its database, models, starts and hero) with a square
// of terrain cells laid over it, placed objects spread over layers of one kind each, a road
// network of ten-segment roads meeting at junctions, population spawners, traffic zones, and
// trees and scatter in every cell. The defaults are the full size (16 x 16 km); tests write a
// small instance of the same shape.
#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "kq-assets/archive/hash.hpp"

namespace kq::assets::testing {

struct FullIslandOptions {
  std::uint32_t cells_per_side = 40;
  float cell_size = 400.0f;
  std::uint32_t grid = 17;  // terrain vertices along a cell side
  std::uint32_t scatter_instances = 4;
  std::uint32_t objects = 150'000;
  std::uint32_t layers = 40;
  std::uint32_t road_segments = 5'000;
  float road_spacing = 2'400.0f;  // between the road grid's lines
  std::uint32_t spawners = 300;
  std::uint32_t traffic_zones = 20;
  std::uint32_t trees_per_cell = 3;  // the small island's three trees on its one cell
};

namespace full_island {
// The kinds the object layers cycle through: a model name row of each of these models, or the
// barrel template (which also makes them props).
inline constexpr std::uint32_t kKinds = 4;
inline constexpr std::uint32_t kFirstObject = 0x01000000;
inline constexpr std::uint32_t kFirstCellMarker = 0x02000000;
inline constexpr std::uint32_t kFirstRoad = 0x03000000;
inline constexpr std::uint32_t kFirstJunction = 0x03100000;
inline constexpr std::uint32_t kFirstSpawner = 0x04000000;
inline constexpr std::uint32_t kFirstZone = 0x04100000;
inline constexpr NameHash kRoadsLayer = hash_name("full_roads");
inline constexpr NameHash kPopulationLayer = hash_name("full_population");
inline constexpr NameHash kTerrainLayer = hash_name("full_terrain");
inline constexpr NameHash kTrees = hash_name("full_island_trees");
// The length of one road segment; a road of ten spans a cell.
inline constexpr float kSegmentLength = 40.0f;
}  // namespace full_island

// The name hash of object layer `index` and of cell (column, row), whose square runs from
// (column, row) x the cell size one cell size along both axes.
NameHash full_island_layer(std::uint32_t index);
NameHash full_island_cell(std::uint32_t column, std::uint32_t row);

// Where object `i` stands (x, z): spread over the island by a fixed sequence, so runs repeat.
std::array<float, 2> full_island_object_at(const FullIslandOptions& options, std::uint32_t i);

std::vector<std::uint8_t> build_full_island_wad(const FullIslandOptions& options = {});
// Writes `folder`/data/vz.wad and returns its path.
std::filesystem::path write_full_island(const std::filesystem::path& folder, const FullIslandOptions& options = {});

}  // namespace kq::assets::testing
