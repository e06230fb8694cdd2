// The on-foot combat step with 50 soldiers firing 8-pellet bursts at her and 30 rockets in
// flight, against as many bare ray casts as the step makes (one a pellet, one a rocket): the
// floor of what its shots can cost.
#include <benchmark/benchmark.h>

#include <cmath>

#include "kq-alpha/combat/combat_step.hpp"
#include "kq-engine/physics/collision.hpp"
#include "kq-engine/physics/queries.hpp"

namespace {

using namespace kq::alpha::combat;
namespace engine = kq::engine;

constexpr float kDt = 1.0f / 60.0f;
constexpr int kSoldiers = 50, kPellets = 8, kRockets = 30;
// 50 soldiers with 8 pellets each and 30 rockets make 430 rays.
constexpr int kRays = kSoldiers * kPellets + kRockets;

// A flat square 600 m on a side at height 0, made of two triangles. Both are wound so that their
// normals point up; keep that order when changing the corners.
engine::PhysicsWorld ground() {
  engine::PhysicsWorld w = engine::new_physics_world();
  const float h = 300;
  const std::vector<engine::Vec3> v{{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
  const std::vector<std::array<std::uint32_t, 3>> t{{0, 2, 1}, {0, 3, 2}};
  const std::vector<std::uint32_t> keys{1, 1};
  engine::add_object_body(w, engine::ColliderOwner{0, 1, 0},
                          std::make_shared<const engine::ModelCollision>(*engine::build_mesh_shape(v, t, keys)),
                          engine::Vec3(0), engine::Quat(1, 0, 0, 0));
  return w;
}

std::vector<kq::alpha::npc::PersonState> ring() {
  std::vector<kq::alpha::npc::PersonState> people;
  for (int i = 0; i < kSoldiers; ++i) {
    kq::alpha::npc::PersonState p;
    // Fifty equal steps of 7.2 degrees, on a circle of 20 m around the origin.
    const float a = static_cast<float>(i) * 6.2831853f / kSoldiers;
    p.position = Vec3(20 * std::sin(a), 0, 20 * std::cos(a));
    p.landed = 1;
    p.hostile = 1;
    p.faction = "Vza";
    kq::alpha::npc::WeaponUse use;
    use.pellets = kPellets;
    p.weapon_use = use;
    people.push_back(std::move(p));
  }
  return people;
}

// Runs before every step, inside the timed loop, so that each iteration starts with all 50 shots
// flagged and the same 30 rockets. Without the clearing, 30 more rockets would be added each time
// and the cost would climb with the iteration count.
void arm(std::vector<kq::alpha::npc::PersonState>& people, HeroCombat& combat) {
  for (auto& p : people) p.shot = 1;
  combat.projectiles.clear();
  for (int i = 0; i < kRockets; ++i) {
    projectile::Rocket r;
    // Spaced 3 m apart from x -45 to 42 and 80 m above the ground; at 60 m/s each covers 1 m in a
    // tick.
    r.position = Vec3(static_cast<float>(i) * 3 - 45, 80, 0);
    r.velocity = Vec3(0, 0, 60);
    combat.projectiles.push_back(r);
  }
  combat.sounds.clear();
  combat.cues.clear();
  combat.world_hits.clear();
  combat.game_events.clear();
}

void BM_StepOnFootCombat(benchmark::State& state) {
  engine::PhysicsWorld world = ground();
  kq::alpha::player::HeroCharacter hero;
  hero.placed = true;
  auto people = ring();
  std::vector<kq::alpha::traffic::VehicleInPlay> vehicles;
  std::vector<kq::alpha::scene::ExplosiveProp> props;
  HeroCombat combat = new_combat_state();
  // Set once, since arm() resets neither this nor the hero, whose state carries over from step to
  // step.
  combat.invincible = true;
  CombatContext ctx{world, hero, people, vehicles, props, nullptr, nullptr, {}};
  for (auto _ : state) {
    arm(people, combat);
    step_on_foot_combat(combat, ctx, CombatInput{}, kDt);
    // Makes the compiler treat the step's writes to memory as seen, so that it cannot drop them.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StepOnFootCombat);

void BM_BareRayCasts(benchmark::State& state) {
  engine::PhysicsWorld world = ground();
  const auto people = ring();
  const Vec3 chest(0, 1.2f, 0);
  float sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRays; ++i) {
      // The first 400 rays are pellets, eight in a row from one soldier: ray 17 starts at soldier
      // 2, 1.3 m up.
      const Vec3 from = i < kSoldiers * kPellets ? people[i / kPellets].position + Vec3(0, 1.3f, 0)
                                                 : Vec3(static_cast<float>(i) * 3 - 45, 80, 0);
      const Vec3 to = i < kSoldiers * kPellets ? chest - from : Vec3(0, 0, 1);
      // A pellet's ray runs 2 m past the chest, about 22 m in all; a rocket's is 1 m, its travel
      // in one tick.
      const float len = i < kSoldiers * kPellets ? glm::length(to) + 2 : 1;
      // The sum only gives the hits a use, so that the casts are not optimised away.
      if (const auto hit = engine::ray_cast(world, from, glm::normalize(to), len)) sum += hit->distance;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareRayCasts);

}  // namespace
