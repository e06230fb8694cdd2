/*
 * Builds a whole island archive in memory. One cell's terrain, scatter and far tile are serialised
 * once, and the same bytes go into each cell's block under name hashes made from its column and
 * row. While the loop over the cells adds those blocks, it also gathers the rows that place cells,
 * tiles and rocks. These rows become one static layer after the loop, so a cell's position comes
 * from its transform row and not from its mesh, which is centred on zero.
 */
#include "kq-assets/testing/generated_island.hpp"

#include <string>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/model_builder.hpp"
#include "kq-assets/testing/scatter_builder.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-assets/testing/terrain_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::assets::testing {

namespace {

using namespace generated_island;

constexpr std::uint32_t kTerrainMeshType = 0x7C569307;
constexpr std::uint32_t kScatterType = 0x600B904E;
constexpr std::uint32_t kLowResTerrainType = 0x1602815C;
// The identity quaternion, with w last.
constexpr std::array<float, 4> kNoTurn = {0.0f, 0.0f, 0.0f, 1.0f};

std::vector<MaterialRecord> ground() { return {fixture_material({hash_name("generated_ground")})}; }

}  // namespace

TerrainGroupFixture generated_cell_grid(const GeneratedIslandOptions& o) {
  TerrainGroupFixture g;
  // At least two vertices a side, or the step would divide by zero. A grid of 5 on a 400 unit cell
  // gives a step of 100, from -200 to 200.
  const std::uint32_t n = std::max<std::uint32_t>(o.grid, 2);
  const float step = o.cell_size / static_cast<float>(n - 1);
  for (std::uint32_t r = 0; r < n; ++r) {
    for (std::uint32_t c = 0; c < n; ++c) {
      g.positions.push_back({-o.cell_size / 2 + step * static_cast<float>(c), 0.0f,
                             -o.cell_size / 2 + step * static_cast<float>(r)});
    }
  }
  // Each strip zigzags between vertex row r and row r + 1, so n = 5 gives 10 indices. Indices are
  // 16 bits wide, which limits the grid to 256 vertices a side.
  for (std::uint32_t r = 0; r + 1 < n; ++r) {
    const auto first = static_cast<std::uint32_t>(g.indices.size());
    for (std::uint32_t c = 0; c < n; ++c) {
      g.indices.push_back(static_cast<std::uint16_t>(r * n + c));
      g.indices.push_back(static_cast<std::uint16_t>((r + 1) * n + c));
    }
    // A strip of 2n indices makes 2n - 2 triangles. The last two numbers are the lowest and
    // highest vertex it touches: for n = 5 and r = 1, these are 5 and 14.
    g.ranges.push_back({0, 0, first, static_cast<std::uint16_t>(2 * n - 2), static_cast<std::uint16_t>(r * n),
                        static_cast<std::uint16_t>((r + 2) * n - 1), 0});
  }
  return g;
}

std::vector<std::uint8_t> generated_scatter_entry(const GeneratedIslandOptions& o) {
  ScatterSpec s;
  ScatterMeshSpec m;
  m.decl = position_decl();
  ByteWriter v;
  // Three corners of three floats each: (0, 0, 0), (1, 0, 0) and (0, 1, 0).
  for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) v.f32(f);
  m.vertices = v.take();
  m.indices = {0, 1, 2};
  s.meshes = {m};
  // The count is narrowed to 16 bits, so it matches the instances pushed below only up to 65535.
  s.runs = {{0, static_cast<std::uint16_t>(o.scatter_instances), 0}};
  s.patches = {{{0, 0, 0}, 0, 1}};
  for (std::uint32_t i = 0; i < o.scatter_instances; ++i) {
    // Unit scale, translated i units along x (half floats).
    const std::uint16_t tx = i == 0 ? 0 : static_cast<std::uint16_t>(0x3C00 + (i > 1 ? 0x400 : 0));
    // Three rows of four half floats: 0x3C00 is 1.0 on the diagonal, and the last value of each
    // row is the translation.
    s.instances.push_back({0x3C00, 0, 0, tx, 0, 0x3C00, 0, 0, 0, 0, 0x3C00, 0});
  }
  return s.build();
}

std::vector<std::uint8_t> generated_cell_file(const GeneratedIslandOptions& o) {
  return build_ucfx(terrain_patch_file(ground(), {{generated_cell_grid(o)}}));
}

NameHash generated_cell_key(std::uint32_t column, std::uint32_t row) {
  return hash_name("generated_cell_" + std::to_string(column) + "_" + std::to_string(row));
}

NameHash generated_tile_key(std::uint32_t column, std::uint32_t row) {
  return hash_name("generated_tile_" + std::to_string(column) + "_" + std::to_string(row));
}

