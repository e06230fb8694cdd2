#pragma once
// The world build's roads and trees: the layers' "Road" rows become roads with a measured or
// named width, their segments fill the road clearance grid, and the foliage asset's trees are
// placed where no road runs.
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/world/road_grid.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::engine {

inline constexpr std::uint32_t kPathType = 0xBCFE6314;     // "Path"
inline constexpr std::uint32_t kFoliageType = 0x34612F86;  // "foliage"
inline constexpr std::uint32_t kFirstTreeId = 0xF0000000u;
// Species from this index on would give ids in the passers-by range: they are not placed.
inline constexpr std::uint32_t kPlacedSpeciesLimit = 256;
inline constexpr std::uint32_t kSpeciesInstanceLimit = 65536;

// One usable row of a layer's "Road" component.
struct RoadRow {
  std::optional<PointBox> box;  // in the road piece's own coordinates
  std::uint32_t entity = 0;
  std::uint32_t layer_key = 0;
  std::uint32_t template_id = 0;
  Vec3f position{};
  QuatXyzw rotation = kIdentityRotation;
  std::uint32_t path_name = 0;
  std::uint32_t lane_key = 0;
};

// The points of each Path asset, read and parsed at most once per build; one that cannot be
// read or parsed has none.
class PathCache {
 public:
  const std::vector<Vec3f>& points(AssetStore& store, std::uint32_t name);

 private:
  std::unordered_map<std::uint32_t, std::vector<Vec3f>> cache_;
};

// Appends the layer's road rows, in component order.
void collect_road_rows(const assets::ComponentDb& layer, std::uint32_t layer_key, std::vector<RoadRow>& rows);

// The roads of the rows, in order, each at least two points long.
void build_roads(World& world, std::span<const RoadRow> rows, const WorldTables& tables, PathCache& paths,
                 AssetStore& store);

RoadGrid road_clearance_grid(std::span<const RoadRecord> roads);

// The foliage asset's species and the trees that stand clear of the roads; logs one line.
void place_trees(World& world, AssetStore& store, const WorldTables& tables, const RoadGrid& grid);

}  // namespace kq::engine
