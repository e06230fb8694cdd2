// The physics step of a busy scene, and a query ray against the engine's bare ray.
#include <benchmark/benchmark.h>

#include <cmath>

#include "kq-engine/physics/physics_step.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/ragdoll.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::engine {
namespace {

// Times three things on one fixed scene of terrain, boxes, cars and ragdolls: a full physics step,
// a ray through ray_cast, and a ray through the engine's own bare_ray_cast. Each benchmark builds
// its own world with scene() and steps it 30 times, half a simulated second, before timing starts.
// Both ray benchmarks sweep the same path, so the gap between them is what ray_cast adds.
constexpr float kDt = 1.0f / 60.0f;

// A 200 m terrain mesh of 2 m cells with gentle waves.
std::shared_ptr<const ModelCollision> terrain() {
  constexpr int n = 100;
  std::vector<Vec3> v;
  std::vector<std::array<std::uint32_t, 3>> t;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x)
      v.push_back(Vec3(x * 2.0f - 100, 0.3f * std::sin(x * 0.3f) * std::cos(z * 0.2f), z * 2.0f - 100));
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      // A row has n + 1 = 101 vertices, one more than its cells, hence the stride. Cell x = 0, z =
      // 1 gives a = 101, b = 102, c = 202, d = 203. Both triangles are wound so that their normals
      // point up.
      const std::uint32_t a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      t.push_back({a, c, b});
      t.push_back({b, c, d});
    }
  return std::make_shared<const ModelCollision>(*build_mesh_shape(v, t, {}));
}

VehicleRigView car() {
  VehicleRigView r;
  r.drivable_kind = "car";
  r.hull_box = {Vec3(-0.9f, 0, -2.2f), Vec3(0.9f, 1.2f, 2.2f)};
  r.wheels = {{Vec3(0.8f, 0.35f, 1.4f), 0.35f, 0.2f, 1}, {Vec3(-0.8f, 0.35f, 1.4f), 0.35f, 0.2f, 1},
              {Vec3(0.8f, 0.35f, -1.4f), 0.35f, 0.2f, 0}, {Vec3(-0.8f, 0.35f, -1.4f), 0.35f, 0.2f, 0}};
  r.mass = 1200;
  return r;
}

PhysicsWorld scene() {
  PhysicsWorld w = new_physics_world();
  add_object_body(w, ColliderOwner{0, 1, 0}, terrain(), Vec3(0), Quat(1, 0, 0, 0));
  PieceShape box;
  box.shape = make_compound_shape({CompoundChild{make_box_shape(Vec3(0.3f)), Isometry{}}});
  box.mass = 20;
  for (int i = 0; i < 200; ++i) {
    Mat4 m(1.0f);
    // Column 3 is the translation. Box 45 lands at x = -15, y = 2.6, z = -54; the boxes end at z =
    // -33, clear of the ragdolls at z = 20 and the cars at z = 40.
    m[3] = glm::vec4(float(i % 20) * 3 - 30, 1 + float(i / 20) * 0.8f, float(i / 20) * 3 - 60, 1);
    spawn_shard_body(w, box, m, Vec3(0), Vec3(0));
  }
  for (int i = 0; i < 10; ++i) spawn_vehicle_body(w, car(), Vec3(float(i) * 6 - 30, 0.5f, 40), 0);
  // Parent indices, one per entry of `at` below and in the same order: a chain 0-1-2-3 with two
  // side chains, 4-5 and 6-7, hanging from bone 1.
  const std::vector<std::optional<std::uint32_t>> bones{std::nullopt, 0u, 1u, 2u, 1u, 4u, 1u, 6u};
  for (int r = 0; r < 5; ++r) {
    std::vector<Mat4> pose;
    const Vec3 base(float(r) * 4 - 10, 1, 20);
    const Vec3 at[] = {{0, 0, 0}, {0, 0.3f, 0}, {0, 0.7f, 0}, {0, 1.0f, 0},
                       {0.3f, 0.6f, 0}, {0.6f, 0.6f, 0}, {-0.3f, 0.6f, 0}, {-0.6f, 0.6f, 0}};
    for (const Vec3& p : at) {
      Mat4 m(1.0f);
      m[3] = glm::vec4(base + p, 1);
      pose.push_back(m);
    }
    add_ragdoll(w, bones, pose, Vec3(0));
  }
  return w;
}

void BM_PhysicsStep(benchmark::State& state) {
  PhysicsWorld w = scene();
  for (int i = 0; i < 30; ++i) physics_step(w, kDt);
  for (auto _ : state) {
    // The bound must match the ten vehicles that scene() spawns.
    for (std::uint32_t v = 0; v < 10; ++v) {
      set_vehicle_velocity(w, v, vehicle_velocity(w, v));  // keeps them awake like driven ones
    }
    physics_step(w, kDt);
  }
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMillisecond);

void BM_QueryRay(benchmark::State& state) {
  PhysicsWorld w = scene();
  for (int i = 0; i < 30; ++i) physics_step(w, kDt);
  float x = -50;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ray_cast(w, Vec3(x, 20, 0), Vec3(0, -1, 0), 100));
    x = x > 50 ? -50 : x + 0.37f;
  }
}
BENCHMARK(BM_QueryRay);

void BM_BareRay(benchmark::State& state) {
  PhysicsWorld w = scene();
  for (int i = 0; i < 30; ++i) physics_step(w, kDt);
  float x = -50;
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.engine->bare_ray_cast(Vec3(x, 20, 0), Vec3(0, -1, 0), 100));
    x = x > 50 ? -50 : x + 0.37f;
  }
}
BENCHMARK(BM_BareRay);

}  // namespace
}  // namespace kq::engine
