#pragma once
// The pickups work of the step: the end of the emplaced gun she mans, the extra pickup a dead
// soldier may leave, and the island's placed pickups, crates and guns registered as they
// stream in and out.
#include <cstdint>
#include <optional>
#include <string_view>

#include "kq-alpha/destruct/world_hits.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-core/random.hpp"

namespace kq::alpha::game {

// She lets go of the gun she mans when she is down, sits in a vehicle, or its prop is gone.
void end_manned_gun(Game& game);

// What a dead soldier's class tags say of him.
struct SoldierKind {
  bool heavy = false;
  bool rocket = false;
  bool machine_gun = false;
};

// The extra pickup a dead soldier leaves, after the drop counter was raised to `counter`: a
// heavy soldier always leaves one, any other every third; then two draws may turn it into
// grenades (she has few) or health (she is hurt; this test wins). Draws only when one is left.
std::optional<std::string_view> extra_drop(const SoldierKind& kind, std::uint32_t counter,
                                           Xorshift64& random, std::uint32_t grenades,
                                           float health);

// Takes every person's just-died flag; without a world nothing more happens.
void drop_soldier_pickups(Game& game);

// Every half second with a world: the props that are in now are registered by what she can
// use of them, and those gone out are dropped with their crates and pickups.
void register_placed_objects(Game& game, float dt);

// Which weapon pickup an entity stands for: the missions code's answer.
destruct::WeaponPickupFor placed_weapon_pickup();

}  // namespace kq::alpha::game
