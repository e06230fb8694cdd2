#pragma once
// The island's atmosphere as the world step blends it: the default setting of the global
// database and every layer's atmosphere regions with their settings, as the world build
// decoded them.
#include <optional>

#include "kq-alpha/game/game.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::alpha::game {

// None when the island has no default setting or no atmosphere region: the frame then keeps
// its own look and nothing blends.
std::optional<AtmosphereSet> island_atmosphere_of(const engine::World& world);

}  // namespace kq::alpha::game
