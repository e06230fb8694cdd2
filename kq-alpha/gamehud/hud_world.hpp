#pragma once
// The HUD thread's own world: its map displays draw from the island's layers, and the HUD
// shares no game state, so it builds the world itself from one of its archive stores.
#include <expected>

#include "kq-engine/asset/asset_error.hpp"
#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::gamehud {

// The game's world build over the HUD's store: the same World, read only from that store.
std::expected<engine::World, engine::AssetError> read_layer_classes(engine::AssetStore& store);

}  // namespace kq::alpha::gamehud
