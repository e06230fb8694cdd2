#pragma once
// Everything that flies for more than one tick: rockets, grenades, shells and bombs, placed
// charges and mines. Each tick every projectile takes one step; those that hit, ran out of
// fuse or range, or were triggered become the tick's impacts and are set off.
#include <utility>
#include <vector>

#include "kq-alpha/combat/combat_context.hpp"
#include "kq-alpha/combat/hero_combat.hpp"

namespace kq::alpha::combat {

// What one step needs of the tick and what it leaves.
struct ProjectileTick {
  const engine::PhysicsWorld& physics;
  const std::vector<npc::PersonState>& people;
  float dt = 0;
  std::vector<Impact>& impacts;
  std::vector<Vec3>& smoke_points;
  std::vector<std::pair<Vec3, Vec3>>& streaks;
  const std::vector<Vec3>& proximity;
};

// The chest points of the living people, then the bodies of the vehicles that have one.
std::vector<Vec3> gather_proximity_points(const engine::PhysicsWorld& physics,
                                          const std::vector<npc::PersonState>& people,
                                          const std::vector<traffic::VehicleInPlay>& vehicles);
// One step of one projectile; false when it leaves the list.
bool step_projectile(ProjectileTick& tick, Projectile& projectile);
// Takes out every placed charge that is not a mine: (blast, position) each, in list order.
std::vector<std::pair<Blast, Vec3>> take_placed_charges(std::vector<Projectile>& projectiles);
// Blasts whose time ran out become default blasts on the impact list.
void age_delayed_blasts(std::vector<DelayedBlast>& delayed, float dt, std::vector<Impact>& impacts);
// The projectiles' stage of the combat step: steps, trails, then every impact set off.
void fly_projectiles(HeroCombat& combat, CombatContext& ctx, std::vector<Impact>& impacts, float dt);

}  // namespace kq::alpha::combat
