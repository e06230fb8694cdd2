// Island indexing end to end on the fixture kit's small island: the world opened over the
// install, the island and start lines, the start view, the player's character at her start,
// the archive and particle slots, what the catalogue thread gets and how it is started. The
// small island ships no particle effects, so its scene goes on without particles.
#include "kq-alpha/scene/island_index.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/log.hpp"
#include "kq-render/recording_gpu.hpp"
#include "kq-engine/world/name_queries.hpp"

namespace kq::alpha::scene {
namespace {

namespace island = assets::testing::small_island;

// The streamed world is the engine's own, opened over the recording renderer with no
// switches set; the other parts' steps answer what each test sets.
class IslandFake final : public StreamIslandServices {
 public:
  render::RecordingGpu recorder;
  std::filesystem::path remove_after_open;  // the archive gone once the world is open
  std::vector<std::string> calls;
  std::function<void(engine::World&)> edit_world;

  IslandFake() : StreamIslandServices(recorder, engine::StreamSettings{}, quiet_options()) {}

  static engine::WorldOpenOptions quiet_options() {
    engine::WorldOpenOptions o;
    o.switches = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    return o;
  }

  std::expected<engine::StreamWorld, Error> open_world(const engine::GameInstall& install,
                                                       engine::RenderCache& cache) override {
    calls.push_back("open_world");
    kq::ScopedLogCapture open_lines;  // the open's own lines are not the index's
    auto w = StreamIslandServices::open_world(install, cache);
    if (w && edit_world) {
      engine::World edited = *w->world;
      edit_world(edited);
      w->world = std::make_shared<const engine::World>(std::move(edited));
    }
    // Moved away, as a patcher replaces it: Windows (and Wine) remove an open file only once
    // its last handle closes, and the world holds its archive open.
    if (!remove_after_open.empty()) {
      std::filesystem::path gone = remove_after_open;
      gone += ".gone";
      std::filesystem::rename(remove_after_open, gone);
    }
    return w;
  }
  std::vector<ExplosiveProp> explosive_barrel_table(const engine::World& world) override {
    calls.push_back("explosives");
    return StreamIslandServices::explosive_barrel_table(world);
  }
  void load_people_templates(SceneState& scene, Hero hero) override {
    calls.push_back("people");
    // The hero's template sets her speeds after the reset.
    ASSERT_TRUE(scene.hero);
    EXPECT_FLOAT_EQ(scene.hero->walk_speed, 1.4f);
    if (hero == Hero::Dario) scene.hero->run_speed = 6.0f;
  }
  // Sends back what it was started with.
  CatalogueBody catalogue_body() override {
    calls.push_back("catalogue");
    return [](Sender<SceneLoad> tx, CatalogueJob job) {
      CatalogueLists lists;
      for (std::uint32_t id : job.record_ids) lists.weapons.emplace_back(job.install.root.string(), id);
      if (!job.parking) lists.weapons.emplace_back("unparked", 0);
      (void)tx.send(SceneLoad(std::move(lists)));
    };
  }
};

class IndexIsland : public ::testing::Test {
 protected:
  void SetUp() override {
    assets::testing::write_small_island(dir.path());
    install = *engine::resolve_data_dir(dir.path());
  }
  alpha::testing::TempDir dir;
  engine::GameInstall install;
};

// The island's barrel template under the name of an exploding prop, and its static layer's
// rock placed from it (the town's barrels are not in the static layers).
void barrels_explode(engine::World& w) {
  // Hand-weapon models: weapon templates keyed 9, 2 and none, a thrown weapon of 5 whose
  // projectile is 2 again.
  w.tables.weapon_templates.clear();
  w.tables.thrown_templates.clear();
  w.tables.weapon_templates[0x71].model = 9;
  w.tables.weapon_templates[0x72].model = 2;
  w.tables.weapon_templates[0x73].model = 0;
  w.tables.weapon_templates[0x74];
  w.tables.thrown_templates[0x75].model = 5;
  w.tables.thrown_templates[0x75].projectile.model = 2;
  w.tables.name_by_id[island::kBarrel] = "global_barrel";
  ASSERT_FALSE(w.placed.empty());
  w.placed.front().template_id = island::kBarrel;
}

TEST_F(IndexIsland, StandsTheGameOnTheSmallIsland) {
  IslandFake services;
  services.edit_world = barrels_explode;
  SceneState game = testing::fresh_scene(services.recorder);
  game.hero_choice = Hero::Dario;
  game.parking = false;
  kq::ScopedLogCapture log;
  auto done = index_island(game, services.recorder, services, install, std::nullopt, "Camp01_Start1");
  ASSERT_TRUE(done) << done.error().report();

  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"open_world", "explosives", "people", "catalogue"}));
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 4u);
  const engine::World& world = *game.stream_world->world;
  EXPECT_TRUE(lines[0].starts_with(kq::format(
      "island: {} cells, {} tiles, {} placed objects (", world.terrain_objects.size(),
      world.low_res_terrain_objects.size(), world.placed.size())))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(" s)")) << lines[0];
  std::vector<ExplosiveProp> barrels;
  for (std::uint32_t i = 0; i < world.placed.size(); ++i) {
    const auto& p = world.placed[i];
    if (p.template_id == island::kBarrel) barrels.push_back({i, {p.position[0], p.position[1] + 0.5f, p.position[2]}, 0.5f});
  }
  ASSERT_FALSE(barrels.empty());
  EXPECT_EQ(lines[1], kq::format("explosives: {}", barrels.size()));
  EXPECT_EQ(game.explosives, barrels);
  ASSERT_FALSE(world.starts.empty());
  const auto& start = world.starts.front();
  EXPECT_EQ(lines[2], kq::format("start: {} at {:.1}, {:.1}, {:.1}", start.name, start.position[0],
                                 start.position[1], start.position[2]));

  // Her start: at height 0 under the start point, at her start state.
  EXPECT_EQ(game.hero->body.position, (engine::Vec3{start.position[0], 0, start.position[2]}));
  EXPECT_EQ(game.hero->spawn, game.hero->body.position);
  EXPECT_FALSE(game.hero->placed);
  EXPECT_EQ(game.hero->body.radius, 0.35f);
  EXPECT_EQ(game.hero->body.height, 1.8f);
  EXPECT_EQ(game.hero->shown_weapon, assets::hash_name("rifle"));
  EXPECT_EQ(game.hero->shown_hand, player::Hand::Right);
  EXPECT_FLOAT_EQ(game.hero->pitch, -0.2f);
  EXPECT_FLOAT_EQ(game.hero->camera_distance, 4.0f);
  EXPECT_FLOAT_EQ(game.hero->sprint_speed, 7.2f);
  EXPECT_FLOAT_EQ(game.hero->run_speed, 6.0f);

  const float h = engine::nearest_square_value(world.terrain_objects, start.position[0],
                                               start.position[2]);
  EXPECT_EQ(game.view.eye, (std::array<float, 3>{start.position[0], h + 40, start.position[2]}));
  EXPECT_EQ(game.view.look_at,
            (std::array<float, 3>{start.position[0], h + 20, start.position[2] + 60}));

  // The streamed world is open: every far tile asked for, every placed object indexed by
  // its tile, the sea made on the renderer.
  EXPECT_EQ(game.stream_world->tiles.size(), world.low_res_terrain_objects.size());
  std::size_t indexed = 0;
  for (const auto& [tile, objects] : game.stream_world->tile_objects) indexed += objects.size();
  EXPECT_EQ(indexed, world.placed.size());
  EXPECT_FALSE(world.placed.empty());
  EXPECT_NE(services.recorder.vertex_buffer(game.stream_world->sea.vertex_buffer), nullptr);
  EXPECT_NE(services.recorder.material(game.stream_world->sea.material), nullptr);

  ASSERT_TRUE(game.asset_store);
  EXPECT_FALSE(game.particles);
  EXPECT_EQ(game.placed_copy, world.placed_by_id);
  EXPECT_EQ(game.loader_context->data, install.data);
  // The catalogue thread got the hand-weapon model keys, the parking flag and the install's folders.
  ASSERT_TRUE(game.island_loads);
  auto got = game.island_loads->recv();
  ASSERT_TRUE(got);
  ASSERT_TRUE(std::holds_alternative<CatalogueLists>(*got));
  using Weapon = std::pair<std::string, std::uint32_t>;
  const std::string root = install.root.string();
  EXPECT_EQ(std::get<CatalogueLists>(*got).weapons,
            (std::vector<Weapon>{{root, 2}, {root, 5}, {root, 9}, {"unparked", 0}}));
}

