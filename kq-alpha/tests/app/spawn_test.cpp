// The world spawn on the fixture kit's small island and without an install, the start view's
// angles, and the texts of what a hit struck.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "kq-alpha/app/spawn_at_start.hpp"
#include "kq-alpha/scene/island_index.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/log.hpp"
#include "kq-render/recording_gpu.hpp"

namespace {

using namespace kq::alpha;
namespace island = kq::assets::testing::small_island;

// The sea level is the only value passed in; the others are fixed. The upload budget is 24 * 1024
// * 1024.
TEST(SpawnSettings, SevenStreamValuesWithTheSeaLevelFifth) {
  const auto s = spawn_stream_settings(-2.5f);
  EXPECT_EQ(s.cell_radius, 1000.0f);
  EXPECT_EQ(s.object_distance, 2000.0f);
  EXPECT_EQ(s.upload_budget, 25'165'824u);
  EXPECT_EQ(s.max_jobs_in_flight, 6u);
  EXPECT_EQ(s.sea_level, -2.5f);
  EXPECT_EQ(s.scatter_radius, 150.0f);
  EXPECT_EQ(s.object_distance_cap, 800.0f);
  EXPECT_EQ(start_record_name(true), "VzaCon001_Start1");
  EXPECT_EQ(start_record_name(false), "PmcCon001_Start1");
  EXPECT_EQ(start_record_name(true).size(), 16u);
  EXPECT_EQ(start_record_name(false).size(), 16u);
}

// Yaw turns from +z towards +x, and pitch is negative when looking down. From 40 up to a point 20
// up and 20 ahead, the drop equals the run, so the pitch is minus an eighth of a turn. A direction
// without a usable length gives 0, 0 rather than NaN.
TEST(SpawnSettings, StartViewAngles) {
  const float quarter = std::numbers::pi_v<float> / 2;
  const float nan = std::nanf("");
  const struct {
    scene::StartView view;
    float yaw, pitch;
  } cases[] = {
      {{{1, 2, 3}, {1, 2, 3}}, 0, 0},          // eye and look point coincide
      {{{0, 0, 0}, {0, 0, 5}}, 0, 0},          // straight ahead along +z
      {{{0, 0, 0}, {4, 0, 0}}, quarter, 0},    // along +x
      {{{0, 0, 0}, {0, -3, 0}}, 0, -quarter},  // straight down
      {{{0, 40, 0}, {0, 20, 20}}, 0, -quarter / 2},
      {{{0, 0, 0}, {nan, 0, 1}}, 0, 0},        // not a finite direction
      {{{0, 0, 0}, {1e30f, 1e30f, 0}}, 0, 0},  // its length overflows
  };
  for (const auto& c : cases) {
    const auto [yaw, pitch] = start_view_angles(c.view);
    EXPECT_NEAR(yaw, c.yaw, 1e-6f) << c.view.look_at[0] << " " << c.view.look_at[1];
    EXPECT_NEAR(pitch, c.pitch, 1e-6f) << c.view.look_at[0] << " " << c.view.look_at[1];
  }
}

// With no install the spawn must still succeed: the hero choice is kept, while the streamed world,
// figures, layers, probe and prop source all stay empty.
TEST(Spawn, WithoutAnInstallOnlyTheSceneAndHer) {
  kq::render::RecordingGpu gpu;
  const SceneChoice models{SceneChoice::Models{{kDefaultHeroModel}, {}, 0, Gait::Idle}};
  auto game = spawn_at_start(gpu, 0.0f, std::nullopt, models, false, false, Hero::Dario);
  ASSERT_TRUE(game) << game.error().report();
  EXPECT_FALSE(game->scene.stream_world);
  EXPECT_TRUE(game->scene.model_figures.empty());
  EXPECT_EQ(game->scene.hero_choice, Hero::Dario);
  EXPECT_FALSE(game->startup_layers);
  EXPECT_FALSE(game->startup_probe.rx);
  EXPECT_FALSE(game->prop_source);
  // The scene's own default view: eye (0, 2, 6) looking at (0, 1, 0).
  EXPECT_EQ(game->free_camera.position, (kq::engine::Vec3{0, 2, 6}));
  // The expected angles come from the same function the angle test covers, so they can be compared
  // exactly. This test is about which view was used.
  const auto [yaw, pitch] = start_view_angles({{0, 2, 6}, {0, 1, 0}});
  EXPECT_EQ(game->free_camera.yaw, yaw);
  EXPECT_EQ(game->free_camera.pitch, pitch);
}

// The start-up layers probe runs on a detached loader thread that logs into the test's capture:
// it is waited out (its channel closes when its job ends) before the capture goes.
void wait_out_probe(kq::alpha::game::Game& game) {
  // Games spawned for a mission or with a model row have no channel, so there is nothing to wait
  // for.
  if (!game.startup_probe.rx) return;
  // Messages are thrown away; the loop ends at the first receive that yields nothing. The 60 s
  // limit applies to each receive, not to the whole wait.
  while (game.startup_probe.rx->recv_timeout(std::chrono::seconds(60))) {
  }
}

// Every test gets its own freshly written island, so a test may damage the files on disk. The
// games are locals of the tests and so are gone before the GPU and the folder.
struct IslandSpawn : ::testing::Test {
  kq::alpha::testing::TempDir dir;
  kq::render::RecordingGpu gpu;
  std::optional<kq::engine::GameInstall> install;
  void SetUp() override {
    kq::assets::testing::write_small_island(dir.path());
    auto found = kq::engine::resolve_data_dir(dir.path());
    ASSERT_TRUE(found);
    install = *found;
  }
};

TEST_F(IslandSpawn, TheStartRecordByMissionAndTheProbe) {
  const SceneChoice island{SceneChoice::Island{}};
  for (const bool mission : {false, true}) {
    // A new capture for each pass keeps the first pass's start line from satisfying the second
    // pass's search. It is declared before the game, so it also outlives it.
    kq::ScopedLogCapture log;
    auto game = spawn_at_start(gpu, 0.0f, install, island, false, mission, Hero::Rosalyn);
    ASSERT_TRUE(game) << game.error().report();
    ASSERT_TRUE(game->scene.stream_world);
    EXPECT_EQ(game->scene.parking, !mission);
    ASSERT_TRUE(game->startup_layers);
    // On the island the layers are present but empty, unlike a model row, where the optional
    // itself is unset.
    EXPECT_TRUE(game->startup_layers->empty());
    // Only outside a mission does the start-up layers probe run; the props come from the
    // install either way.
    EXPECT_EQ(game->startup_probe.rx.has_value(), !mission);
    ASSERT_TRUE(game->prop_source);
    EXPECT_EQ(game->prop_source->install.data, install->data);
    // The island carries both starts, on land beside the usual spawn.
    const std::string want = kq::format("start: {} at 196.0, 7.0, 196.0", start_record_name(mission));
    // The line is searched for rather than compared with the whole log, because the spawn may log
    // other lines around it.
    EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), want), log.lines().end())
        << log.text();
    // Only x and z are compared with the start, since the camera's height is not the hero's.
    EXPECT_EQ(game->free_camera.position.x, kq::assets::testing::small_island::kStartAt[0]);
    EXPECT_EQ(game->free_camera.position.z, kq::assets::testing::small_island::kStartAt[2]);
    // This has to come before the end of the pass, where the capture the probe's thread may still
    // log into is destroyed.
    wait_out_probe(*game);
  }
}

