#pragma once
// What the world build keeps of the atmosphere side: the island's default atmosphere set as its
// raw row, and each layer's atmosphere and music regions as the world's region records (the
// atmosphere code reads its own decoded forms of the same components).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/model/damage_modifiers.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::engine {

// The "AtmosphereBase" row whose "Name" is the name's hash: the one of entity 0x900000cf
// among several, else the first.
std::optional<AtmosphereParameters> read_default_atmosphere_row(const assets::ComponentDb& db, std::string_view name);

// The layer's regions in ascending entity id; objects without transform, outline or a
// readable outline asset are left out.
std::vector<AtmosphereRegionRecord> read_layer_atmosphere_records(const assets::ComponentDb& db, AssetStore& store);
std::vector<MusicRegionRecord> read_layer_music_records(const assets::ComponentDb& db, AssetStore& store);

}  // namespace kq::engine
