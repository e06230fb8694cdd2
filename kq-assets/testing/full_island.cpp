#include "kq-assets/testing/full_island.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/generated_island.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-assets/testing/small_island_traffic.hpp"
#include "kq-assets/testing/tree_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::assets::testing {

namespace {

using namespace full_island;

constexpr std::uint32_t kTerrainMeshType = 0x7C569307;
constexpr std::uint32_t kScatterType = 0x600B904E;
constexpr std::array<float, 4> kNoTurn = {0.0f, 0.0f, 0.0f, 1.0f};
// Trees stand in squares of this many cells a side: 32 palms and 16 shrubs in each, the small
// island's two palms and a shrub a cell (a placement holds a power of two of trees).
constexpr std::uint32_t kTreeSquare = 4;
constexpr std::uint32_t kPalmsPerSquare = 32, kShrubsPerSquare = 16;
constexpr std::uint32_t kTreeBits = 16;  // each tree's x and z within its square

FieldSpec field(NameHash name, std::uint16_t offset) { return field_at(name, offset); }

std::vector<std::uint8_t> database(std::vector<ComponentSpec> components) {
  ComponentDbSpec spec;
  // An empty plain component has no readable rows.
  for (auto& c : components) {
    if (c.records > 0) spec.components.push_back(std::move(c));
  }
  return build_component_db(spec);
}

// The fractional part of i times an irrational step: an even spread that repeats run to run.
double spread(std::uint32_t i, double step) {
  const double v = static_cast<double>(i) * step;
  return v - std::floor(v);
}

class FullWad {
 public:
  explicit FullWad(WadBuilder w) : wad(std::move(w)) {}
  std::uint32_t type(NameHash hash) {
    auto it = std::find(wad.types.begin(), wad.types.end(), hash);
    if (it != wad.types.end()) return static_cast<std::uint32_t>(it - wad.types.begin());
    wad.types.push_back(hash);
    return static_cast<std::uint32_t>(wad.types.size() - 1);
  }
  // A block of one layer, found by the asset table as the world build finds layers.
  void layer(const std::string& path, NameHash name, std::vector<std::uint8_t> db) {
    const auto block = wad.add_block(block_spec(path, {BlockEntry{name, hash_name("Layer"), 0, std::move(db)}}));
    wad.assets.push_back(WadAssetSpec{name, type(hash_name("Layer")), block});
  }