// A point given with the scene choice takes precedence over the start record, which would have put
// the view at 196, 196.
TEST_F(IslandSpawn, TheSpawnPointWinsAndTheViewFacesAhead) {
  const SceneChoice island{SceneChoice::Island{std::array<float, 2>{10, 20}}};
  kq::ScopedLogCapture log;
  auto game = spawn_at_start(gpu, 0.0f, install, island, false, false, Hero::Rosalyn);
  ASSERT_TRUE(game) << game.error().report();
  ASSERT_TRUE(game->scene.hero);
  EXPECT_EQ(game->free_camera.position.x, 10.0f);
  EXPECT_EQ(game->free_camera.position.z, 20.0f);
  // The island's view rises 40 m over her and looks at a point 20 m up, 60 m ahead.
  EXPECT_NEAR(game->free_camera.yaw, 0.0f, 1e-6f);
  // The view drops 20 m, from 40 to 20, over 60 m ahead, so the sine is -20 / 63.2, or about -0.32
  // rad.
  EXPECT_NEAR(game->free_camera.pitch, std::asin(-20.0f / std::sqrt(20.0f * 20 + 60.0f * 60)),
              1e-6f);
  wait_out_probe(*game);
}

// The fifth argument asks for double-sided materials. No install is passed, so the flag has to
// take effect on the bare scene too.
TEST_F(IslandSpawn, DoubleSidedRemakesTheSceneMaterials) {
  const SceneChoice models{SceneChoice::Models{{kDefaultHeroModel}, {}, 0, Gait::Idle}};
  auto game = spawn_at_start(gpu, 0.0f, std::nullopt, models, true, false, Hero::Rosalyn);
  ASSERT_TRUE(game) << game.error().report();
  EXPECT_TRUE(game->scene.render_cache.force_double_sided);
}