std::vector<std::uint8_t> build_generated_island_wad(const GeneratedIslandOptions& o) {
  WadBuilder wad;
  // Taken before the push, the size is the index the new type will have. Asset rows name a type by
  // this index, while block entries carry the type hash itself.
  const auto terrain_type = static_cast<std::uint32_t>(wad.types.size());
  wad.types.push_back(kTerrainMeshType);
  const auto tile_type = static_cast<std::uint32_t>(wad.types.size());
  wad.types.push_back(kLowResTerrainType);
  const std::vector<std::uint8_t> cell_bytes = generated_cell_file(o);
  const std::vector<std::uint8_t> tile_bytes = build_ucfx(terrain_geometry_file(ground(), generated_cell_grid(o)));
  const std::vector<std::uint8_t> scatter_bytes = o.scatter ? generated_scatter_entry(o) : std::vector<std::uint8_t>{};

  ComponentSpec transform;
  transform.name = "Transform";
  ComponentSpec terrain;
  terrain.name = "TerrainObject";
  ComponentSpec models;
  models.name = "ModelName";
  ComponentSpec tiles;
  tiles.name = "LowResTerrainObject";
  for (std::uint32_t row = 0; row < o.cells_per_side; ++row) {
    for (std::uint32_t col = 0; col < o.cells_per_side; ++col) {
      const NameHash key = generated_cell_key(col, row);
      const float x = o.cell_size * static_cast<float>(col), z = o.cell_size * static_cast<float>(row);
      std::vector<BlockEntry> entries = {BlockEntry{key, kTerrainMeshType, 0, cell_bytes}};
      // Shares the terrain's key, so only the type tells the two entries apart. It gets no asset
      // row of its own.
      if (o.scatter) entries.push_back(BlockEntry{key, kScatterType, 0, scatter_bytes});
      const NameHash tile = generated_tile_key(col, row);
      if (o.far_tiles) entries.push_back(BlockEntry{tile, kLowResTerrainType, 0, tile_bytes});
      WadBlockSpec block;
      block.path = "data\\terrain\\" + std::to_string(col) + "_" + std::to_string(row) + ".block";
      block.entries = std::move(entries);
      // The block goes in first because the asset rows need the index it returns.
      const auto index = wad.add_block(std::move(block));
      wad.assets.push_back(WadAssetSpec{key, terrain_type, index});
      // Row-major cell number: with 4 cells a side, column 1 of row 2 is cell 9 and its marker
      // 0x300009. The id ranges start 0x100000 apart, so the cell count and the total of rocks
      // must each stay within that to keep ids unique.
      const std::uint32_t cell = row * o.cells_per_side + col;
      if (o.far_tiles) {
        wad.assets.push_back(WadAssetSpec{tile, tile_type, index});
        transform.transform_row(kFirstTileMarker + cell, {x, 0, z}, kNoTurn);
        tiles.row_u32(kFirstTileMarker + cell, tile);
      }
      transform.transform_row(kFirstCellMarker + cell, {x, 0, z}, kNoTurn);
      terrain.row_u32(kFirstCellMarker + cell, key);
      for (std::uint32_t k = 0; k < o.rocks_per_cell; ++k) {
        // Rock ids run on without gaps from cell to cell: with 2 rocks per cell, the second rock
        // of cell 9 is 0x400000 + 19.
        const std::uint32_t rock = kFirstRock + cell * o.rocks_per_cell + k;
        transform.transform_row(rock, {x + 10.0f * static_cast<float>(k), 0, z}, kNoTurn);
        models.row_u32(rock, kRockModel);
      }
    }
  }
  ComponentDbSpec layer;
  // The components are copied here, so rows added to them later would not reach the layer. The
  // optional ones join only when they have been asked for.
  layer.components = {transform, terrain};
  if (o.rocks_per_cell > 0) layer.components.push_back(models);
  if (o.far_tiles) layer.components.push_back(tiles);
  WadBlockSpec layer_block;
  layer_block.path = "data\\layers_static\\generated.block";
  const NameHash layer_name = hash_name("generated_static");
  layer_block.entries = {BlockEntry{layer_name, hash_name("Layer"), 0, build_component_db(layer)}};
  const auto layer_index = wad.add_block(std::move(layer_block));
  wad.assets.push_back(WadAssetSpec{layer_name, wad.type_index("Layer"), layer_index});
  // This must stay the string kRockModel is hashed from, since the rocks' model rows hold that
  // hash.
  wad.add_asset("generated_rock", "model", one_triangle_model());
  return wad.build();
}

std::filesystem::path write_generated_island(const std::filesystem::path& folder, const GeneratedIslandOptions& o) {
  return write_install_archive(folder, build_generated_island_wad(o));
}

}  // namespace kq::assets::testing
