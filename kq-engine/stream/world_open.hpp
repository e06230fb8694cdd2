#pragma once
// Opening the streamed world once at island set-up: the archive and the world build, the sea
// foam and cloud noise textures, the tree species' far meshes, the inland water mesh, the
// asset loader thread, the placed-object indexes, the sea, the physics world, and a request
// for every far terrain tile.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kq-assets/model/water.hpp"
#include "kq-engine/stream/stream_world.hpp"

namespace kq::engine {

inline constexpr std::uint32_t kWaterGridType = 0x4d7d30c4;

// An error of the open: the asset layer's (archive, world build, loader start) or the renderer's.
struct WorldOpenError {
  std::variant<AssetError, render::RenderError> v;
};
void display_fmt(std::string& out, const WorldOpenError& e);

using SwitchGetter = std::function<std::optional<std::string>(std::string_view)>;

struct WorldOpenOptions {
  SwitchGetter switches;        // none: the process's environment
  ThreadStarter start_loader;   // none: a detached thread
  StreamClock clock;            // none: the steady clock
};

std::expected<StreamWorld, WorldOpenError> open_world(const GameInstall& install, render::Gpu& gpu,
                                                      RenderCache& cache, const StreamSettings& settings,
                                                      const WorldOpenOptions& options = {});

// The card rectangles and the low-detail mesh of one tree species.
struct SpeciesCards {
  std::vector<std::array<float, 8>> cards;  // x0, y0, x1, y1, u0, v0, u1, v1
  assets::MaterialRecord card_material;
  std::vector<std::array<float, 5>> mesh_vertices;  // u, v, x, y, z
  std::vector<std::uint16_t> mesh_indices;
  std::optional<assets::MaterialRecord> mesh_material;
};
// None when no card gives a quad.
render::RenderResult<std::optional<SpeciesMesh>> build_species_mesh(render::Gpu& gpu, RenderCache& cache,
                                                                     const SpeciesCards& species);

// The 32-byte vertices (position, normal, texture coordinates) and indices of the inland water.
struct WaterQuads {
  std::vector<float> vertices;  // eight floats a vertex
  std::vector<std::uint32_t> indices;
  void add_quad(const std::array<std::array<float, 3>, 4>& corners);
};
// Every grid cell with a corner above the sea level + 0.5, row by row.
WaterQuads water_quads(const assets::WaterGrid& grid, float sea_level);
// KQ_MOAT's quad (x0, z0, x1, z1, h); logs and gives none for another count of numbers.
std::optional<std::array<float, 5>> parse_moat(const std::optional<std::string>& value);
// KQ_SEA's eight sea numbers, defaults filled.
std::array<float, 8> parse_sea(const std::optional<std::string>& value);
render::MaterialDesc sea_material(std::optional<render::TextureHandle> foam, const std::array<float, 8>& s);

// floor(v / 200) as a tile coordinate, saturated (NaN gives 0).
std::int32_t tile_coordinate(float v);

// Lists placed object `index` (`object`) in its tile, in `tile_objects` and in its model's run
// of `tile_models`; the objects of a tile are listed in the order they are placed.
void place_in_tile(StreamWorld& world, const PlacedObject& object, std::uint32_t index);

// Calls `visit(list)` for the list each tile of `tiles` holds among the tiles that cover the
// square of half-side `reach` around (x, z): tiles by x, then z.
template <class TileMap, class Visit>
void for_each_tile_in_reach(const TileMap& tiles, float x, float z, float reach, Visit&& visit) {
  const std::int32_t tx0 = tile_coordinate(x - reach), tx1 = tile_coordinate(x + reach);
  const std::int32_t tz0 = tile_coordinate(z - reach), tz1 = tile_coordinate(z + reach);
  for (std::int64_t tx = tx0; tx <= tx1; ++tx) {
    for (std::int64_t tz = tz0; tz <= tz1; ++tz) {
      const auto tile = tiles.find(TileKey{static_cast<std::int32_t>(tx), static_cast<std::int32_t>(tz)});
      if (tile != tiles.end()) visit(tile->second);
    }
  }
}

// Calls `visit(index)` for every placed object listed in the tiles that cover the square of
// half-side `reach` around (x, z): tiles by x, then z, each tile's list in order.
template <class Visit>
void for_each_object_in_tiles(const StreamWorld& world, float x, float z, float reach, Visit&& visit) {
  for_each_tile_in_reach(world.tile_objects, x, z, reach, [&](const std::vector<std::uint32_t>& objects) {
    for (std::uint32_t i : objects) visit(i);
  });
}

}  // namespace kq::engine
