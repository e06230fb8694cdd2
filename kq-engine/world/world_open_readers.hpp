#pragma once
// What the world build takes from the streaming and atmosphere side: the island's default
// atmosphere set, the damage-modifier table asset, and each layer's atmosphere and music
// regions. The atmosphere set is kept as its row for the atmosphere code to read.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/templates/modifier_table.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::engine {

// The "AtmosphereBase" row whose "Name" is the name's hash: the one of entity 0x900000cf
// among several, else the first.
std::optional<AtmosphereParameters> read_region_atmosphere(const assets::ComponentDb& db, std::string_view name);

// The "ModifierKey" asset: 72 bytes, the row and column counts, their keys, then the values
// row by row. None when short, empty, or larger than 65,536 cells.
std::optional<ModifierTable> read_modifier_table(std::span<const std::uint8_t> bytes);

// The layer's regions in ascending entity id; objects without transform, outline or a
// readable outline asset are left out.
std::vector<AtmosphereRegionRecord> read_atmosphere_regions(const assets::ComponentDb& db, AssetStore& store);
std::vector<MusicRegionRecord> read_music_regions(const assets::ComponentDb& db, AssetStore& store);

}  // namespace kq::engine
