#pragma once
// Her rifle shot, and what all the game's gunfire shares: the bullet impact on a surface, the
// muzzle flash with the shot's sound, and the aim-assist pick.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-alpha/combat/combat_context.hpp"
#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-engine/stream/hit_target.hpp"

namespace kq::alpha::combat {

// The hit target a collider owner of kinds 0 to 3 stands for.
std::optional<engine::HitTarget> hit_target_of(const engine::ColliderOwner& owner);

void fire_hero_gun(HeroCombat& combat, CombatContext& ctx);
// What the ray hit, and the impact effect 5 cm before the distance.
std::optional<engine::HitTarget> impact_effect_at(HeroCombat& combat, const engine::PhysicsWorld& physics,
                                                  const Vec3& origin, const Vec3& direction, float distance);
void shot_flash_and_sound(HeroCombat& combat, const MuzzleRecord& record, float size, const Vec3& muzzle,
                          std::optional<Vec3> breech, const Vec3& direction, bool soldier,
                          std::uint32_t soldier_number);
std::optional<Vec3> pick_aim_assist(const std::vector<npc::PersonState>& people, const Vec3& origin,
                                    const Vec3& direction, const engine::AimAssist& assist, float range);

}  // namespace kq::alpha::combat
