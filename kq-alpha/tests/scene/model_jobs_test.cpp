#include "kq-alpha/scene/model_jobs.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

namespace si = assets::testing::small_island;

TEST(ModelJobs, SceneModelsUploadEachTextureOnce) {
  testing::IslandInstall island;
  auto store = engine::open_game_archive(island.install);
  ASSERT_TRUE(store);
  auto shared = std::make_shared<engine::AssetStore>(std::move(*store));
  render::RecordingGpu gpu;
  engine::RenderCache cache = engine::new_render_cache();
  auto boat = load_scene_model(gpu, shared, cache, si::kBoatModel, 0);
  ASSERT_TRUE(boat) << boat.error().report();
  ASSERT_TRUE(engine::render_cache_contains(cache, si::kBoatTexture));
  const auto textures = gpu.resource_counts().textures;
  auto again = load_scene_model(gpu, shared, cache, si::kBoatModel, 0);
  ASSERT_TRUE(again);
  EXPECT_EQ(gpu.resource_counts().textures, textures);  // found in the cache
  // A model no archive holds is the store's "no model" error.
  auto missing = load_scene_model(gpu, shared, cache, 0x12345678, 0);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().report().find("12345678"), std::string::npos)
      << missing.error().report();
}

TEST(ModelJobs, ATextureThatDoesNotLoadIsEnteredOnceAsMissing) {
  testing::IslandInstall island;
  auto store = engine::open_game_archive(island.install);
  ASSERT_TRUE(store);
  render::RecordingGpu gpu;
  engine::RenderCache cache = engine::new_render_cache();
  const std::vector<engine::LoadedTextureRef> refs{{0xDEAD0001, 0}, {0xDEAD0001, 1}};
  ASSERT_TRUE(load_missing_textures(cache, gpu, *store, refs));
  EXPECT_TRUE(engine::render_cache_contains(cache, 0xDEAD0001));
  EXPECT_EQ(gpu.resource_counts().textures, 0u);
}

}  // namespace
}  // namespace kq::alpha::scene
