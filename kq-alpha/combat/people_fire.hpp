#pragma once
// The people's fire at the player's character, read from the one-tick requests the people's
// combat sets: bursts of bullets, rockets from their own guns, thrown grenades.
#include "kq-alpha/combat/combat_context.hpp"
#include "kq-alpha/combat/hero_combat.hpp"

namespace kq::alpha::combat {

// Every request is read and cleared; bursts and guns act only while she can be hit.
void fire_people_shots(HeroCombat& combat, CombatContext& ctx);

}  // namespace kq::alpha::combat
