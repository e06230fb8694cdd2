// The people's step for 200 people on flat ground, 20 of them fighting her, against 200 bare
// kinematic moves of the same capsules (the floor of what a step of them can cost).
#include <benchmark/benchmark.h>

#include <cmath>

#include "kq-alpha/npc/people_step.hpp"
#include "kq-engine/physics/collision.hpp"
#include "kq-engine/physics/ragdoll.hpp"

namespace {

using namespace kq::alpha::npc;
namespace engine = kq::engine;

// Compares a full step of 200 people with 200 plain character moves on the same ground. Both lay
// their bodies out on the same grid, 20 wide and 10 deep, so the difference is the work done
// around the moves. People and bodies keep their state between iterations; just the shot marks are
// reset.
constexpr float kDt = 1.0f / 60.0f;

engine::PhysicsWorld ground() {
  engine::PhysicsWorld w = engine::new_physics_world();
  const float h = 300;
  const std::vector<engine::Vec3> v{{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
  // Corner order makes both triangles face up: for 0, 2, 1 the cross product of the edges from
  // corner 0 has a positive y. There is one key per triangle.
  const std::vector<std::array<std::uint32_t, 3>> t{{0, 2, 1}, {0, 3, 2}};
  const std::vector<std::uint32_t> keys{1, 1};
  engine::add_object_body(
      w, engine::ColliderOwner{0, 1, 0},
      std::make_shared<const engine::ModelCollision>(*engine::build_mesh_shape(v, t, keys)),
      engine::Vec3(0), engine::Quat(1, 0, 0, 0));
  return w;
}

PeopleState crowd() {
  PeopleState s;
  for (int i = 0; i < 200; ++i) {
    PersonState p;
    p.object_id = 0x1000 + i;
    p.position =
        Vec3(static_cast<float>(i % 20) * 4 - 40, 0.05f, static_cast<float>(i / 20) * 4 - 20);
    p.landed = 1;
    // Both points of the stroll are the person's own position, so the crowd starts with nowhere to
    // go.
    p.activity = activity::Stroll{p.position, p.position, 0.0f};
    // The first twenty are exactly the front grid row at z = -20, which is 50 from the target at z
    // = 30.
    if (i < 20) {
      p.faction = "Vza";
      p.hostile = 1;
      p.fighting = 1;
    }
    s.people.push_back(std::move(p));
  }
  return s;
}

void BM_StepPeople(benchmark::State& state) {
  engine::PhysicsWorld world = ground();
  PeopleState people = crowd();
  const HeroTarget her{true, Vec3(0, 1.2f, 30)};
  for (auto _ : state) {
    step_people(people, world, {}, Vec3(0, 0, 30), her, kDt);
    // Clears both shot marks so that none carries over into the next step.
    for (auto& p : people.people) p.shot = p.gun_shot = 0;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StepPeople);

void BM_BareCharacterMoves(benchmark::State& state) {
  engine::PhysicsWorld world = ground();
  std::vector<engine::CharacterMotion> bodies(200);
  for (int i = 0; i < 200; ++i) {
    bodies[i].position = engine::Vec3(static_cast<float>(i % 20) * 4 - 40, 0.05f,
                                      static_cast<float>(i / 20) * 4 - 20);
    bodies[i].radius = 0.35f;
  }
  int tick = 0;
  for (auto _ : state) {
    // The direction turns 0.01 radians a tick at speed 1.4, so an unhindered body circles with a
    // radius of about 1.4 / 60 / 0.01 = 2.3 and stays on the ground however long the run is.
    const float a = static_cast<float>(tick++) * 0.01f;
    for (auto& b : bodies)
      engine::character_move(world, b, 1.4f * std::sin(a), 1.4f * std::cos(a), false, 0, kDt);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BareCharacterMoves);

}  // namespace