TEST_F(IndexIsland, StartYawFollowsTheRecordsRotationUnlessASpawnIsGiven) {
  struct Case {
    std::array<float, 4> rotation;  // x, y, z, w
    float yaw;
  };
  const float s = std::sin(std::numbers::pi_v<float> / 4), c = std::cos(std::numbers::pi_v<float> / 4);
  const Case cases[] = {{{0, 0, 0, 1}, 0.0f}, {{0, s, 0, c}, std::numbers::pi_v<float> / 2}};
  for (const Case& k : cases) {
    engine::World world;
    world.starts.push_back({"Camp01_Start1", {10, 5, 20}, k.rotation});
    kq::ScopedLogCapture log;
    const StartPose p = find_start(world, std::nullopt, "camp01_start1");
    EXPECT_NEAR(p.yaw, k.yaw, 1e-6f);
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(p.z, 20.0f);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"start: Camp01_Start1 at 10.0, 5.0, 20.0"});

    kq::ScopedLogCapture quiet;
    const StartPose spawned = find_start(world, SpawnPoint{1, 2}, "Camp01_Start1");
    EXPECT_EQ(spawned.yaw, 0.0f);
    EXPECT_EQ(spawned.x, 1.0f);
    EXPECT_EQ(spawned.z, 2.0f);
    EXPECT_TRUE(quiet.lines().empty());
  }
}

