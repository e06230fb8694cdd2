// The HUD layer reader's region shapes, atmosphere and sound regions, and its small tables.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "kq-alpha/gamehud/hud_regions.hpp"
#include "kq-alpha/gamehud/zone_records.hpp"
#include "kq-alpha/tests/gamehud/fake_asset_source.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::alpha::gamehud {
namespace {

namespace kt = assets::testing;

// Builds a region shape as the reader expects it: eight leading bytes, then x and z of each point
// as little-endian floats, wrapped in a "data" leaf.
std::vector<std::uint8_t> shape_file(const std::vector<WorldXZ>& points) {
  std::vector<std::uint8_t> data(8, 0);
  for (auto [x, z] : points) {
    for (float f : {x, z}) {
      const auto w = std::bit_cast<std::uint32_t>(f);
      for (int i = 0; i < 4; ++i) data.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
  }
  return kt::build_ucfx({kt::ucfx_leaf("data", data)});
}

// Packs values as little-endian words, so the byte offset of value n is 4 x n. The field offsets
// given to the component rows rely on this.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> ws) {
  std::vector<std::uint8_t> out;
  for (auto w : ws) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  }
  return out;
}

kt::FieldSpec field(std::uint32_t name, std::uint16_t offset) {
  kt::FieldSpec f;
  f.name = name;
  f.offset = offset;
  return f;
}

TEST(HudRegions, RotatedSquareKeepsItsArea) {
  testing::FakeAssetSource source;
  source.members[{kRegionShapeType, 0x77}] = shape_file({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  // Entity 2 has a pose and a shape entry, so the unreadable bytes are the only reason it yields
  // no region.
  source.members[{kRegionShapeType, 0x78}] = {1, 2};  // does not parse
  // A turn about y and a move must leave the area at 10 x 10 = 100, whatever the angle.
  for (float turn : {0.0f, 0.4f, 2.0f}) {
    assets::TransformRecord pose;
    pose.rotation = {0, std::sin(turn / 2) * 3, 0, std::cos(turn / 2) * 3};  // normalised by the builder
    pose.position = {50, 1, -20};
    std::unordered_map<std::uint32_t, assets::TransformRecord> transforms = {{1, pose}, {2, pose}};
    std::unordered_map<std::uint32_t, std::uint32_t> shapes = {{1, 0x77}, {2, 0x78}};
    std::unordered_map<std::uint32_t, std::string> names = {{1, "Dock"}};
    const RegionShapeMaps maps{transforms, shapes, names, source};
    auto r = build_region_shape(1, maps);
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->area, 100, 1e-3) << turn;
    EXPECT_EQ(r->name, "Dock");
    // The first point is the shape's own origin, which rotation leaves in place, so it lands
    // exactly on the pose's position.
    EXPECT_NEAR(r->outline[0][0], 50, 1e-4);
    EXPECT_FALSE(build_region_shape(2, maps));
    // Entity 3 appears in none of the maps, and that too gives an empty result rather than an
    // error.
    EXPECT_FALSE(build_region_shape(3, maps));
  }
}

// A small layer shared by the region tests. Entities 9, 4 and 8 have a shape; 6 and 2 carry
// settings and a transform but no shape, so they show what gets dropped. The rows are deliberately
// out of entity order, which lets the tests see the sorting.
struct Layer {
  std::vector<std::uint8_t> bytes;
  assets::ComponentDb db;
  testing::FakeAssetSource source;
  Layer() {
    kt::ComponentSpec atmosphere;
    atmosphere.name = "AtmosphereBase";
    // The field sits at offset 4, so the second word of each row is the one read, such as 0xaaaa
    // in {1, 0xaaaa}.
    atmosphere.fields = {field(assets::hash_name("Name"), 4)};
    atmosphere.row(9, words({1, 0xaaaa}));
    // A second row for entity 9: one region may carry several sets of settings.
    atmosphere.row(9, words({2, 0xdddd}));
    atmosphere.row(4, words({3, 0xbbbb}));
    atmosphere.row(6, words({4, 0xcccc}));  // no shape
    kt::ComponentSpec music;
    music.name = "MusicRegion";
    music.fields = {field(assets::hash_name("faction"), 0)};
    music.row_u32(8, 5);
    music.row_u32(4, 0);
    kt::ComponentSpec ambience;
    ambience.name = "SoundAmbience";
    ambience.fields = {field(0xdc0a5e16, 0)};
    ambience.row_u32(8, 0x42);
    ambience.row_u32(2, 0x43);  // no shape
    kt::ComponentSpec line;
    line.name = "LineRegion";
    line.row_u32(9, 0x77).row_u32(4, 0x77).row_u32(8, 0x77);
    kt::ComponentSpec transform;
    transform.name = "Transform";
    // Poses without movement or turn keep each outline as stored, so the 4 x 4 square has area 16.
    for (std::uint32_t e : {9u, 4u, 8u, 6u, 2u}) transform.transform_row(e, {0, 0, 0}, {0, 0, 0, 1});
    kt::ComponentSpec name;
    name.name = "Name";
    name.name_row(9, "Fog").name_row(8, "Beach");
    kt::ComponentDbSpec spec;
    spec.components = {atmosphere, music, ambience, line, transform, name};
    // The bytes are a member declared before db, so they are destroyed after it.
    bytes = kt::build_component_db(spec);
    db = assets::read_schema_records(bytes).value();
    source.members[{kRegionShapeType, 0x77}] = shape_file({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  }
};

TEST(HudRegions, AtmosphereRegionsSortedWithTheirSettings) {
  Layer layer;
  auto regions = read_hud_atmosphere_regions(layer.db, layer.source);
  // Four rows become two regions: the two rows of entity 9 share one, and entity 6 has no shape.
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].shape.entity, 4u);
  EXPECT_EQ(regions[1].shape.entity, 9u);
  EXPECT_EQ(regions[1].shape.name, "Fog");
  EXPECT_EQ(regions[1].shape.area, 16);
  // Both rows are kept in the order they were added, each paired with the value of its Name field.
  ASSERT_EQ(regions[1].atmosphere.size(), 2u);
  EXPECT_EQ(regions[1].atmosphere[0].first, 0xaaaau);
  EXPECT_EQ(regions[1].atmosphere[1].first, 0xddddu);
  // The whole row comes along, not just the field: two words are 8 bytes.
  EXPECT_EQ(regions[1].atmosphere[0].second.rows.front().size(), 8u);
}

TEST(HudRegions, SoundRegionsByEntity) {
  Layer layer;
  auto regions = read_sound_regions(layer.db, layer.source);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].shape.entity, 4u);
  // A stored 0 is a value and differs from a missing component, which the next line shows as
  // nullopt.
  EXPECT_EQ(regions[0].music, 0u);
  EXPECT_EQ(regions[0].ambience, std::nullopt);
  EXPECT_EQ(regions[1].shape.entity, 8u);
  EXPECT_EQ(regions[1].shape.name, "Beach");
  EXPECT_EQ(regions[1].music, 5u);
  // Entity 8 has both a music and an ambience row, and they are merged into one region. Entity 2
  // has ambience only, and is dropped for want of a shape.
  EXPECT_EQ(regions[1].ambience, 0x42u);
  EXPECT_EQ(regions[1].point_count, 4u);
}

