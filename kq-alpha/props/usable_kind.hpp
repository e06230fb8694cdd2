#pragma once
// Which placed objects the player's character can use: a pickup, a supply crate or an
// emplaced gun.
#include <cstdint>

#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::game {

enum class UsableKind : std::uint8_t { Pickup = 0, Crate = 1, Emplaced = 2, Nothing = 255 };

// A pickup template first, then a gun tagged "Emplacedweapon" with its weapon record, then a
// crate: an object whose drop list holds a pickup.
UsableKind usable_kind(const engine::WorldTables& tables, std::uint32_t entity);

}  // namespace kq::alpha::game
