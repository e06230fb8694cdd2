#pragma once
// Developer services the streaming code takes from the world: the census of one foliage or
// scatter asset's blocks (what they hold and which models there no layer places), the set of
// hidden names from `KQ_HIDE`, and the printable label of a streamed object.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::engine {

// Writes one "foliage census" line for the asset.
void log_foliage_layer(AssetStore& store, const World& world, std::uint32_t asset);

// The name hashes of the comma-separated items, taken as they stand; empty items are skipped.
std::unordered_set<std::uint32_t> name_hash_set_from_list(std::string_view text);

// "tree " and the model hash for a tree, the base name the foliage log recorded, else "?".
std::string object_label(const World& world, std::uint32_t entity, std::uint32_t model);

}  // namespace kq::engine
