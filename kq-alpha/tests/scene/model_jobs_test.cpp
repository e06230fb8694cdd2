/*
 * Checks the jobs that load scene models, textures and animation clips, using a GPU that only
 * records and archives built in code, so uploads can be counted without a device. The texture
 * tests pass one RenderCache through their loads and look at both the cache and the GPU's texture
 * count. The clip tests first try the name match on its own, then write an archive to disk and see
 * which of its assets load_bound_clips gives back for a skeleton and a set of patterns.
 */
#include "kq-alpha/scene/model_jobs.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "kq-alpha/figure/loader_lists.hpp"
#include "kq-alpha/tests/scene/figure_fixtures.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-assets/testing/clip_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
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
  // Taken after the first load, so the comparison below shows only what the second load adds.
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
  // Both refs name the same key and differ only in their second field. The call succeeds although
  // neither loads: the key is entered in the cache with no texture reaching the GPU.
  const std::vector<engine::LoadedTextureRef> refs{{0xDEAD0001, 0}, {0xDEAD0001, 1}};
  ASSERT_TRUE(load_missing_textures(cache, gpu, *store, refs));
  EXPECT_TRUE(engine::render_cache_contains(cache, 0xDEAD0001));
  EXPECT_EQ(gpu.resource_counts().textures, 0u);
}

TEST(ModelJobs, ClipNamesMatchByContainingOrEqualling) {
  // Each row is name, pattern and expected result. The pattern must lie within the name and not
  // the reverse, so "hero" does not match "hero_walk", and case counts.
  const std::vector<std::tuple<std::string_view, std::string_view, bool>> cases = {
      {"hero_walk", "", true},          {"hero_walk", "walk", true}, {"hero_walk", "hero_walk", true},
      {"hero_walk", "hero_walK", false}, {"hero_walk", "run", false}, {"hero", "hero_walk", false},
      {"", "", true},
  };
  for (const auto& [name, pattern, matches] : cases) {
    EXPECT_EQ(clip_name_matches(name, pattern), matches) << name << " / " << pattern;
  }
}

namespace at = assets::testing;

// The four transforms are two poses of two tracks. Entries 1 and 3 belong to the second track, so
// that bone keeps the offset (0, 1, 0) throughout.
std::vector<std::uint8_t> clip_on(std::uint32_t second_bone) {
  std::vector<at::StoredTransform> frames(4);
  frames[1].translation = {0, 1, 0};
  frames[3].translation = {0, 1, 0};
  return at::build_ucfx(at::animation_file_sections(
      {testing::kRootId, second_bone}, at::interleaved_packfile({.type = 1, .duration = 1.0f, .tracks = 2}, frames)));
}

TEST(ModelJobs, BoundClipsAreTheMatchingAnimationsThatFitTheSkeleton) {
  alpha::testing::TempDir dir;
  at::WadBuilder wad;
  wad.add_asset("anims/hero_walk", "animation", clip_on(testing::kPelvisId));
  wad.add_asset("anims/hero_run", "animation", clip_on(testing::kPelvisId));
  wad.add_asset("anims/horse_trot", "animation", clip_on(0xDEAD));  // a bone the skeleton lacks
  // The name matches "hero_" below, so the expected list shows that an unreadable clip is left out
  // without failing the whole load.
  wad.add_asset("anims/hero_broken", "animation", {1, 2, 3});
  // Holds valid clip bytes under another asset type. The "texture" pattern below matches its name
  // and still finds nothing, so the type alone rules it out.
  wad.add_asset("hero_texture", "texture", clip_on(testing::kPelvisId));
  std::filesystem::create_directories(dir.path() / "data");
  const auto bytes = wad.build();
  // The temporary stream closes at the end of this statement, so the whole archive is on disk
  // before it is opened.
  std::ofstream(dir.path() / "data" / "vz.wad", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  auto store = engine::open_game_archive(testing::missing_install(dir));
  ASSERT_TRUE(store);
  const engine::Skeleton skeleton = testing::figure_skeleton();
  const auto ids = [&](std::vector<std::string> patterns) {
    auto clips = load_bound_clips(*store, skeleton, patterns);
    EXPECT_TRUE(clips);
    std::vector<std::uint32_t> out;
    for (const auto& c : *clips) out.push_back(c.clip_id);
    return out;
  };
  const std::uint32_t walk = assets::hash_name("anims/hero_walk"), run = assets::hash_name("anims/hero_run");
  std::vector<std::uint32_t> both{walk, run};
  // The clips come back in ascending id order, which need not be the order in which they were
  // added.
  std::sort(both.begin(), both.end());
  // No patterns select nothing, whereas one empty pattern matches every name.
  EXPECT_TRUE(ids({}).empty());
  EXPECT_EQ(ids({""}), both);
  EXPECT_EQ(ids({"hero_"}), both);
  // Both patterns match the same animation, which must still come back once.
  EXPECT_EQ(ids({"hero_walk", "anims/hero_walk"}), std::vector<std::uint32_t>{walk});
  EXPECT_TRUE(ids({"anims/hero_walk_long"}).empty());
  EXPECT_TRUE(ids({"texture"}).empty());
}

}  // namespace
}  // namespace kq::alpha::scene
