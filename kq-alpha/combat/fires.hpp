#pragma once
// What combat leaves burning: signal flares that bounce and smoke, vehicles that burn down to
// smoking wrecks, the smoke of a vehicle's damage points, and fires on the ground.
#include <cstdint>
#include <utility>
#include <vector>

#include "kq-alpha/combat/combat_context.hpp"
#include "kq-alpha/combat/hero_combat.hpp"

namespace kq::alpha::combat {

// The key of an emitter that stays at a point: each coordinate in tenths of a metre, rounded,
// saturated to 32 bits (NaN as 0) and cut to 16 bits; y and z in the first word, the group
// and x in the second.
CueKey point_cue_key(const Vec3& point, std::uint32_t group);
// (key, position) of every attachment point of a posed damage model; zero for a node beyond
// the pose.
std::vector<std::pair<traffic::Attachment, Vec3>> hardpoint_positions(const traffic::VehicleInPlay& vehicle);

void step_flares(HeroCombat& combat, const engine::PhysicsWorld& physics, float dt);
// Burning vehicles, the smoke of their damage points and their wrecks.
void step_burning_vehicles(HeroCombat& combat, CombatContext& ctx, float dt);
void step_fires(HeroCombat& combat, float dt);

}  // namespace kq::alpha::combat
