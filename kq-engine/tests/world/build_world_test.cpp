/*
 * Builds whole worlds from a small generated island archive and compares the resulting tables,
 * placements, roads, people and log lines with the island's known contents. Most tests go through
 * build(), which opens the archive in memory, captures the log and returns the world with its
 * lines. Options leave out or break parts of the island to show what the build tolerates and what
 * ends it. One test sets a process-wide environment variable and must clear it again, and another
 * goes through a real folder on disk.
 */
#include "kq-engine/world/build_world.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "kq-core/testing/posix_env.hpp"

#include "kq-assets/archive/wad.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/tests/temp_dir.hpp"
#include "kq-engine/world/passers_by.hpp"
#include "kq-engine/world/roads_trees.hpp"

namespace {

using namespace kq::engine;
namespace kt = kq::assets::testing;
namespace si = kq::assets::testing::small_island;
using kq::assets::hash_name;

// The type constants must equal the hashes of these names. A mismatch stops compilation instead of
// showing up as layers that are silently not found.
static_assert(hash_name("Layer") == kLayerType);
static_assert(hash_name("foliage") == kFoliageType);
static_assert(hash_name("Path") == kPathType);
static_assert(hash_name("TerrainMesh") == si::kTerrainMeshType);

// The generated archive is served from memory, so these tests need no file on disk.
AssetStore island_store(const kt::SmallIslandOptions& options = {}) {
  auto archive = kq::assets::open_wad_archive(kq::assets::memory_wad_file(kt::build_small_island_wad(options)));
  EXPECT_TRUE(archive.has_value());
  return AssetStore(std::move(*archive));
}

// A world together with the lines logged while it was built, so one build can serve checks on
// both.
struct Built {
  World world;
  std::vector<std::string> log;
};

Built build(const kt::SmallIslandOptions& options = {}) {
  auto store = island_store(options);
  // The capture has to exist before build_world runs, or the summary lines would be missed. Its
  // lines are copied out in the return, before it goes away.
  kq::ScopedLogCapture capture;
  auto world = build_world(store);
  EXPECT_TRUE(world.has_value()) << kq::display(world.error());
  return {std::move(*world), capture.lines()};
}

// Keeps the walkers' own order, which the tests check as well as the ids.
std::vector<std::uint32_t> walker_ids(const World& w) {
  std::vector<std::uint32_t> ids;
  for (const auto& walker : w.walkers) ids.push_back(walker.entity);
  return ids;
}

TEST(BuildWorld, SmallIslandSummaryLines) {
  const Built b = build();
  // Of the two species only one has a model. It has two trees, one of which stood on the road and
  // was cleared, leaving one placed.
  EXPECT_EQ(b.log, (std::vector<std::string>{
                       "trees: 1 of 2 species placed, 1 trees (1 cleared off roads; layer entity ids up to 0x1040); "
                       "left out for want of a model (template, trees): [(00000102, 00000001)]",
                       "roads: 1 roads, 1 junctions, 1 traffic zones, 2 passers-by placed"}));
  EXPECT_TRUE(world_invariants_hold(b.world));
}

TEST(BuildWorld, SmallIslandTablesAndPlacement) {
  const World w = build().world;
  // The global database's entries and the built-ins.
  ASSERT_TRUE(w.tables.entry_by_name.contains("villager"));
  EXPECT_EQ(w.tables.entry_by_name.at("villager").model_key, si::kVillagerModel);
  // The jeep's kind 0 appears again below as its kind in the named list.
  EXPECT_EQ(w.tables.entry_by_name.at("jeep").vehicle_kind, 0);
  EXPECT_TRUE(w.tables.modifiers.has_value());
  EXPECT_TRUE(w.default_atmosphere.has_value());
  EXPECT_EQ(w.tables.population_tables.population_lists.at(si::kPeople).size(), 2u);
  EXPECT_FALSE(w.tables.name_by_id.empty());

  // Static layer: the ModelName object, then the name-placed villager, then the tree.
  ASSERT_EQ(w.placed.size(), 3u);
  EXPECT_EQ(w.placed[0], (PlacedObject{std::nullopt, si::kRock, si::kRockModel, {50, 0, 50}, kIdentityRotation, 0, false}));
  EXPECT_EQ(w.placed[1].entity, si::kStaticVillager);
  EXPECT_EQ(w.placed[1].model_key, si::kVillagerModel);
  EXPECT_TRUE(w.placed[1].model_from_name);
  // Tree ids follow the instance number, and a cleared instance leaves a gap: instance 1 keeps
  // kFirstTreeId + 1 although it is the only tree.
  EXPECT_EQ(w.placed[2].entity, kFirstTreeId + 1);  // instance 0 stood on the road
  EXPECT_EQ(w.placed[2].model_key, si::kPalmModel);
  EXPECT_EQ(w.placed[2].template_id, si::kPalm);
  // An object is known by both its model key and the hash of its name, in that order.
  EXPECT_EQ(w.entity_keys.at(si::kRock).keys, (std::vector<std::uint32_t>{si::kRockModel, hash_name("Rock")}));
  std::vector<std::pair<std::uint32_t, std::uint8_t>> named;
  for (const auto& n : w.named) named.emplace_back(n.entity, n.kind);
  // Objects whose name has no entry are still listed, with the no-entry kind; only the jeep gets a
  // real one.
  EXPECT_EQ(named, (std::vector<std::pair<std::uint32_t, std::uint8_t>>{
                       {si::kCampStart, kNamedKindNoEntry},
                       {si::kStaticJeep, 0},
                       {si::kMystery, kNamedKindNoEntry},
                       {si::kPmcStart, kNamedKindNoEntry},
                       {si::kVzaStart, kNamedKindNoEntry}}));
  ASSERT_EQ(w.starts.size(), 3u);
  EXPECT_EQ(w.starts[0].name, "Camp01_Start1");
  EXPECT_EQ(w.starts[1].name, "PmcCon001_Start1");
  EXPECT_EQ(w.starts[2].name, "VzaCon001_Start1");
  EXPECT_EQ(w.starts[1].position, si::kStartAt);

  // The town block: props by their template, one at y = -1000 too; the sunk one (a
  // destruction link's row besides) and the vehicle left out of the models; the jeep among
  // the named vehicles.
  EXPECT_EQ(sorted_keys(w.placed_by_id),
            (std::vector<std::uint32_t>{si::kTownBarrel, si::kDeepBarrel, si::kPropRock}));
  EXPECT_EQ(w.placed_by_id.at(si::kDeepBarrel).model_key, si::kBarrelModel);
  EXPECT_FALSE(w.placed_by_id.at(si::kPropRock).model_from_name);
  EXPECT_EQ(sorted_keys(w.named_by_id), (std::vector<std::uint32_t>{si::kTownJeep}));
  EXPECT_EQ(w.marked_ids, (std::unordered_set<std::uint32_t>{si::kTownBarrel, si::kDeepBarrel}));
  // A link is stored in both directions, and the sunk barrel keeps its links even though it is not
  // among the placed models.
  EXPECT_EQ(w.destruction_links.at(si::kSunkBarrel), (std::vector<std::uint32_t>{si::kTownBarrel}));
  EXPECT_EQ(w.destruction_links.at(si::kTownBarrel), (std::vector<std::uint32_t>{si::kSunkBarrel}));
  EXPECT_EQ(w.terrain_objects.at(si::kCell), (Vec3f{0, 5, 0}));
  ASSERT_EQ(w.placed_music_sources.size(), 1u);
  EXPECT_EQ(w.placed_music_sources[0].range, 25.0f);
  EXPECT_EQ(w.tree_species_keys, (std::vector<std::uint32_t>{si::kPalm, si::kShrub}));
  // The species list runs parallel to the keys above. The shrub's place stays as an empty slot, so
  // index 1 still means kShrub.
  ASSERT_EQ(w.tree_species.size(), 2u);
  EXPECT_TRUE(w.tree_species[0].has_value());
  EXPECT_FALSE(w.tree_species[1].has_value());
}

TEST(BuildWorld, SmallIslandRoadsZonesAndPeople) {
  const World w = build().world;
  ASSERT_EQ(w.roads.size(), 1u);
  const RoadRecord& road = w.roads[0];
  EXPECT_EQ(road.points, (std::vector<Vec3f>{{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}));
  EXPECT_EQ(road.width, 12.0f);  // twice the 6-unit margin to its box
  EXPECT_TRUE(road.lane.has_value());
  EXPECT_FALSE(road.lane_entry_without_record);
  ASSERT_EQ(w.junctions.size(), 1u);
  // The link carries the road's id and the point where it meets the junction, here the road's
  // first point.
  EXPECT_EQ(w.junctions[0].links, (std::vector<JunctionLink>{{si::kRoad, {0, 0, 0}}}));

  ASSERT_EQ(w.traffic_zones.size(), 1u);
  const TrafficZone& zone = w.traffic_zones[0];
  EXPECT_EQ(zone.name, "Harbour Zone");
  // The last word is the key of the population list, the same list the vehicle spawner below
  // refers to.
  EXPECT_EQ(zone.properties, (std::array<std::uint32_t, 4>{0, 1, 0, si::kPeople}));
  EXPECT_EQ(zone.priority, 1u);
  EXPECT_EQ(zone.faction, 2u);
  EXPECT_TRUE(zone.is_static);
  EXPECT_EQ(zone.polygon.size(), 4u);

  // Town first (its block comes first), then the static layer's spawner and patroller, then
  // the passers-by. The town block holds two layers but is read once.
  EXPECT_EQ(walker_ids(w), (std::vector<std::uint32_t>{si::kTownVillager, si::kSpawner, si::kPatroller,
                                                       kFirstPasserById, kFirstPasserById + 1}));
  const Walker& spawned = w.walkers[1];
  EXPECT_EQ(spawned.seconds_per_cycle, 30.0f);
  // The people list has two members. The walker's population has only the villager, while the
  // vehicle spawner's below has only the jeep.
  EXPECT_EQ(spawned.population, (std::vector<PopulationMember>{{"Villager", si::kVillagerModel, 1.0f}}));
  const Walker& patroller = w.walkers[2];
  EXPECT_EQ(patroller.model_flag, 1u);
  EXPECT_EQ(patroller.template_name, "Villager");
  // The patrol path's points, moved to where the path object stands.
  EXPECT_EQ(patroller.route, (std::vector<RoutePoint>{{10, 0, 10}, {15, 0, 10}}));
  // A walker without a patrol path gets an empty route, not a missing walker.
  EXPECT_TRUE(w.walkers[0].route.empty());

  ASSERT_EQ(w.spawners.size(), 1u);
  EXPECT_EQ(w.spawners[0].name, "Spawner");
  EXPECT_EQ(w.spawners[0].population, (std::vector<SpawnerMember>{{"Jeep", 2.0f}}));
  EXPECT_EQ(w.spawners[0].list_key, si::kPeople);
  EXPECT_TRUE(w.spawners[0].route.empty());
}

TEST(BuildWorld, FoliageLogOnlyForExactlyOn) {
  // Only the exact text "on" turns the log on, so a different case, a number and a trailing space
  // must each leave it empty.
  for (const char* value : {"On", "1", "on "}) {
    ::setenv("KQ_LOG_FOLIAGE", value, 1);
    EXPECT_TRUE(build().world.foliage_log.empty()) << value;
  }
  ::setenv("KQ_LOG_FOLIAGE", "on", 1);
  // The world is built while the variable is set, and the variable is cleared before the checks,
  // so a failing check cannot leave it on for later tests.
  const World w = build().world;
  ::unsetenv("KQ_LOG_FOLIAGE");
  // A verdict is a character code held as a 32-bit number, hence the casts below. The rock's entry
  // also carries its name.
  EXPECT_EQ(w.foliage_log.at(si::kRock), (FoliageVerdict{'m', 0, "Rock 7"}));
  EXPECT_EQ(w.foliage_log.at(si::kZone).verdict, std::uint32_t('c'));
  EXPECT_EQ(w.foliage_log.at(si::kStaticVillager).verdict, std::uint32_t('p'));
  EXPECT_EQ(w.foliage_log.at(si::kStaticJeep).verdict, std::uint32_t('v'));
  EXPECT_EQ(w.foliage_log.at(si::kBarrelTest).verdict, std::uint32_t('t'));
  EXPECT_EQ(w.foliage_log.at(si::kMystery).verdict, std::uint32_t('v'));
}

TEST(BuildWorld, BrokenBlockDirectoryEndsTheBuild) {
  // One unreadable block is enough to fail the whole build: the caller gets a Block error and no
  // partial world.
  auto store = island_store({.broken_town_block = true});
  kq::ScopedLogCapture capture;
  auto world = build_world(store);
  ASSERT_FALSE(world.has_value());
  EXPECT_TRUE(std::holds_alternative<AssetError::Block>(world.error().v)) << kq::debug(world.error());
}

// The sky region comes with its settings decoded, in row order, beside the decoded default.
TEST(BuildWorld, AtmosphereRegionsComeDecoded) {
  const World w = build({.atmosphere_region = true}).world;
  ASSERT_TRUE(w.default_atmosphere.has_value());
  ASSERT_EQ(w.atmosphere_regions.size(), 1u);
  const AtmosphereRegion& sky = w.atmosphere_regions[0];
  EXPECT_EQ(sky.name, "Island Sky");
  EXPECT_EQ(sky.id, si::kSkyRegion);
  EXPECT_FALSE(sky.polygon.empty());
  // Each setting is paired with the hash of its name, and the clear sky must come before the storm
  // because that is the row order.
  ASSERT_EQ(sky.settings.size(), 2u);
  EXPECT_EQ(sky.settings[0].first, hash_name(si::kSkyClear));
  EXPECT_EQ(sky.settings[1].first, hash_name(si::kSkyStorm));
}

TEST(BuildWorld, WithoutGlobalDatabaseOrTrees) {
  // With these parts left out the build must still succeed, leaving their tables empty or unset
  // instead of returning an error.
  const Built b = build({.global_database = false, .trees = false});
  const World& w = b.world;
  EXPECT_TRUE(w.tables.entry_by_id.empty());
  EXPECT_FALSE(w.tables.modifiers.has_value());
  EXPECT_FALSE(w.default_atmosphere.has_value());
  EXPECT_TRUE(w.tree_species.empty());
  // The layers are still read: models by ModelName, nameless objects by kind 4.
  EXPECT_EQ(w.placed.size(), 1u);
  EXPECT_EQ(w.roads.size(), 1u);
  EXPECT_EQ(w.roads[0].width, 12.0f);  // measured from its box, without any lane data
  EXPECT_FALSE(w.roads[0].lane.has_value());
  // No trees line is logged at all, and the passers-by fall from 2 to 0.
  EXPECT_EQ(b.log, (std::vector<std::string>{"roads: 1 roads, 1 junctions, 1 traffic zones, 0 passers-by placed"}));
}

TEST(BuildWorld, WritesAnInstallFolder) {
  kq::engine::testing::TempDir dir;
  // The returned path is the archive itself, not the folder. It is then opened from disk and
  // built, which shows that the written file is complete.
  const auto path = kt::write_small_island(dir.path);
  EXPECT_EQ(path, dir.path / "data" / "vz.wad");
  auto file = kq::assets::open_wad_file(path);
  ASSERT_TRUE(file.has_value());
  auto archive = kq::assets::open_wad_archive(std::move(*file));
  ASSERT_TRUE(archive.has_value());
  AssetStore store(std::move(*archive));
  kq::ScopedLogCapture capture;
  EXPECT_TRUE(build_world(store).has_value());
}

TEST(BuildWorld, ArchiveWithoutLayers) {
  kt::WadBuilder wad;
  // The archive is valid but holds no layers. That counts as an empty world, not an error, and the
  // roads line is still logged with zeros.
  wad.add_asset("lonely", "model", {1});
  AssetStore store(kq::assets::open_wad_archive(kq::assets::memory_wad_file(wad.build())).value());
  kq::ScopedLogCapture capture;
  auto world = build_world(store);
  ASSERT_TRUE(world.has_value());
  EXPECT_TRUE(world->placed.empty());
  EXPECT_TRUE(world->walkers.empty());
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{"roads: 0 roads, 0 junctions, 0 traffic zones, 0 passers-by placed"}));
}

// Blocks come back by ascending number with the static one last, which is why the town's walkers
// come before the static layer's.
TEST(BuildWorld, LayerBlocksSortedWithStaticFlag) {
  auto store = island_store();
  const auto blocks = layer_blocks(store.archive);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_LT(blocks[0].block, blocks[1].block);
  EXPECT_FALSE(blocks[0].is_static);
  EXPECT_TRUE(blocks[1].is_static);
}

}  // namespace
