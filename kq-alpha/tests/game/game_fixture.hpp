#pragma once
// A game standing on the fixture kit's small island, its world opened by the engine over the
// recording renderer; the people templates and the catalogue are left out, so the island has
// its placed objects, roads, spawners and start but no people or vehicles of its own yet.
#include <gtest/gtest.h>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/scene/island_index.hpp"
#include "kq-alpha/tests/game/quiet_island.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/log.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::game::testing {

// A scene record with no world, as the model scene starts.
inline scene::SceneState scene_without_world(render::Gpu& gpu) {
  auto scene = scene::new_scene_state(gpu);
  EXPECT_TRUE(scene) << scene.error().report();
  return std::move(scene.value());
}

struct IslandGame {
  alpha::testing::TempDir dir;
  render::RecordingGpu gpu;
  Game game;

  IslandGame() : game(make(dir, gpu)) {}

 private:
  static Game make(const alpha::testing::TempDir& dir, render::RecordingGpu& gpu) {
    assets::testing::write_small_island(dir.path());
    const auto install = engine::resolve_data_dir(dir.path());
    EXPECT_TRUE(install);
    scene::SceneState scene = scene_without_world(gpu);
    QuietIslandServices services(gpu);
    kq::ScopedLogCapture quiet;
    auto done = scene::index_island(scene, gpu, services, *install, std::nullopt, "Camp01_Start1");
    EXPECT_TRUE(done) << done.error().report();
    return game_from_scene(std::move(scene));
  }
};

}  // namespace kq::alpha::game::testing
