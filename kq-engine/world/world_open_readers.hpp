#pragma once
// The world build's readers of each layer's atmosphere and music regions as region records (the
// atmosphere code decodes the atmosphere records' rows into their settings).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/model/damage_modifiers.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::engine {

// The layer's regions in ascending entity id; objects without transform, outline or a
// readable outline asset are left out.
std::vector<AtmosphereRegionRecord> read_layer_atmosphere_records(const assets::ComponentDb& db, AssetStore& store);
std::vector<MusicRegionRecord> read_layer_music_records(const assets::ComponentDb& db, AssetStore& store);

}  // namespace kq::engine
