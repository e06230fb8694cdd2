#pragma once
// The island's atmosphere as the world step blends it: the default setting of the global
// database and every layer's atmosphere regions with their settings.
#include <optional>

#include "kq-alpha/game/game.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace kq::alpha::game {

// None when the island has no default setting or no atmosphere region: the frame then keeps
// its own look and nothing blends.
std::optional<AtmosphereSet> read_island_atmosphere(engine::AssetStore& store);

}  // namespace kq::alpha::game
