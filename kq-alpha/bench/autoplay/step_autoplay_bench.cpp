// The self-play driver per tick with 200 people, 50 pickups and 20 markers around her on the
// generated island, beside one world step of the same game: what self-play adds to a tick.
#include <benchmark/benchmark.h>

#include <cmath>

#include "kq-alpha/autoplay/step_autoplay.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/scene/island_index.hpp"
#include "kq-alpha/tests/game/quiet_island.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/generated_island.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"
#include "kq-render/recording_gpu.hpp"

namespace {

using namespace kq::alpha;
using kq::engine::Vec3;
namespace et = kq::engine::testing;

constexpr float kDt = 1.0f / 60.0f;

// Answers each query with no, zero or empty contents, so the timed driver gets nothing from this
// interface to act on and works from the game and the markers alone.
struct NoExtras final : autoplay::AutoplayWorld {
  bool is_gate(std::uint32_t) const override { return false; }
  bool is_population_spawner(std::uint32_t) const override { return false; }
  combat::PickupContents pickup_contents(const traffic::LoosePickup&) const override { return {}; }
  bool slot_matches(std::uint32_t, std::uint32_t, std::optional<std::uint32_t>) const override { return false; }
  std::uint8_t classify_weapon_pickup(const traffic::LoosePickup&) const override { return 0; }
};

struct CrowdedGame {
  kq::alpha::testing::TempDir dir;
  kq::render::RecordingGpu gpu;
  // Stays empty when the constructor returns early, so both benchmarks test it before use. It is
  // declared after the folder and the renderer, and so is destroyed before them.
  std::optional<game::Game> game;
  std::vector<autoplay::ObjectiveMarker> markers;

  CrowdedGame() {
    kq::assets::testing::write_generated_island(dir.path());
    const auto install = kq::engine::resolve_data_dir(dir.path());
    auto made = scene::new_scene_state(gpu);
    if (!made || !install) return;
    scene::SceneState scene = std::move(*made);
    game::testing::QuietIslandServices services(gpu);
    // Covers the constructor only; each benchmark makes its own capture for the timed loop.
    kq::ScopedLogCapture quiet;
    if (!scene::index_island(scene, gpu, services, *install, scene::SpawnPoint{800, 800}, "")) return;
    // The scene is moved into the game here, so everything below must reach it through
    // game->scene.
    game.emplace(game::game_from_scene(std::move(scene)));
    kq::engine::add_object_body(game->scene.stream_world->physics, et::owner(0, 0xBE7C4), et::flat_ground(0, 400),
                                Vec3(800, 0, 800), kq::engine::Quat(1, 0, 0, 0));
    auto& hero = *game->scene.hero;
    // She is put on the ground by hand and the pending spawn dropped, so the first timed tick
    // already finds her standing at (800, 0, 800), the middle of the crowd.
    hero.placed = true;
    hero.spawn.reset();
    hero.body.position = Vec3(800, 0, 800);
    hero.body.grounded = true;
    for (int i = 0; i < 200; ++i) {
      npc::PersonState p;
      const float a = static_cast<float>(i) * 0.1f;
      // A spiral that widens by one metre a person: the first stands 40 m from her, the last 239 m
      // away at 19.9 radians, a little over three turns on.
      p.position = Vec3(800 + (40 + i) * std::sin(a), 0, 800 + (40 + i) * std::cos(a));
      p.object_id = 0x1000 + static_cast<std::uint32_t>(i);
      game->scene.people.people.push_back(std::move(p));
    }
    for (int i = 0; i < 50; ++i) {
      traffic::LoosePickup p;
      // People count up from 0x1000, pickups from 0x2000 and markers from 0x3000; at 200, 50 and
      // 20 entries the ranges cannot meet.
      p.source = 0x2000 + static_cast<std::uint32_t>(i);
      // A straight row at z 900 with x from 700 to 896; the nearest, number 25, lies 100 m from
      // her.
      p.position = Vec3(700 + 4.0f * static_cast<float>(i), 0, 900);
      game->scene.flights.pickups.push_back(std::move(p));
    }
    for (int i = 0; i < 20; ++i) {
      // Steps of 0.3 radians take the last marker to 5.7, just short of a full turn, so none share
      // a place on the 200 m circle. Even ones are radar, odd ones objectives.
      const float a = static_cast<float>(i) * 0.3f;
      markers.push_back({i % 2 ? "objective" : "radar", "m", 0x3000 + static_cast<std::uint32_t>(i),
                         Vec3(800 + 200 * std::sin(a), 0, 800 + 200 * std::cos(a)), true});
    }
  }
};

void BM_StepAutoplayCrowded(benchmark::State& state) {
  CrowdedGame g;
  if (!g.game) {
    state.SkipWithError("the generated island did not open");
    return;
  }
  kq::ScopedLogCapture quiet;
  // Kept across iterations, so each tick carries on from the last one's state, while the controls
  // start neutral every time. The world step is not run in this loop.
  autoplay::AutoplayState s;
  const NoExtras extras;
  const std::vector<std::string> none;
  for (auto _ : state) {
    player::HeroControls controls;
    autoplay::step_autoplay(controls, s, *g.game, g.markers, none, none, extras, kDt);
    benchmark::DoNotOptimize(controls);
  }
}
BENCHMARK(BM_StepAutoplayCrowded)->Unit(benchmark::kMicrosecond);

// The anchor: one world step of the same game.
void BM_StepWorldCrowded(benchmark::State& state) {
  CrowdedGame g;
  if (!g.game) {
    state.SkipWithError("the generated island did not open");
    return;
  }
  kq::ScopedLogCapture quiet;
  // The steps build on one another in the same game, so later iterations time a world that has
  // already moved on.
  for (auto _ : state) {
    player::HeroControls controls;
    game::step_world(*g.game, controls, kDt);
  }
}
BENCHMARK(BM_StepWorldCrowded)->Unit(benchmark::kMicrosecond);

}  // namespace
