#include "kq-alpha/scene/scene_update.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/stream/world_open.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

TEST(UpdateScene, ChunksFallOntoTheIslandsPhysicsAndAskForTheirModels) {
  render::RecordingGpu gpu;
  auto scene = new_scene_state(gpu);
  ASSERT_TRUE(scene);
  const WreckChunk falling{
      .model = 0x51, .position = {5000, 0.02f, 5000}, .velocity = {0, -1, 0}, .lifetime = 30};
  scene->chunks = {falling};
  update_scene(*scene, 1.0f / 60.0f);  // no streamed world: nothing moves
  EXPECT_EQ(scene->chunks[0].position, falling.position);
  EXPECT_TRUE(scene->chunk_models.empty());

  testing::IslandInstall island;
  engine::WorldOpenOptions quiet;
  quiet.switches = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  kq::ScopedLogCapture log;
  auto world =
      engine::open_world(island.install, gpu, scene->render_cache, engine::StreamSettings{}, quiet);
  ASSERT_TRUE(world);
  scene->stream_world = std::move(*world);
  engine::add_object_body(scene->stream_world->physics, engine::testing::owner(0, 9),
                          engine::testing::flat_ground(0, 20), engine::Vec3(5000, 0, 5000),
                          engine::Quat(1, 0, 0, 0));
  update_scene(*scene, 1.0f / 60.0f);
  ASSERT_EQ(scene->chunks.size(), 1u);
  EXPECT_NEAR(scene->chunks[0].position[1], 0.0f, 1e-4f);  // landed within its step
  EXPECT_EQ(scene->chunks[0].velocity, (std::array<float, 3>{0, 0, 0}));
  EXPECT_TRUE(scene->chunk_models.contains(0x51));  // marked; no loader context, no thread
  for (int i = 0; i < 1800; ++i) update_scene(*scene, 1.0f / 60.0f);
  EXPECT_TRUE(scene->chunks.empty());  // its 30 s are up
}

}  // namespace
}  // namespace kq::alpha::scene
