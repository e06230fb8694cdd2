/*
 * Checks how atmosphere rows are read through a schema of name hashes and byte offsets, and how
 * region rows are put together from several tables keyed by entity. The first tests build raw rows
 * byte by byte, some too short for their schema, to fix what a missing word yields. The region
 * tests share a fixture with one square outline in an in-memory archive, and show which entities
 * drop out and in what order the rest come back.
 */
#include "kq-engine/world/atmosphere_row_steps.hpp"

#include <gtest/gtest.h>

#include <bit>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace kq::engine {
namespace {

using assets::hash_name;

// Sets only the name hash and the offset; the other members keep their defaults.
assets::FieldRecord field(std::string_view name, std::uint16_t offset) {
  assets::FieldRecord f;
  f.name = hash_name(name);
  f.offset = offset;
  return f;
}

TEST(AtmosphereRowSteps, ColourAndBloomDefaults) {
  // The row is 8 bytes long, so offsets 0 and 4 hold words and offset 8 falls back to 1.0. If the
  // later Layer1_Scale entry won, the first result would be 3.0 instead of 0.5.
  const std::vector<assets::FieldRecord> schema = {field("Layer1_Scale", 0), field("Layer2_Scale", 8),
                                                   field("Layer3_Scale", 4), field("Layer1_Scale", 4)};
  const auto row = assets::testing::ByteWriter().f32(0.5f).f32(3.0f).take();
  // Layer2's word lies past the row's end; a schema listing a hash twice gives its first.
  EXPECT_EQ(atmosphere_color_field({"Layer1_Scale", "Layer2_Scale", "Layer3_Scale"}, schema, row),
            (std::array<float, 3>{0.5f, 1.0f, 3.0f}));
  // None of these names is in the schema, so each word falls back to 0, unlike the colour default
  // of 1.0.
  EXPECT_EQ(atmosphere_vector_field({"BloomAmount", "BloomMultiplier", "BloomThreshold", "BloomBlurRadius"},
                                    schema, row),
            (std::array<std::uint32_t, 4>{0, 0, 0, 0}));
}

TEST(AtmosphereRowSteps, DumpLines) {
  // Pins the hash that the dump line below starts with.
  EXPECT_EQ(hash_name("Name"), 0x1de5c824u);
  const std::vector<assets::FieldRecord> schema = {field("Name", 0), field("Far", 4)};
  const auto row = assets::testing::ByteWriter().f32(1.0f).take();
  // 1.0f has the bits 3f800000. Far would start at byte 4 of a 4-byte row, so it gets no line.
  EXPECT_EQ(atmosphere_field_rows(schema, row), (std::vector<std::string>{"1de5c824:3f800000"}));
}

TEST(AtmosphereRowSteps, RowsByName) {
  const std::vector<assets::FieldRecord> schema = {field("Name", 4)};
  const auto day = assets::testing::ByteWriter().u32(0).u32(hash_name("Day")).take();
  const auto night = assets::testing::ByteWriter().u32(0).u32(hash_name("Night")).take();
  // Holds the right hash at offset 0, but the schema puts Name at offset 4, past this row's end,
  // so it must not match.
  const auto short_row = assets::testing::ByteWriter().u32(hash_name("Day")).take();
  const std::vector<AtmosphereRowEntry> rows = {{1, day}, {2, night}, {3, short_row}, {0x900000cf, day}};
  const auto found = atmosphere_row_by_name(rows, schema, "Day");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->entity, 1u);
  EXPECT_EQ(found[1]->entity, 0x900000cfu);
  EXPECT_TRUE(atmosphere_row_by_name(rows, std::vector<assets::FieldRecord>{field("Other", 4)}, "Day").empty());
}

std::vector<std::uint8_t> square_outline() {
  assets::testing::ByteWriter w;
  // Eight bytes come ahead of the corner points, which follow as x, z float pairs.
  w.u64(0);
  for (auto [x, z] : {std::pair{0.f, 0.f}, {10.f, 0.f}, {10.f, 10.f}, {0.f, 10.f}}) w.f32(x).f32(z);
  return assets::testing::build_ucfx({assets::testing::ucfx_leaf("data", w.take())});
}

// Entities 1 and 3 are whole regions; 2 has no outline key and 4 no transform.
struct RegionFixture {
  AssetStore store = [] {
    assets::testing::WadBuilder wad;
    wad.add_asset("square", "LineRegion", square_outline());
    return AssetStore(assets::open_wad_archive(assets::memory_wad_file(wad.build())).value());
  }();
  // Entity 3 is moved by 100 along x, so its outline can be told apart from that of entity 1.
  EntityMap<RegionPose> transforms = {{1, {}}, {2, {}}, {3, {{0, 0, 0, 1}, {100, 0, 0}}}};
  EntityMap<std::uint32_t> keys = {{1, hash_name("square")}, {3, hash_name("square")}, {4, hash_name("square")}};
  EntityMap<std::string> names = {{1, "One"}, {3, "Three"}};
  std::vector<EntityWord> music = {{1, 7}, {3, 9}, {4, 5}};
  // Declared last because members are initialised in declaration order and this one is built from
  // those above.
  RegionReaderContext ctx{transforms, store, keys, names, music, {}};
};

TEST(RegionRowSteps, AtmosphereRegionsByEntity) {
  RegionFixture f;
  EXPECT_TRUE(atmosphere_region_rows({}, f.ctx).empty());
  const std::vector<std::uint8_t> row3 = {3, 3, 3, 3};
  std::map<std::uint32_t, AtmosphereRows> rows;
  // Filled in descending order on purpose: the map sorts by entity, so the result runs 1, 3.
  rows[4] = {};
  rows[3] = {Row(row3)};
  rows[2] = {};
  rows[1] = {};
  const auto out = atmosphere_region_rows(std::move(rows), f.ctx);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].entity, 1u);
  EXPECT_EQ(out[0].name, "One");
  EXPECT_EQ(out[1].entity, 3u);
  // The 10 by 10 square keeps its area of 100 when moved.
  EXPECT_EQ(out[1].area, 100.0f);
  ASSERT_EQ(out[1].rows.size(), 1u);
  EXPECT_EQ(std::vector<std::uint8_t>(out[1].rows[0].begin(), out[1].rows[0].end()), row3);
}

TEST(RegionRowSteps, MusicRegionsInTheGivenOrder) {
  RegionFixture f;
  EXPECT_TRUE(music_region_rows({}, f.ctx).empty());
  // Entities 4 and 2 drop out, while the repeated 3 is kept, leaving 3, 1, 3 in the caller's
  // order.
  const auto out = music_region_rows({3, 4, 2, 1, 3}, f.ctx);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].entity, 3u);
  EXPECT_EQ(out[0].music, std::optional<std::uint32_t>(9));
  // The outline's first corner (0, 0) is shifted by the entity's position to (100, 0).
  EXPECT_EQ(out[0].outline.front(), (OutlinePoint{100, 0}));
  EXPECT_EQ(out[1].entity, 1u);
  EXPECT_EQ(out[2].entity, 3u);
}

}  // namespace
}  // namespace kq::engine
