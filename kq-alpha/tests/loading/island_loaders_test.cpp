/*
 * Runs the island, mission and start-up layer loaders on small archives and checks that each sends
 * exactly one message, either its result or the text of what failed. testing::run_loader hands a
 * loader the sending end of a channel and returns the messages that came through. Most cases pass
 * in small reader functions, so they test the opening, the order of steps and the sending, not the
 * reading of game data. The last test uses the default readers instead and boots a script from an
 * archive written to disk.
 */
#include "kq-alpha/loading/island_loaders.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/scene/scene_fixture.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-assets/archive/lua.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/lua_chunk_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::alpha::scene {
namespace {

// The island loader is a template over the type its groups reader returns, so a bare count is
// enough here. A count above zero shows that the reader was given an opened archive.
struct Groups {
  std::size_t assets = 0;
};

// Reads nothing but the asset list already in memory, so it succeeds even if the archive's file is
// gone by then. ArchiveGoneBeforeTheSecondOpen depends on that.
std::expected<MissionObjects, std::string> objects_of(assets::WadArchive archive) {
  MissionObjects m;
  m.layers["town"] = {
      game::MissionObject{.entity = static_cast<std::uint32_t>(archive.assets.size())}};
  return m;
}
std::expected<Groups, std::string> groups_of(assets::WadArchive archive) {
  return Groups{archive.assets.size()};
}

TEST(IslandLoaders, EachSendsItsResult) {
  testing::IslandInstall island;
  const auto path = island.install.data / "vz.wad";
  const auto island_msg = testing::run_loader<std::expected<IslandArchive<Groups>, std::string>>(
      [&](auto tx) { load_island_archive<Groups>(std::move(tx), path, objects_of, groups_of); });
  ASSERT_EQ(island_msg.size(), 1u);
  ASSERT_TRUE(island_msg[0]) << island_msg[0].error();
  EXPECT_GT(island_msg[0]->vehicle_anim_groups.assets, 0u);
  EXPECT_EQ(island_msg[0]->objects.layers.count("town"), 1u);

  const auto mission = testing::run_loader<std::expected<MissionObjects, std::string>>(
      [&](auto tx) { load_mission_archive(std::move(tx), path, objects_of); });
  ASSERT_EQ(mission.size(), 1u);
  EXPECT_TRUE(mission[0]);

  // Answers only for Dario, so a result with layer 7 also proves that the loader passed its hero
  // on to the probe.
  const auto fake_probe = [](const MissionObjects&,
                             Hero hero) -> std::expected<StartUpLayersAnswer, std::string> {
    if (hero != Hero::Dario) return std::unexpected(std::string("wrong hero"));
    return StartUpLayersAnswer{{7}, {}};
  };
  const auto layers =
      testing::run_loader<std::expected<StartUpLayersAnswer, std::string>>([&](auto tx) {
        probe_startup_layers(std::move(tx), path, Hero::Dario, objects_of, fake_probe);
      });
  ASSERT_EQ(layers.size(), 1u);
  ASSERT_TRUE(layers[0]) << layers[0].error();
  EXPECT_EQ(layers[0]->layers, (std::unordered_set<std::uint32_t>{7}));
}

// A file that is no archive and a file that does not exist must reach the game with the very text
// open_wad_with_message gives, whichever of the three loaders met them.
TEST(IslandLoaders, FailuresAreTheMessage) {
  testing::IslandInstall island;
  const auto not_wad = island.dir.write("notes.wad", std::string(100, 'x'));
  const auto wad_error = open_wad_with_message(not_wad).error();
  const auto missing = island.dir / "gone.wad";
  const auto missing_error = open_wad_with_message(missing).error();
  for (const auto& [path, text] :
       {std::pair{not_wad, wad_error}, std::pair{missing, missing_error}}) {
    const auto a = testing::run_loader<std::expected<IslandArchive<Groups>, std::string>>(
        [&](auto tx) { load_island_archive<Groups>(std::move(tx), path, objects_of, groups_of); });
    const auto b = testing::run_loader<std::expected<MissionObjects, std::string>>(
        [&](auto tx) { load_mission_archive(std::move(tx), path, objects_of); });
    const auto c = testing::run_loader<std::expected<StartUpLayersAnswer, std::string>>(
        [&](auto tx) { probe_startup_layers(std::move(tx), path, Hero::Torben, objects_of); });
    // The sizes are asserted first because the messages are indexed below; a loader that sent
    // nothing would otherwise cause a read past the end.
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(a[0].error(), text);
    EXPECT_EQ(b[0].error(), text);
    EXPECT_EQ(c[0].error(), text);
  }
  // The objects reader's error passes through as its text.
  const auto failing = [](assets::WadArchive) -> std::expected<MissionObjects, std::string> {
    return std::unexpected(std::string("script: no boot script"));
  };
  const auto d = testing::run_loader<std::expected<MissionObjects, std::string>>([&](auto tx) {
    load_mission_archive(std::move(tx), island.install.data / "vz.wad", failing);
  });
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].error(), "script: no boot script");
}

