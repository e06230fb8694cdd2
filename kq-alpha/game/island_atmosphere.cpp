#include "kq-alpha/game/island_atmosphere.hpp"

#include <algorithm>
#include <iterator>

#include "kq-assets/archive/block.hpp"
#include "kq-assets/archive/layer.hpp"
#include "kq-engine/atmosphere/atmosphere.hpp"
#include "kq-engine/world/build_world.hpp"

namespace kq::alpha::game {
namespace {

std::optional<engine::Atmosphere> island_default_setting(engine::AssetStore& store) {
  const auto& archive = store.archive;
  const auto row = std::find_if(archive.assets.begin(), archive.assets.end(), [&](const auto& a) {
    return a.type_index < archive.types.size() &&
           archive.types[a.type_index] == engine::kGlobalComponentsType;
  });
  if (row == archive.assets.end()) return std::nullopt;
  auto bytes = engine::read_asset_bytes(store, row->name, engine::kGlobalComponentsType);
  if (!bytes) return std::nullopt;
  auto db = assets::read_schema_records(*bytes);
  if (!db) return std::nullopt;
  return engine::read_region_atmosphere(*db, "Default");
}

// Every layer's regions in layer order, as the world build walks the layers; a block that
// cannot be read or parsed adds none.
std::vector<engine::AtmosphereRegion> island_regions(engine::AssetStore& store) {
  std::vector<engine::AtmosphereRegion> out;
  for (const engine::LayerBlock& layer : engine::layer_blocks(store.archive)) {
    auto bytes = store.cache_lookup(layer.block);
    if (!bytes) continue;
    const engine::SharedBlock block = std::move(*bytes);
    auto dir = assets::read_block_directory(*block);
    if (!dir) continue;
    for (const auto& entry : dir->entries) {
      if (entry.type != engine::kLayerType) continue;
      auto db = assets::read_schema_records(assets::block_bytes(*dir, entry));
      if (!db || !assets::find_component(*db, "AtmosphereBase")) continue;
      auto regions = engine::read_atmosphere_regions(*db, store);
      out.insert(out.end(), std::make_move_iterator(regions.begin()),
                 std::make_move_iterator(regions.end()));
    }
  }
  return out;
}

}  // namespace

std::optional<AtmosphereSet> read_island_atmosphere(engine::AssetStore& store) {
  auto island_default = island_default_setting(store);
  if (!island_default) return std::nullopt;
  auto regions = island_regions(store);
  if (regions.empty()) return std::nullopt;
  return AtmosphereSet{std::move(*island_default), std::move(regions)};
}

}  // namespace kq::alpha::game
