#pragma once
// The guns of the vehicle she sits in: a gun on one of its mounts for her seat's gun group,
// or the vehicle's own gun (a tank's cannon, a built-in launcher, its built-in machine gun).
#include <cstdint>
#include <optional>
#include <utility>

#include "kq-alpha/combat/combat_context.hpp"
#include "kq-alpha/combat/hero_combat.hpp"

namespace kq::alpha::combat {

// Whether its own gun fires first, as a cannon: it has one, and is a tank or has a launcher of
// its own firing fewer than 120 rounds a minute.
bool has_cannon(const traffic::VehicleInPlay& vehicle);
// The vehicle's launcher mount and its rounds left: for a vehicle whose own gun comes first (a
// tank, or a slow launcher of its own), the free mount with its capacity less the rounds used.
std::optional<std::pair<std::uint32_t, std::uint32_t>> launcher_rounds_left(const traffic::VehicleInPlay& vehicle);
// False when no mounted gun answers the request (the vehicle's own gun is tried then); true
// otherwise, also when the vehicle could not fire.
bool fire_vehicle_mount(HeroCombat& combat, CombatContext& ctx, std::uint32_t vehicle, std::uint32_t gun);
void fire_vehicle_gun(HeroCombat& combat, CombatContext& ctx, std::uint32_t vehicle, std::uint32_t gun);

}  // namespace kq::alpha::combat
