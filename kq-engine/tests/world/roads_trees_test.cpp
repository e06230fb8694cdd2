/*
 * Builds archives, name tables and component layers in memory, then checks how roads are made from
 * layer rows and how trees are placed from a foliage file. Small helpers write the raw asset
 * bytes, which Fixture packs into an archive and RoadLayer into a component database. Road rows
 * from the layers are gathered into one list before the roads are built, because rows with the
 * same lane key share one width. Trees are placed after that step, against a clearance grid made
 * from the finished roads.
 */
#include "kq-engine/world/roads_trees.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kq-assets/archive/wad.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/tree_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/log.hpp"

namespace {

using namespace kq::engine;
namespace kt = kq::assets::testing;
using kq::assets::hash_name;

constexpr std::array<float, 4> kNoTurn = {0, 0, 0, 1};

std::vector<std::uint8_t> path_asset(const std::vector<Vec3f>& points) {
  kt::ByteWriter w;
  w.u32(0).u32(static_cast<std::uint32_t>(points.size()));
  for (const auto& p : points) w.f32(p[0]).f32(p[1]).f32(p[2]);
  return kt::build_ucfx({kt::ucfx_leaf("data", w.take())});
}

// `count` (a power of two) trees on one spot: splits and coordinates of no bits.
kt::PlacementSpec trees_at(Vec3f at, std::uint32_t count, std::uint32_t yaw) {
  kt::PlacementSpec p;
  p.box_min = at;
  p.box_max = at;
  kt::MsbBitWriter w;
  // A tree costs 8 bits here. The last four are its yaw in steps of 24 degrees, so 1 is 24 degrees
  // and 15 a full turn.
  for (std::uint32_t i = 0; i < count; ++i) w.put(2, 4).put(yaw, 4);
  p.bit_count = static_cast<std::uint32_t>(w.bit_count());
  p.stream = w.bytes();
  p.total = count;
  return p;
}

std::vector<std::uint8_t> road_row(std::uint32_t path, std::uint32_t lane, std::size_t len, float gap) {
  kt::ByteWriter w;
  // The box fills bytes 16 to 39. It reaches `gap` past the path, which runs from x = 0 to 10; a
  // negative gap pulls it inside.
  w.u32(path).u32(lane).zeros(8).f32(-gap).f32(0).f32(-gap).f32(10 + gap).f32(0).f32(gap);
  auto bytes = w.take();
  // A length of 39 takes the last byte off the box, which makes the row one without a box.
  bytes.resize(len);
  return bytes;
}

struct Fixture {
  std::vector<std::uint8_t> wad_bytes;
  WorldTables tables;
  Fixture(std::vector<std::vector<std::uint8_t>> tree_records = {}) {
    kt::WadBuilder wad;
    wad.add_asset("straight", "Path", path_asset({{0, 0, 0}, {10, 0, 0}}));
    wad.add_asset("point", "Path", path_asset({{0, 0, 0}}));
    wad.add_asset("along_x", "Path", path_asset({{0, 0, 0}, {100, 0, 0}}));
    if (!tree_records.empty()) wad.add_asset("trees", "foliage", kt::tree_file(tree_records));
    wad_bytes = wad.build();
    auto named = [&](std::uint32_t id, std::string name, NameEntry e) {
      tables.name_by_id[id] = name;
      tables.entry_by_id[id] = e;
    };
    // The number in this name is the fallback width of a road. Templates 1 and 9 differ in having
    // a model, which decides whether a species can be placed.
    named(0x50, "Road12", {});
    named(1, "Palm", NameEntry{.model_present = 1, .model_key = 0xAA});
    named(9, "Shrub", NameEntry{});
  }
  AssetStore store() const {
    return AssetStore(kq::assets::open_wad_archive(kq::assets::memory_wad_file(wad_bytes)).value());
  }
};

// A layer of "Road" rows (id, lane key, row length, box margin) on the path "straight".
struct RoadLayer {
  std::vector<std::uint8_t> bytes;
  kq::assets::ComponentDb db;
  explicit RoadLayer(const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::size_t, float>>& rows,
                     std::uint32_t path = hash_name("straight")) {
    kt::ComponentSpec transform, road;
    transform.name = "Transform";
    road.name = "Road";
    for (const auto& [id, lane, len, gap] : rows) {
      // Row 8 gets a quaternion of length 2, which has to come out as the identity.
      transform.transform_row(id, {0, 0, 0}, id == 8 ? std::array<float, 4>{0, 0, 0, 2} : kNoTurn, 0x50);
      road.row(id, road_row(path, lane, len, gap));
    }
    kt::ComponentDbSpec spec;
    spec.components = {transform, road};
    bytes = kt::build_component_db(spec);
    db = kq::assets::read_schema_records(bytes).value();
  }
};

// Of the four margins the upper middle one is the median. The one-point path's margin of 1 must
// stay out too: with it the median would be 3 and the width 6.
TEST(Roads, RowsWidthsAndMedian) {
  Fixture f;
  // Lane 7: margins 2, 3, 4 and 5 (median 4: width 8), one of -0.1 (no sample), and in a
  // second layer a 39-byte row without a box. Lane 8 has no sample: the template's name
  // "Road12" gives 12. A path of one point makes no road.
  const RoadLayer first({{1, 7, 40, 2.0f}, {2, 7, 40, 5.0f}, {3, 7, 40, 3.0f}, {4, 7, 40, 4.0f}, {5, 7, 40, -0.1f},
                         {7, 8, 40, -1.0f}});
  const RoadLayer second({{6, 7, 39, 50.0f}});
  const RoadLayer third({{8, 7, 40, 1.0f}}, hash_name("point"));
  std::vector<RoadRow> collected;
  collect_road_rows(first.db, 0x99, collected);
  collect_road_rows(second.db, 0x98, collected);
  collect_road_rows(third.db, 0x97, collected);
  ASSERT_EQ(collected.size(), 8u);
  EXPECT_TRUE(collected[0].box.has_value());
  EXPECT_FALSE(collected[6].box.has_value());
  EXPECT_EQ(collected[6].lane_key, 7u);
  EXPECT_EQ(collected[7].rotation, kIdentityRotation);  // (0, 0, 0, 2) by the rotation rule

  World world;
  auto store = f.store();
  PathCache paths;
  build_roads(world, collected, f.tables, paths, store);
  std::vector<float> widths;
  for (const auto& r : world.roads) widths.push_back(r.width);
  // Seven widths for eight rows, in the order they were collected, so index 6 is the row from the
  // second layer. It has no box of its own and takes the width of its lane.
  EXPECT_EQ(widths, (std::vector<float>{8, 8, 8, 8, 8, 12, 8}));
  EXPECT_EQ(world.roads[6].layer_key, 0x98u);
}

// The road lies along z = 0 and the limit is 3.5: a tree at exactly 3.5 stays, one at 3.49 is
// cleared. The species that loses its only tree still counts as placed, which gives 3 of 4.
TEST(Trees, ClearanceIdsAndYaw) {
  Fixture f({kt::tree_record_bytes(1, 0, {}, trees_at({50, 0, 3.5f}, 1, 1)),
             kt::tree_record_bytes(1, 0, {}, trees_at({50, 0, 3.49f}, 1, 0)),
             kt::tree_record_bytes(1, 0, {}, trees_at({50, 0, 50}, 8, 15)),
             kt::tree_record_bytes(9, 0, {}, trees_at({0, 0, 0}, 1, 0))});
  World world;
  world.roads.push_back(RoadRecord{.points = {{0, 0, 0}, {100, 0, 0}}});
  const RoadGrid grid = road_clearance_grid(world.roads);
  auto store = f.store();
  kq::ScopedLogCapture capture;
  place_trees(world, store, f.tables, grid);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "trees: 3 of 4 species placed, 9 trees (1 cleared off roads; layer entity ids up to "
                                 "0x0); left out for want of a model (template, trees): [(00000009, 00000001)]"}));
  ASSERT_EQ(world.placed.size(), 9u);
  EXPECT_EQ(world.placed[0].entity, kFirstTreeId);
  EXPECT_NEAR(world.placed[0].rotation[1], std::sin(std::numbers::pi_v<float> / 15.0f), 1e-6);  // 24 degrees
  // A species has a block of 65536 ids, numbered by its place in the file even if an earlier one
  // placed nothing. Index 0 is species 0 and the next eight are species 2, so index 6 is its tree
  // 5.
  EXPECT_EQ(world.placed[6].entity, kFirstTreeId + 2 * 65536 + 5);
  EXPECT_NEAR(world.placed[6].rotation[3], -1.0f, 1e-6);  // a full turn: the same rotation
  EXPECT_EQ(world.placed[6].model_key, 0xAAu);
  EXPECT_EQ(world.tree_species_keys, (std::vector<std::uint32_t>{1, 1, 1, 9}));
  EXPECT_EQ(world.tree_species.size(), 4u);
  // The species without a model keeps an empty slot, so this list and the key list still match
  // index for index.
  EXPECT_FALSE(world.tree_species[3].has_value());
  EXPECT_TRUE(world_invariants_hold(world));
}

