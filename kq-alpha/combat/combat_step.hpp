#pragma once
// The on-foot combat step, once a tick: the tick's fire, aim, reload, throw and bash controls
// become shots, projectiles, throws and blows; the people fire at her; every projectile
// flies; and the short-lived visuals, her cooldowns, spread, health and down timer age.
#include <optional>
#include <string>

#include "kq-alpha/combat/combat_context.hpp"
#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/player/hero_controls.hpp"

namespace kq::alpha::combat {

// The tick's combat controls: the first twelve fields of the controls record; all zero but no
// weapon choice while she swims or her weapons are put away.
CombatInput combat_input_of(const player::HeroControls& controls, bool weapons_held_back);
void step_on_foot_combat(HeroCombat& combat, CombatContext& ctx, const CombatInput& input, float dt);
// The emplaced gun she mans fires one round along her aim, within its limits.
void fire_manned_gun(HeroCombat& combat, CombatContext& ctx);
// The line of a manned gun's round: where it left the muzzle and, when the gun vents, its breech
// effect and the breech point it spawned at.
std::string manned_shot_line(const MannedGun& gun, const Vec3& muzzle, const std::optional<Vec3>& breech);

}  // namespace kq::alpha::combat