// The island loader opens the archive twice, as each reader takes one by value. The first reader
// deletes the file here, so the second open fails, and the one message must be that error, not a
// half-filled island.
TEST(IslandLoaders, ArchiveGoneBeforeTheSecondOpen) {
  alpha::testing::TempDir dir;
  const auto path = assets::testing::write_small_island(dir.path());
  const auto removing = [&](assets::WadArchive archive) {
    std::filesystem::remove(path);
    return objects_of(std::move(archive));
  };
  const auto got = testing::run_loader<std::expected<IslandArchive<Groups>, std::string>>(
      [&](auto tx) { load_island_archive<Groups>(std::move(tx), path, removing, groups_of); });
  ASSERT_EQ(got.size(), 1u);
  ASSERT_FALSE(got[0]);
  // rfind with position 0 can match only at the very start, so this asks whether the text begins
  // with the path.
  EXPECT_EQ(got[0].error().rfind(path.string() + ": ", 0), 0u) << got[0].error();
}

// Two layers are known but no script runs that loads one, so "town" must be missing from the
// answer.
TEST(StartUpLayersProbe, StaticLayersInTheSetStateLayersGiveEntities) {
  MissionObjects objects;
  objects.layers["Layers_Static_Base"] = {game::MissionObject{.entity = 1, .name = "_Rock 2"}};
  objects.layers["town"] = {game::MissionObject{.entity = 2, .name = "Barrel"}};
  auto answer = probe_start_up_layers(objects, Hero::Dario);
  ASSERT_TRUE(answer) << answer.error();
  // A boot that loads nothing leaves the static layers the host starts with, and no entities.
  EXPECT_EQ(answer->layers,
            (std::unordered_set<std::uint32_t>{assets::hash_name("Layers_Static_Base")}));
  EXPECT_TRUE(answer->entities.empty());
}

}  // namespace
}  // namespace kq::alpha::scene

namespace kq::alpha::scene {
namespace {

namespace at = assets::testing;

using alpha::testing::boot_script;
using alpha::testing::layer_block;

// Covers the whole way from a file on disk through the boot script to the answer. The static layer
// is in the set without being asked for, "town" is there because the script loads it, and
// "harbour", which nobody loads, stays out.
TEST(StartUpLayersProbe, ScriptsBootOnALoaderThreadAndLoadAStateLayer) {
  at::WadBuilder wad;
  wad.add_block(layer_block("data\\Layers_Static_Base.block", {{1, "_Rock 2"}}));
  // The layer is called "town", without the _P1_Q1 ending of its block. Its objects come out as
  // "Barrel" and "Gate": the trailing number and the leading underscore are dropped.
  wad.add_block(layer_block("data\\town_P1_Q1.block", {{0x20, "Barrel 3"}, {0x21, "_Gate"}}));
  wad.add_block(layer_block("data\\harbour.block", {{0x30, "Boat"}}));
  wad.add_block(boot_script("Tq.LoadLayer('town')"));
  alpha::testing::TempDir dir;
  const auto bytes = wad.build();
  // Built from iterators, so zero bytes in the archive are kept; a string made from a plain char
  // pointer would end at the first one.
  const auto path = dir.write("vz.wad", std::string(bytes.begin(), bytes.end()));
  const auto got = testing::run_loader<std::expected<StartUpLayersAnswer, std::string>>(
      [&](auto tx) { probe_startup_layers(std::move(tx), path, Hero::Rosalyn); });
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(got[0]) << got[0].error();
  EXPECT_EQ(got[0]->layers,
            (std::unordered_set<std::uint32_t>{assets::hash_name("layers_static_base"),
                                               assets::hash_name("town")}));
  // The static layer's rock is absent: entities are listed for layers that the scripts load, not
  // for static ones.
  EXPECT_EQ(got[0]->entities,
            (std::vector<StateLayerEntity>{{"Barrel", "town", 0x20, {10, 0, 5}, 0},
                                           {"Gate", "town", 0x21, {20, 0, 5}, 0}}));
}

}  // namespace
}  // namespace kq::alpha::scene
