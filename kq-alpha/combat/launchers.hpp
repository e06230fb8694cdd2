#pragma once
// Her second weapon (the rocket launcher with its lock-on, or the grenade launcher), her
// throws of grenades, charges, mines and flares, and the start of the melee bash.
#include <optional>

#include "kq-alpha/combat/combat_context.hpp"
#include "kq-alpha/combat/hero_combat.hpp"

namespace kq::alpha::combat {

// Takes a round from the launcher's clip; false when the clip was empty (it reloads instead).
bool take_launcher_round(HeroCombat& combat);
void fire_rocket_launcher(HeroCombat& combat, CombatContext& ctx);
void fire_grenade_launcher(HeroCombat& combat, CombatContext& ctx);
// The explosive leaves her hand (or the fallback point 0.4 m ahead and 1.6 m up).
void throw_explosive(player::HeroCharacter& hero, HeroCombat& combat, std::optional<Vec3> release);
// Throws at once, or starts her throwing clip with the release pending.
void start_throw(HeroCombat& combat, CombatContext& ctx);
// The world point of her throwing hand on her current pose, when she has one.
std::optional<Vec3> throwing_hand_point(CombatContext& ctx);
// Probes for a low obstacle, then lands the blow at once or starts her bash clip.
void start_bash(HeroCombat& combat, CombatContext& ctx);

}  // namespace kq::alpha::combat