  WadBuilder wad;
};

GeneratedIslandOptions cell_options(const FullIslandOptions& o) {
  GeneratedIslandOptions g;
  g.cell_size = o.cell_size;
  g.grid = o.grid;
  g.scatter_instances = o.scatter_instances;
  return g;
}

// One block per cell holding its terrain mesh and scatter, and a static layer placing them.
// Cell (0, 0) is the small island's own, which lies on the same square.
void add_terrain(FullWad& out, const FullIslandOptions& o) {
  const auto g = cell_options(o);
  const auto cell_bytes = generated_cell_file(g);
  const auto scatter_bytes = generated_scatter_entry(g);
  const auto terrain_type = out.type(kTerrainMeshType);
  out.type(kScatterType);
  auto transform = component_of("Transform");
  auto terrain = component_of("TerrainObject");
  for (std::uint32_t row = 0; row < o.cells_per_side; ++row) {
    for (std::uint32_t col = 0; col < o.cells_per_side; ++col) {
      if (row == 0 && col == 0) continue;
      const NameHash key = full_island_cell(col, row);
      const auto block = out.wad.add_block(
          block_spec("data\\terrain\\full_" + std::to_string(col) + "_" + std::to_string(row) + ".block",
                     {BlockEntry{key, kTerrainMeshType, 0, cell_bytes}, BlockEntry{key, kScatterType, 0, scatter_bytes}}));
      out.wad.assets.push_back(WadAssetSpec{key, terrain_type, block});
      const std::uint32_t marker = kFirstCellMarker + row * o.cells_per_side + col;
      // The cell's mesh lies around its marker.
      transform.transform_row(marker,
                              {o.cell_size * (static_cast<float>(col) + 0.5f), 0, o.cell_size * (static_cast<float>(row) + 0.5f)},
                              kNoTurn);
      terrain.row_u32(marker, key);
    }
  }
  out.layer("data\\layers_static\\full_terrain.block", kTerrainLayer, database({transform, terrain}));
}

// Layer i holds objects of kind i mod kKinds: three plain models by their model name rows in
// static layers, and barrels by their template in layers of their own, which are not static (a
// static layer places by model names only).
void add_objects(FullWad& out, const FullIslandOptions& o) {
  static constexpr std::array<NameHash, 3> kModels = {small_island::kRockModel, small_island::kPalmModel,
                                                      small_island::kJeepModel};
  const std::uint32_t layers = std::max<std::uint32_t>(o.layers, 1);
  for (std::uint32_t l = 0; l < layers; ++l) {
    auto transform = component_of("Transform");
    auto models = component_of("ModelName");
    const std::uint32_t kind = l % kKinds;
    // Objects go to the layers in turn, so each layer spreads over the whole island.
    for (std::uint32_t i = l; i < o.objects; i += layers) {
      const auto [x, z] = full_island_object_at(o, i);
      if (kind < kModels.size()) {
        transform.transform_row(kFirstObject + i, {x, 0, z}, kNoTurn);
        models.row_u32(kFirstObject + i, kModels[kind]);
      } else {
        transform.transform_row(kFirstObject + i, {x, 0, z}, kNoTurn, small_island::kBarrel);
      }
    }
    const std::string folder = kind < kModels.size() ? "layers_static" : "layers";
    out.layer("data\\" + folder + "\\full_objects_" + std::to_string(l) + ".block", full_island_layer(l),
              database({transform, models}));
  }
}

// Ten-segment roads along the cell edges of a grid of lines `road_spacing` apart (the first a
// cell in from the shore), horizontal and vertical lines in turn, until the segments run out;
// a junction stands where a road starts on a crossing line.
void add_roads(FullWad& out, const FullIslandOptions& o) {
  const float side = o.cell_size * static_cast<float>(o.cells_per_side);
  std::vector<float> lines;
  for (float c = o.cell_size; c < side; c += o.road_spacing) lines.push_back(c);
  const auto on_line = [&](float v) {
    return std::any_of(lines.begin(), lines.end(), [&](float c) { return std::abs(c - v) < 0.5f; });
  };
  const std::uint32_t per_edge =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(o.cell_size / kSegmentLength)));
  auto transform = component_of("Transform");
  auto road = component_of("Road");
  auto junction = component_of("RoadIntersection");
  std::vector<BlockEntry> paths;
  std::map<std::pair<long, long>, bool> crossings;
  std::uint32_t left = o.road_segments, k = 0;
  for (std::uint32_t line = 0; line < lines.size() && left > 0; ++line) {
    for (int dir = 0; dir < 2 && left > 0; ++dir) {
      for (std::uint32_t edge = 0; edge < o.cells_per_side && left > 0; ++edge, ++k) {
        const std::uint32_t n = std::min(left, per_edge);
        left -= n;
        const float start = o.cell_size * static_cast<float>(edge);
        const float step = o.cell_size / static_cast<float>(per_edge);
        std::vector<std::array<float, 3>> points;
        for (std::uint32_t s = 0; s <= n; ++s) {
          const float along = start + step * static_cast<float>(s);
          points.push_back(dir == 0 ? std::array<float, 3>{along, 0, lines[line]}
                                    : std::array<float, 3>{lines[line], 0, along});
        }
        const NameHash path = hash_name("full_road_path_" + std::to_string(k));
        paths.push_back(BlockEntry{path, hash_name("Path"), 0, path_asset(points)});
        const std::uint32_t entity = kFirstRoad + k;
        transform.transform_row(entity, {0, 0, 0}, kNoTurn, small_island::kCoastRoad);
        road.row(entity, u32_words({path, hash_name("Coast Road")}));
        const auto [x, y, z] = points.front();
        const std::pair<long, long> at{std::lround(x), std::lround(z)};
        if (on_line(start) && !crossings[at]) {
          crossings[at] = true;
          const std::uint32_t j = kFirstJunction + static_cast<std::uint32_t>(junction.records);
          transform.transform_row(j, {x, 0, z}, kNoTurn);
          junction.row(j, ByteWriter().u32(entity).zeros(24).f32(x).f32(0).f32(z).zeros(60).take());
        }
      }
    }
  }
  const auto path_block = out.wad.add_block(block_spec("data\\paths\\full_roads.block", paths));
  for (const auto& p : paths) out.wad.assets.push_back(WadAssetSpec{p.name, out.type(p.type), path_block});
  out.layer("data\\layers\\full_roads.block", kRoadsLayer, database({transform, road, junction}));
}

// Spawners on an even grid over the island, each of the small island's population list, and
// traffic zones: squares on a grid of their own wanting the same list.
void add_population(FullWad& out, const FullIslandOptions& o) {
  const float side = o.cell_size * static_cast<float>(o.cells_per_side);
  auto transform = component_of("Transform");
  auto names = component_of("Name");
  auto spawner = component_of("PopulationSimpleSpawner");
  const auto columns = static_cast<std::uint32_t>(std::ceil(std::sqrt(static_cast<double>(o.spawners))));
  for (std::uint32_t s = 0; s < o.spawners; ++s) {
    const float x = side * (static_cast<float>(s % columns) + 0.5f) / static_cast<float>(columns);
    const float z = side * (static_cast<float>(s / columns) + 0.5f) / static_cast<float>(columns);
    transform.transform_row(kFirstSpawner + s, {x, 0, z}, kNoTurn);
    names.name_row(kFirstSpawner + s, "Full Spawner " + std::to_string(s));
    spawner.row(kFirstSpawner + s, ByteWriter().zeros(44).u32(small_island::kPeople).zeros(4).f32(30).zeros(4)
                                       .f32(80).zeros(20).u32(1).take());
  }
  auto density = component_of("PopulationDensity",
                           {field(0x263C1369u, 0), field(0xC63C9ABCu, 4), field(0x77E838E4u, 8),
                            field(0xAFB45FD9u, 12), field(hash_name("Priority"), 16), field(hash_name("faction"), 20)});
  auto line = component_of("LineRegion");
  const auto zone_columns = static_cast<std::uint32_t>(std::ceil(std::sqrt(static_cast<double>(o.traffic_zones))));
  const float zone = zone_columns > 0 ? side / static_cast<float>(zone_columns) : side;
  for (std::uint32_t z = 0; z < o.traffic_zones; ++z) {
    const float x0 = zone * static_cast<float>(z % zone_columns), z0 = zone * static_cast<float>(z / zone_columns);
    const std::string outline = "full_zone_" + std::to_string(z);
    out.wad.add_asset(outline, "LineRegion", outline_asset({{x0, z0}, {x0 + zone, z0}, {x0 + zone, z0 + zone}, {x0, z0 + zone}}));
    const std::uint32_t entity = kFirstZone + z;
    transform.transform_row(entity, {0, 0, 0}, kNoTurn);
    names.name_row(entity, "Full Zone " + std::to_string(z));
    density.row(entity, u32_words({0, 1, 0, small_island::kPeople, 1, 2}));
    line.row_u32(entity, hash_name(outline));
  }
  out.layer("data\\layers_static\\full_population.block", kPopulationLayer,
            database({transform, names, spawner, density, line}));
}