TEST_F(IslandSpawn, AModelRowWhoseModelIsMissingStillStarts) {
  // The small island has no model with this key. That is reported in the log and leaves the
  // figures empty, but it does not fail the spawn.
  const SceneChoice models{SceneChoice::Models{{0xdeadbeef}, {}, 0, Gait::Idle}};
  kq::ScopedLogCapture log;
  auto game = spawn_at_start(gpu, 0.0f, install, models, false, false, Hero::Rosalyn);
  ASSERT_TRUE(game) << game.error().report();
  EXPECT_TRUE(game->scene.model_figures.empty());
  EXPECT_FALSE(game->startup_layers);  // the model row has no layers
  EXPECT_FALSE(game->startup_probe.rx);
  EXPECT_FALSE(game->prop_source);
  bool reported = false;
  // One matching line anywhere is enough; only its start is compared, as the rest depends on the
  // loader's error.
  for (const auto& line : log.lines()) reported |= line.starts_with("could not load models: ");
  EXPECT_TRUE(reported) << log.text();
}

// A missing model is tolerated, but an install whose archive can't be opened is an error for the
// model row and the island alike.
TEST_F(IslandSpawn, AFolderThatIsNoArchiveFailsTheModelRow) {
  kq::engine::GameInstall broken = *install;
  // The copied install still points to the same folder, so this deletes the fixture's own archive.
  // The folder belongs to this test alone.
  std::filesystem::remove(kq::engine::archive_path(broken));
  const SceneChoice models{SceneChoice::Models{{kDefaultHeroModel}, {}, 0, Gait::Idle}};
  auto game = spawn_at_start(gpu, 0.0f, broken, models, false, false, Hero::Rosalyn);
  ASSERT_FALSE(game);
  EXPECT_TRUE(game.error().report().starts_with("opening ")) << game.error().report();
  const SceneChoice island{SceneChoice::Island{}};
  EXPECT_FALSE(spawn_at_start(gpu, 0.0f, broken, island, false, false, Hero::Rosalyn));
}

// Each target is looked up in the world to add its model. When the lookup finds nothing, the text
// falls back to the bare index or id instead of failing.
TEST(DescribeHitTarget, EachKindOfTarget) {
  auto world = std::make_shared<kq::engine::World>();
  kq::engine::PlacedObject rock;
  rock.model_key = 0xab;
  // Positions are written to one decimal: 1.26 becomes 1.3 and 300.06 becomes 300.1.
  rock.position = {1.26f, -2.0f, 300.06f};
  // This is the only placed object, so index 0 resolves while indices 1 and 9 in the cases lie
  // past the end.
  world->placed.push_back(rock);
  kq::engine::PlacedObject crate;
  crate.model_key = 0x1234;
  // State layer entities are found by id, not by index: a0000007 has an entry here and 5 has none.
  world->placed_by_id[0xa0000007] = crate;
  kq::engine::StreamWorld stream;
  stream.world = world;
  using T = kq::engine::HitTarget;
  // A member holds the object's index first and the building's number second, while the text names
  // them the other way round. Keys and ids are padded to eight hex digits.
  const struct {
    std::optional<T> target;
    const char* text;
  } cases[] = {
      {T{T::Cell{0xbeef}}, "terrain cell 0000beef"},
      {T{T::Object{0}}, "object 0, model 000000ab at [1.3, -2.0, 300.1]"},
      {T{T::Object{1}}, "object 1"},
      {T{T::Member{0, 3}}, "building 3 of object 0 (batch 000000ab)"},
      {T{T::Member{9, 3}}, "building 3 of object 9"},
      {T{T::Entity{0xa0000007}}, "state layer entity a0000007, model 00001234"},
      {T{T::Entity{5}}, "state layer entity 00000005"},
      {std::nullopt, "something not static"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_hit_target(c.target, stream), c.text);
}

}  // namespace
