#pragma once
// The moment her melee bash lands: the people close in front of her are struck and knocked
// over, an overturned vehicle she bashes is set upright, and a short probe's hit goes to the
// world hits (how a bash breaks a supply crate open).
#include <cstdint>

#include "kq-alpha/combat/combat_context.hpp"
#include "kq-alpha/combat/hero_combat.hpp"

namespace kq::alpha::combat {

// Knocks a living person over who is not already down: his ambient sequence starts for 1 s,
// he stops fighting and fleeing, his fall clip plays once and he is knocked down (the state
// the missions read) until he gets up. False when nothing changed.
bool knock_over(npc::PersonState& person);

// Kind 1: a bash at a low obstacle in front of her; 0 otherwise.
void melee_bash(HeroCombat& combat, CombatContext& ctx, std::uint8_t kind);

}  // namespace kq::alpha::combat
