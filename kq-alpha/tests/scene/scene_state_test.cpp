/*
 * Checks what a new scene record holds before anything is loaded into it, and how opening an
 * install's archive changes it. Making the record needs only a GPU; the archive is opened
 * afterwards as a separate step that fills the asset store or returns an error.
 */
#include "kq-alpha/scene/scene_state.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

TEST(NewSceneState, AFreshRecordHoldsOnlyItsOwnDrawingResources) {
  render::RecordingGpu gpu;
  auto scene = new_scene_state(gpu);
  ASSERT_TRUE(scene) << scene.error().report();
  EXPECT_FALSE(scene->stream_world);  // the draw falls back to the ground grid
  EXPECT_FALSE(scene->asset_store);
  EXPECT_EQ(scene->ground.material, render::MaterialId{1});
  EXPECT_EQ(scene->sphere.material(SphereMaterial::Rope), render::MaterialId{9});
  // As many records as there are material ids, 1 for the ground and 2 to 9 for the sphere.
  EXPECT_EQ(scene->render_cache.records.size(), 9u);
  EXPECT_EQ(scene->view.eye, (std::array<float, 3>{0, 2, 6}));
  EXPECT_EQ(scene->view.look_at, (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(scene->hero_choice, Hero::Rosalyn);
  // The people start with the enhanced AI off and their random state at its seed.
  EXPECT_FALSE(scene->people.smarter_ai.enabled);
  EXPECT_EQ(scene->people.smarter_ai.callout_range, 40.0f);
  EXPECT_EQ(scene->people.rng, (std::array<std::uint32_t, 2>{0x7F4A7C15u, 0x9E3779B9u}));
  EXPECT_FALSE(scene->hero);
  EXPECT_TRUE(scene->vehicles.empty());
  EXPECT_TRUE(scene->props.placed.empty());
  // The record's own sending end keeps its channel open.
  ASSERT_TRUE(scene->scene_tx.send(SceneLoad(PersonFailed{"x", 1})));
  // try_recv does not wait, so the message has to be in the channel already when send returns.
  EXPECT_TRUE(scene->scene_rx.try_recv());
}

TEST(NewSceneState, OpeningTheArchiveNamesItsPathOnFailure) {
  render::RecordingGpu gpu;
  auto scene = new_scene_state(gpu);
  ASSERT_TRUE(scene);
  alpha::testing::TempDir empty;
  const auto missing = testing::missing_install(empty);
  auto failed = open_install_archive(*scene, missing);
  ASSERT_FALSE(failed);
  // rfind from position 0 can only match at the very start, so a result of 0 means the report
  // begins with this text.
  EXPECT_EQ(failed.error().report().rfind("opening " + engine::archive_path(missing).string(), 0),
            0u)
      << failed.error().report();
  // A failed open leaves the store unset, and the same record can still be opened with a good
  // install below.
  EXPECT_FALSE(scene->asset_store);
  testing::IslandInstall island;
  ASSERT_TRUE(open_install_archive(*scene, island.install));
  EXPECT_TRUE(scene->asset_store);
}

}  // namespace
}  // namespace kq::alpha::scene
