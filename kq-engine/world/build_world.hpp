#pragma once
// The world build: the main archive's global component database into the world tables, every
// layer block through placement and the class readers, then roads, trees, passers-by and the
// patrol routes, with the two summary lines. It fails only when a layer block cannot be
// fetched or its block directory does not parse.
#include <cstdint>
#include <expected>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/asset/asset_error.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::engine {

inline constexpr std::uint32_t kLayerType = 0xE6B81A54;  // "Layer"
inline constexpr std::uint32_t kGlobalComponentsType = 0x5647C35D;
inline constexpr std::uint32_t kModifierTableType = 0xDE982D61;

struct LayerBlock {
  std::uint32_t block = 0;
  bool is_static = false;  // the block's path contains "layers_static"
  friend bool operator==(const LayerBlock&, const LayerBlock&) = default;
};

// One entry per distinct first block of a Layer asset, by ascending block index.
std::vector<LayerBlock> layer_blocks(const assets::WadTables& archive);

// Reads `KQ_LOG_FOLIAGE` for this build; only "on" keeps the foliage log.
std::expected<World, AssetError> build_world(AssetStore& store);

// The layer's "PopulationDensity" objects with a transform and a readable outline, by
// ascending entity id.
std::vector<TrafficZone> read_traffic_zones(const assets::ComponentDb& layer, std::uint32_t layer_key, bool is_static,
                                            AssetStore& store);

}  // namespace kq::engine