// `count` trees (a power of two) of one species spread over a square: a complete placement
// tree whose splits keep the whole box, every leaf placing its tree by x and z within it.
PlacementSpec trees_in_square(std::array<float, 2> low, float size, std::uint32_t count, std::uint32_t seed) {
  PlacementSpec p;
  p.box_min = {low[0], 0, low[1]};
  p.box_max = {low[0] + size, 0, low[1] + size};
  std::uint32_t depth = 0;
  while ((1u << depth) < count) ++depth;
  p.widths[depth] = {kTreeBits, 0, kTreeBits};
  p.total = 1u << depth;
  MsbBitWriter w;
  const double top = static_cast<double>((1u << kTreeBits) - 1);
  for (std::uint32_t t = 0; t < p.total; ++t) {
    w.put(2, 4);  // the leaf marker
    w.put(static_cast<std::uint64_t>(std::lround(spread(seed + t, 0.7548776662466927) * top)), kTreeBits);
    w.put(static_cast<std::uint64_t>(std::lround(spread(seed + t, 0.5698402909980532) * top)), kTreeBits);
    w.put(t % 16, 4);  // its kind
  }
  p.bit_count = static_cast<std::uint32_t>(w.bit_count());
  p.stream = w.bytes();
  return p;
}

void add_trees(FullWad& out, const FullIslandOptions& o) {
  std::vector<std::vector<std::uint8_t>> records;
  const float size = o.cell_size * static_cast<float>(kTreeSquare);
  const std::uint32_t squares = (o.cells_per_side + kTreeSquare - 1) / kTreeSquare;
  for (std::uint32_t r = 0; r < squares; ++r) {
    for (std::uint32_t c = 0; c < squares; ++c) {
      const std::array<float, 2> low{size * static_cast<float>(c), size * static_cast<float>(r)};
      const std::uint32_t seed = (r * squares + c) * (kPalmsPerSquare + kShrubsPerSquare);
      records.push_back(tree_record_bytes(small_island::kPalm, 0, {}, trees_in_square(low, size, kPalmsPerSquare, seed)));
      records.push_back(tree_record_bytes(small_island::kShrub, 0, {},
                                          trees_in_square(low, size, kShrubsPerSquare, seed + kPalmsPerSquare)));
    }
  }
  out.wad.add_asset("full_island_trees", "foliage", tree_file(records));
}

}  // namespace

NameHash full_island_layer(std::uint32_t index) {
  static constexpr std::array<const char*, kKinds> kNames = {"rocks", "palms", "wrecks", "barrels"};
  return hash_name("full_" + std::string(kNames[index % kKinds]) + "_" + std::to_string(index));
}

NameHash full_island_cell(std::uint32_t column, std::uint32_t row) {
  return hash_name("full_cell_" + std::to_string(column) + "_" + std::to_string(row));
}

std::array<float, 2> full_island_object_at(const FullIslandOptions& o, std::uint32_t i) {
  const double side = static_cast<double>(o.cell_size) * o.cells_per_side;
  return {static_cast<float>(spread(i, 0.7548776662466927) * side),
          static_cast<float>(spread(i, 0.5698402909980532) * side)};
}

std::vector<std::uint8_t> build_full_island_wad(const FullIslandOptions& o) {
  // The island's own trees are the generated ones: the world reads one foliage asset.
  SmallIslandOptions base;
  base.trees = false;
  FullWad out(small_island_wad_builder(base));
  add_terrain(out, o);
  add_objects(out, o);
  add_roads(out, o);
  add_population(out, o);
  add_trees(out, o);
  return out.wad.build();
}

std::filesystem::path write_full_island(const std::filesystem::path& folder, const FullIslandOptions& o) {
  return write_install_archive(folder, build_full_island_wad(o));
}

}  // namespace kq::assets::testing