TEST_F(IndexIsland, MissingStartRecordAndNoCellsFallBackToTheFirstTownAtHeightZero) {
  IslandFake services;
  services.edit_world = [](engine::World& w) {
    w.terrain_objects.clear();
    w.starts.clear();
    for (auto& p : w.placed) p.model_from_name = false;
  };
  SceneState game = testing::fresh_scene(services.recorder);
  kq::ScopedLogCapture log;
  ASSERT_TRUE(index_island(game, services.recorder, services, install, std::nullopt, kPmcStartRecord));
  const auto lines = log.lines();
  EXPECT_NE(lines[0].find("island: 0 cells"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("(0 by name)"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[2], "start: no PmcCon001_Start1 in the layers; the first town instead");
  EXPECT_FALSE(game.particles);
  EXPECT_EQ(game.view, (StartView{{450, 40, -1950}, {450, 20, -1890}}));
  EXPECT_EQ(game.hero->body.position, (engine::Vec3{450, 0, -1950}));
}

TEST_F(IndexIsland, UnreadableParticlesOnlyLogTheirLine) {
  IslandFake services;
  SceneState game = testing::fresh_scene(services.recorder);
  kq::ScopedLogCapture log;
  ASSERT_TRUE(index_island(game, services.recorder, services, install, SpawnPoint{0, 0}, kVzaStartRecord));
  EXPECT_FALSE(game.particles);
  const std::string line = log.lines().back();
  EXPECT_TRUE(line.starts_with("particles: effects: ")) << line;
  EXPECT_TRUE(line.ends_with("; fire and smoke drawn as spheres")) << line;
}

TEST_F(IndexIsland, ReindexingReplacesEverySlot) {
  IslandFake services;
  services.edit_world = barrels_explode;
  SceneState game = testing::fresh_scene(services.recorder);
  kq::ScopedLogCapture log;
  ASSERT_TRUE(index_island(game, services.recorder, services, install, SpawnPoint{0, 0}, kVzaStartRecord));
  const auto barrels = game.explosives;
  const auto first_world = game.stream_world->world;
  const auto first_archive = game.asset_store;
  game.hero->figure = Figure{};
  game.explosives.push_back({});
  ASSERT_TRUE(index_island(game, services.recorder, services, install, SpawnPoint{5, 6}, kVzaStartRecord));
  EXPECT_NE(game.stream_world->world, first_world);
  EXPECT_NE(game.asset_store, first_archive);
  EXPECT_EQ(game.explosives, barrels);
  EXPECT_FALSE(game.hero->figure);
  EXPECT_EQ(game.hero->body.position, (engine::Vec3{5, 0, 6}));
}

TEST_F(IndexIsland, FailuresCarryTheirContext) {
  IslandFake services;
  SceneState game = testing::fresh_scene(services.recorder);
  engine::GameInstall nowhere{dir.path() / "none", dir.path() / "none" / "data"};
  auto failed = index_island(game, services.recorder, services, nowhere, std::nullopt, kPmcStartRecord);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "indexing the island");
  EXPECT_FALSE(game.stream_world);  // nothing of the game changed

  // The world opens but the main archive does not: the new world stays.
  services.remove_after_open = engine::archive_path(install);
  kq::ScopedLogCapture log;
  auto no_archive = index_island(game, services.recorder, services, install, std::nullopt, kPmcStartRecord);
  ASSERT_FALSE(no_archive);
  EXPECT_EQ(no_archive.error().message(),
            kq::format("opening {}", engine::archive_path(install).string()));
  EXPECT_TRUE(game.stream_world);
  EXPECT_FALSE(game.asset_store);
  EXPECT_FALSE(game.island_loads);  // no catalogue for a scene that did not stand up
}

TEST(ExplosiveBarrelTable, ExplodingTemplatesInPlacedOrderRaisedByTheirReach) {
  engine::World world;
  world.tables.name_by_id = {{1, "global_barrel"}, {2, "vzoutpost_fueltanks"}, {3, "global_crate"},
                             {4, "global_barreloil"}};
  const auto at = [](std::uint32_t tmpl, std::array<float, 3> p) {
    engine::PlacedObject o;
    o.template_id = tmpl;
    o.position = p;
    return o;
  };
  world.placed = {at(1, {10, 0, 5}), at(3, {0, 0, 0}), at(2, {-4, 2, 7}), at(9, {1, 1, 1}), at(4, {3, -1, 3})};
  EXPECT_EQ(explosive_barrel_table(world), (std::vector<ExplosiveProp>{
                                               {0, {10, 0.5f, 5}, 0.5f},
                                               {2, {-4, 3.2f, 7}, 5.0f},  // raised by at most 1.2
                                               {4, {3, -0.5f, 3}, 0.5f},
                                           }));
  world.tables.name_by_id.clear();
  EXPECT_TRUE(explosive_barrel_table(world).empty());
}

TEST(StartCatalogue, ReplacesTheReceiverTheSceneHeld) {
  std::optional<Receiver<SceneLoad>> slot;
  JoinedLoader thread;
  auto [old_tx, old_rx] = unbounded_channel<SceneLoad>();
  slot.emplace(std::move(old_rx));
  IslandFake services;
  start_catalogue(slot, thread, services.catalogue_body(),
                  CatalogueJob{engine::GameInstall{"/root", "/root/data"}, {4}, true});
  ASSERT_TRUE(slot);
  auto got = slot->recv();
  ASSERT_TRUE(got && std::holds_alternative<CatalogueLists>(*got));
  using Weapon = std::pair<std::string, std::uint32_t>;
  EXPECT_EQ(std::get<CatalogueLists>(*got).weapons, (std::vector<Weapon>{{"/root", 4}}));
  // The receiver it held before is let go: its sender sees the channel closed.
  EXPECT_FALSE(old_tx.send(SceneLoad(PersonFailed{})));
}

// A catalogue that sends until its receiver is gone (a millisecond apart), then says so.
CatalogueBody sends_until_refused(std::shared_ptr<std::atomic<bool>> refused) {
  return [refused](Sender<SceneLoad> tx, CatalogueJob) {
    while (tx.send(SceneLoad(PersonFailed{}))) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    *refused = true;
  };
}

// The catalogue thread may still write into the install's folder: whoever lets the scene or
// its catalogue go waits for the thread, which ends at its next send once its receiver is gone.
TEST(StartCatalogue, ItsThreadIsJoinedWhenTheSceneGoesOrAnotherStarts) {
  const CatalogueJob job{engine::GameInstall{"/root", "/root/data"}, {}, true};
  auto first = std::make_shared<std::atomic<bool>>(false);
  auto second = std::make_shared<std::atomic<bool>>(false);
  render::RecordingGpu gpu;
  {
    SceneState scene = testing::fresh_scene(gpu);
    start_catalogue(scene.island_loads, scene.catalogue_thread, sends_until_refused(first), job);
    ASSERT_TRUE(scene.island_loads);
    EXPECT_TRUE(scene.island_loads->recv());
    start_catalogue(scene.island_loads, scene.catalogue_thread, sends_until_refused(second), job);
    EXPECT_TRUE(*first);  // the first was let go and joined before the second started
    EXPECT_TRUE(scene.island_loads->recv());
    EXPECT_FALSE(*second);
  }
  EXPECT_TRUE(*second);  // the scene's receiver went before its thread was joined
}

}  // namespace
}  // namespace kq::alpha::scene
