#pragma once
// Damage to the player's character: the one hurt every path uses (hit markers, her floor of
// health, her death), vehicles running into her, and the test runs' plain hit.
#include <optional>
#include <vector>

#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/npc/people_state.hpp"
#include "kq-alpha/player/hero_character.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::combat {

// The health she actually lost; 0 when the hit was ignored (she is down or invincible).
float hurt_hero(HeroCombat& combat, player::HeroCharacter& hero, float amount,
                std::vector<npc::PersonState>& people, std::optional<Vec3> source);
// At most one vehicle of 2.5 m/s or more hurts her per step, then none for 1 s.
void run_over_hero(HeroCombat& combat, const engine::PhysicsWorld& physics, player::HeroCharacter& hero,
                   std::vector<npc::PersonState>& people, const std::vector<traffic::VehicleInPlay>& vehicles,
                   const engine::ModifierTable* table, float dt);
// The test runs' hit: a marker and the health, never below 1; nothing else.
void hurt_hero_from(HeroCombat& combat, float amount, const Vec3& source);

}  // namespace kq::alpha::combat
