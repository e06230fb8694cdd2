#pragma once
// One explosive going off at a point (the hand grenade's fixed law, or a charge, mine, shell or
// rocket with a blast template), and shots that lower the health of explosive props.
#include <optional>

#include "kq-alpha/combat/combat_context.hpp"
#include "kq-alpha/combat/hero_combat.hpp"

namespace kq::alpha::combat {

// A blast of state 2 is the grenade; `weak_class` is a rocket's damage class.
void explode_explosive(CombatContext& ctx, HeroCombat& combat, const Vec3& point, const Blast& blast,
                       std::optional<std::uint32_t> weak_class);
void damage_barrels_at(HeroCombat& combat, std::vector<scene::ExplosiveProp>& props, float amount,
                       const Vec3& point);

}  // namespace kq::alpha::combat
