/*
 * Checks the foliage census log line, the parsing of a hidden-name list and the labels given to
 * objects. The census tests build an archive in memory, open it as an AssetStore and compare its
 * model members with the models a World places. The census reports through the log, so the helper
 * captures that output and returns its one line.
 */
#include "kq-engine/world/foliage.hpp"

#include <gtest/gtest.h>

#include "kq-assets/archive/wad.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/log.hpp"

namespace {

using namespace kq::engine;
namespace kt = kq::assets::testing;
using kq::assets::hash_name;

// One block holding the foliage asset itself, `models` model members named 1, 2, ... and a
// texture.
AssetStore foliage_store(std::uint32_t models) {
  // Each kind of entry has its own byte size, so the totals show what was counted. With three
  // models, the model type has 4 entries and 2 + 3 * 3 = 11 bytes, printed as 0000000b.
  kt::WadBuilder wad;
  std::vector<kt::BlockEntry> entries;
  entries.push_back({0xF0F0, hash_name("foliage"), 0, std::vector<std::uint8_t>(6)});
  entries.push_back({0xF0F0, kModelType, 0, std::vector<std::uint8_t>(2)});  // named like the asset
  for (std::uint32_t i = 1; i <= models; ++i) entries.push_back({i, kModelType, 0, std::vector<std::uint8_t>(3)});
  entries.push_back({0x77, kTextureType, 0, std::vector<std::uint8_t>(5)});
  kt::WadBlockSpec block;
  block.path = "data\\foliage.block";
  block.entries = entries;
  const auto index = wad.add_block(block);
  wad.assets.push_back({0xF0F0, wad.type_index("foliage"), index});
  return AssetStore(kq::assets::open_wad_archive(kq::assets::memory_wad_file(wad.build())).value());
}

std::string census(AssetStore& store, const World& world, std::uint32_t asset) {
  // The capture has to exist before the call, or the line would be missed.
  kq::ScopedLogCapture capture;
  log_foliage_layer(store, world, asset);
  auto lines = capture.lines();
  EXPECT_EQ(lines.size(), 1u);
  return lines.empty() ? "" : lines[0];
}

TEST(FoliageCensus, TypesAndUnplacedModels) {
  auto store = foliage_store(3);
  World world;
  // Model 2 is placed through the list and model 3 through the id map. Both count as placed, which
  // leaves model 1.
  world.placed.push_back(PlacedObject{.model_key = 2});
  world.placed_by_id[9] = PlacedObject{.model_key = 3};
  EXPECT_EQ(census(store, world, 0xF0F0),
            "foliage census 0000f0f0: types (type, count, bytes) [(34612f86, 00000001, 00000006), "
            "(5b724250, 00000004, 0000000b), (f011157a, 00000001, 00000005)]; 1 models stored here that no layer "
            "places: [00000001]");
  // An asset without blocks has no members.
  EXPECT_EQ(census(store, world, 0x1234),
            "foliage census 00001234: types (type, count, bytes) []; 0 models stored here that no layer places: []");
}

TEST(FoliageCensus, ListsOnlyTheFirstForty) {
  auto store = foliage_store(45);
  const std::string line = census(store, World{}, 0xF0F0);
  EXPECT_NE(line.find("; 45 models stored here that no layer places: [00000001, "), std::string::npos) << line;
  // The count still says 45, but the list stops at 0x28, which is 40.
  EXPECT_TRUE(line.ends_with(", 00000028]")) << line;  // the fortieth
}

TEST(FoliageCensus, HiddenNames) {
  // Empty pieces are dropped and letter case is ignored, but spaces are kept as part of a name.
  EXPECT_EQ(name_hash_set_from_list(",a,,A,"), (std::unordered_set<std::uint32_t>{hash_name("a")}));
  EXPECT_EQ(name_hash_set_from_list("a, b"), (std::unordered_set<std::uint32_t>{hash_name("a"), hash_name(" b")}));
  EXPECT_TRUE(name_hash_set_from_list("").empty());
}

TEST(FoliageCensus, ObjectLabels) {
  World world;
  // The label drops the leading underscore and the trailing number.
  world.foliage_log[5] = FoliageVerdict{'p', 0, "_Tower 12"};
  EXPECT_EQ(object_label(world, 0xF0000001, 0x1234), "tree 00001234");
  EXPECT_EQ(object_label(world, 5, 0x1234), "Tower");
  EXPECT_EQ(object_label(world, 6, 0x1234), "?");
}

}  // namespace