// Block 255 starts at 0xF0000000 + 255 * 65536 = 0xF0FF0000. One more block would start at
// 0xF1000000, so record 257 is left out and reported with its template and tree count.
TEST(Trees, SpeciesPastTheIdRangeAreLeftOut) {
  std::vector<std::vector<std::uint8_t>> records(kPlacedSpeciesLimit + 1,
                                                 kt::tree_record_bytes(1, 0, {}, trees_at({0, 0, 0}, 1, 0)));
  Fixture f(records);
  World world;
  auto store = f.store();
  kq::ScopedLogCapture capture;
  place_trees(world, store, f.tables, RoadGrid{});
  ASSERT_EQ(world.placed.size(), kPlacedSpeciesLimit);
  // The last tree's id stays below the passers-by range.
  EXPECT_EQ(world.placed.back().entity, 0xF0FF0000u);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "trees: 256 of 257 species placed, 256 trees (0 cleared off roads; layer entity ids "
                                 "up to 0x0); left out for want of a model (template, trees): [(00000001, 00000001)]"}));
}

// Three bytes are no container. The error becomes one log line, and both species lists stay empty.
TEST(Trees, UnreadableFoliage) {
  kt::WadBuilder wad;
  wad.add_asset("trees", "foliage", {1, 2, 3});
  AssetStore store(kq::assets::open_wad_archive(kq::assets::memory_wad_file(wad.build())).value());
  World world;
  kq::ScopedLogCapture capture;
  place_trees(world, store, WorldTables{}, RoadGrid{});
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_TRUE(capture.lines()[0].starts_with(kq::format("trees {:08x}: container: ", hash_name("trees"))))
      << capture.lines()[0];
  EXPECT_TRUE(world.tree_species.empty());
  EXPECT_TRUE(world.tree_species_keys.empty());
}

}  // namespace
