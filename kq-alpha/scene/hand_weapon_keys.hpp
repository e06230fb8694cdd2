#pragma once
// The model keys of the island's weapon templates: what the catalogue thread loads as the
// hero's hand-weapon models.
#include <cstdint>
#include <vector>

#include "kq-engine/world/world.hpp"

namespace kq::alpha::scene {

// Each weapon template's non-zero model key, and each thrown-weapon template's own model and
// its projectile's model; ascending, no repeats.
std::vector<std::uint32_t> hand_weapon_model_keys(const engine::World& world);

}  // namespace kq::alpha::scene
