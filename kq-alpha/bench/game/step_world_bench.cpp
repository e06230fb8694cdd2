// The world step per tick on the generated island with twenty vehicles around her, beside the
// physics step of the same world alone: what the step adds over the physics it runs.
#include <benchmark/benchmark.h>

#include <cmath>

#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/scene/island_index.hpp"
#include "kq-alpha/tests/game/quiet_island.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-assets/testing/generated_island.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/physics/physics_step.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-render/recording_gpu.hpp"

namespace {

using namespace kq::alpha;
namespace et = kq::engine::testing;

// Two benchmarks share one fixture, so their times can be set side by side: one runs the full
// world step, the other the physics step alone on the same kind of world. The fixture writes an
// island to a temporary directory, indexes it into a scene, turns that into a game, then adds
// ground, the hero and a ring of vehicles. If a step of that setup fails the game stays empty, and
// both benchmarks test for this before their loop. The world is built once per benchmark call, so
// iterations carry on from where the last one left the bodies.
constexpr float kDt = 1.0f / 60.0f;
constexpr int kVehicles = 20;

struct GeneratedGame {
  kq::alpha::testing::TempDir dir;
  kq::render::RecordingGpu gpu;
  // Stays empty when the constructor returns early, which is the only sign of failure a caller
  // gets. Declared after the directory and the GPU, so it is destroyed before them.
  std::optional<game::Game> game;

  GeneratedGame() {
    kq::assets::testing::write_generated_island(dir.path());
    const auto install = kq::engine::resolve_data_dir(dir.path());
    auto made = scene::new_scene_state(gpu);
    if (!made || !install) return;
    scene::SceneState scene = std::move(*made);
    game::testing::QuietIslandServices services(gpu);
    kq::ScopedLogCapture quiet;
    if (!scene::index_island(scene, gpu, services, *install, scene::SpawnPoint{800, 800}, ""))
      return;
    game.emplace(game::game_from_scene(std::move(scene)));
    // Taken only after the scene has been moved into the game, so the reference points at the
    // world that will be stepped.
    auto& physics = game->scene.stream_world->physics;
    // Level ground under her and the vehicles, as the streamed cells would give.
    kq::engine::add_object_body(physics, et::owner(0, 0xBE7C4), et::flat_ground(0, 400),
                                kq::engine::Vec3(800, 0, 800), kq::engine::Quat(1, 0, 0, 0));
    auto& hero = *game->scene.hero;
    hero.placed = true;
    hero.spawn.reset();
    hero.body.position = kq::engine::Vec3(800, 0, 800);
    hero.body.grounded = true;
    const auto rig = traffic::testing::car_rig();
    for (int i = 0; i < kVehicles; ++i) {
      traffic::VehicleInPlay v = game::testing::car_in_play(rig, "car");
      // A twentieth of a full turn per vehicle, on a circle of radius 30 about the hero: i = 5
      // gives a = 1.57 and a place near (830, 1, 800). Changing kVehicles without this step leaves
      // a gap or stacks vehicles.
      const float a = static_cast<float>(i) * 0.31415927f;
      v.body = kq::engine::spawn_vehicle_body(
          physics, kq::engine::vehicle_rig_view(*rig),
          kq::engine::Vec3(800 + 30 * std::sin(a), 1, 800 + 30 * std::cos(a)), a);
      game->scene.vehicles.push_back(std::move(v));
    }
  }
};

void BM_StepWorldTwentyVehicles(benchmark::State& state) {
  GeneratedGame g;
  if (!g.game) {
    state.SkipWithError("the generated island did not open");
    return;
  }
  // The capture inside the fixture ended with its constructor, so the loop holds its own.
  kq::ScopedLogCapture quiet;
  for (auto _ : state) {
    player::HeroControls controls;
    game::step_world(*g.game, controls, kDt);
  }
}
BENCHMARK(BM_StepWorldTwentyVehicles)->Unit(benchmark::kMicrosecond);

// The anchor: the physics step of the same world and vehicles.
void BM_PhysicsStepTwentyVehicles(benchmark::State& state) {
  GeneratedGame g;
  if (!g.game) {
    state.SkipWithError("the generated island did not open");
    return;
  }
  auto& physics = g.game->scene.stream_world->physics;
  for (auto _ : state) kq::engine::physics_step(physics, kDt);
}
BENCHMARK(BM_PhysicsStepTwentyVehicles)->Unit(benchmark::kMicrosecond);

}  // namespace
