#pragma once
// A square island of terrain cells written in code, for streaming tests and benchmarks: one
// block per cell holding its terrain mesh (a grid of strips) and, when asked, a scatter entry,
// a static layer placing the cells and a few rocks per cell, and the rock model.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/terrain_builder.hpp"

namespace kq::assets::testing {

struct GeneratedIslandOptions {
  std::uint32_t cells_per_side = 4;
  float cell_size = 400.0f;
  std::uint32_t grid = 5;  // vertices along a cell side
  bool scatter = true;     // one scatter entry of one triangle mesh per cell
  std::uint32_t scatter_instances = 4;
  std::uint32_t rocks_per_cell = 1;
  bool far_tiles = false;  // a low-resolution tile under every cell
};

namespace generated_island {
inline constexpr NameHash kRockModel = hash_name("generated_rock");
inline constexpr std::uint32_t kFirstCellMarker = 0x300000;
inline constexpr std::uint32_t kFirstRock = 0x400000;
inline constexpr std::uint32_t kFirstTileMarker = 0x500000;
}  // namespace generated_island

// The name hash of cell (column, row); its centre is (column, row) x the cell size.
NameHash generated_cell_key(std::uint32_t column, std::uint32_t row);
NameHash generated_tile_key(std::uint32_t column, std::uint32_t row);

// A cell's terrain: a grid of vertices over the cell's square around its centre, one strip per
// row; the terrain mesh file of it; and the cell's scatter entry (one triangle mesh).
TerrainGroupFixture generated_cell_grid(const GeneratedIslandOptions& options);
std::vector<std::uint8_t> generated_cell_file(const GeneratedIslandOptions& options);
std::vector<std::uint8_t> generated_scatter_entry(const GeneratedIslandOptions& options);

std::vector<std::uint8_t> build_generated_island_wad(const GeneratedIslandOptions& options = {});
// Writes `folder`/data/vz.wad and returns its path.
std::filesystem::path write_generated_island(const std::filesystem::path& folder,
                                             const GeneratedIslandOptions& options = {});

}  // namespace kq::assets::testing