TEST(HudRegions, TableHelpers) {
  const std::map<int, std::vector<std::uint32_t>> lists = {{1, {7, 1, 4}}, {2, {1, 2, 3, 4}}, {3, {}}};
  // Lists are sorted first: {7, 1, 4} gives 4. With an even count the upper middle wins, so {1, 2,
  // 3, 4} gives 3, and a key with an empty list is left out.
  EXPECT_EQ(median_per_key(lists), (std::map<int, std::uint32_t>{{1, 4}, {2, 3}}));

  const std::vector<std::pair<std::uint32_t, std::string>> items = {{1, "Gate"}, {2, "GATE"}, {3, "none"}};
  const std::unordered_map<std::uint32_t, int> values = {{1, 10}, {2, 20}};
  // Names are put in lower case, so "Gate" and "GATE" collide and the later value, 20, wins. Id 3
  // has no value and is skipped.
  EXPECT_EQ(names_to_values<int>(items, values), (std::map<std::string, int>{{"gate", 20}}));

  const std::vector<std::pair<std::string, std::size_t>> picks = {{"a", 1}, {"b", 0}, {"c", 9}};
  const std::vector<int> table = {5, 6};
  // The number is a position in the table: 1 gives 6 and 0 gives 5, while 9 lies past the end and
  // its key is dropped.
  EXPECT_EQ((values_by_index<std::string, int>(picks, table)), (std::map<std::string, int>{{"a", 6}, {"b", 5}}));

  Layer layer;
  const std::vector<std::string> comps = {"MusicRegion", "Missing", "SoundAmbience"};
  // The result is the given set joined with the entities of each named component: 8 and 4 from
  // music, 8 and 2 from ambience. A component the layer lacks adds nothing.
  EXPECT_EQ(entities_with_components(std::set<std::uint32_t>{100}, comps, layer.db),
            (std::set<std::uint32_t>{2, 4, 8, 100}));
}

TEST(HudRegions, BatchedTransformEqualsOneAtATime) {
  std::vector<Point3> points;
  // Eleven points do not divide evenly by 2, 4 or 8, so batches of those sizes leave a remainder
  // to handle as well.
  for (int i = 0; i < 11; ++i) points.push_back({0.37f * i, -1.5f + i, 2.25f * i * i});
  const float n = std::sqrt(0.1f * 0.1f + 0.7f * 0.7f + 0.2f * 0.2f + 0.68f * 0.68f);
  // The quaternion is brought to unit length here, before the call.
  const std::array<float, 4> q = {0.1f / n, 0.7f / n, 0.2f / n, 0.68f / n};
  const Point3 t = {5, -6, 7};
  std::vector<Point3> batched;
  rotate_translate_points(points, q, t, batched);
  ASSERT_EQ(batched.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::vector<Point3> one;
    rotate_translate_points(std::span(&points[i], 1), q, t, one);
    // Compared exactly, not within a tolerance: a point's result may not depend on whether it went
    // through a batch or alone.
    EXPECT_EQ(batched[i], one[0]) << i;
  }
  // A quarter turn about y takes +x to -z.
  std::vector<Point3> turned;
  assets::TransformRecord pose;
  pose.rotation = {0, std::sqrt(0.5f), 0, std::sqrt(0.5f)};
  pose.position = {1, 2, 3};
  // Traced through: (1, 0, 0) turns to (0, 0, -1), and adding the position (1, 2, 3) gives (1, 2,
  // 2).
  rotate_translate_points_pose(std::vector<Point3>{{1, 0, 0}}, pose, turned);
  EXPECT_NEAR(turned[0][0], 1, 1e-6);
  EXPECT_NEAR(turned[0][2], 2, 1e-6);
}

}  // namespace
}  // namespace kq::alpha::gamehud
