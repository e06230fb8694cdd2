#pragma once
// Blasts: damage spread over a sphere, falling off linearly from its centre, pushing the
// living away; the explosions built from it (the smart bomb, the airstrike bomb, a bomb of a
// given size) and the flash and smoke of an explosion damaged elsewhere.
#include <string>
#include <string_view>

#include "kq-alpha/combat/combat_context.hpp"
#include "kq-alpha/combat/hero_combat.hpp"

namespace kq::alpha::combat {

// The damage class of a blast and the scale it applies to her.
struct BlastClass {
  std::string_view name;
  float scale = 1;
};

void queue_timed_effect(HeroCombat& combat, TimedEffect effect, float seconds);
void queue_named_cue(HeroCombat& combat, std::string_view name, const Vec3& point);
void queue_smoke(HeroCombat& combat, const Vec3& point, float size, float seconds);
void queue_fire_light(HeroCombat& combat, const Vec3& point, float size, float seconds);
// A fuel tank or barrel goes off: once, with a blast 0.3 s later and a fire of 25 s.
void set_off_prop(HeroCombat& combat, scene::ExplosiveProp& prop);

void apply_blast(HeroCombat& combat, CombatContext& ctx, float radius, float damage, const Vec3& centre,
                 bool line_of_sight, const BlastClass& blast_class);
void blast_explosion_large(HeroCombat& combat, CombatContext& ctx, const Vec3& point);
void land_airstrike_bomb(HeroCombat& combat, CombatContext& ctx, const Vec3& point);
void bomb_blast(HeroCombat& combat, CombatContext& ctx, const Vec3& point, float radius, float damage);
void explosion_effects(HeroCombat& combat, const Vec3& point, float size);
// Everyone near a noise reacts; a shorthand over the context's people.
void alarm_around(CombatContext& ctx, const Vec3& point);

}  // namespace kq::alpha::combat
