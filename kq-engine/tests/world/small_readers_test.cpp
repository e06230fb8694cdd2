/*
 * Checks the small parsing helpers and the readers that turn component rows into spawner,
 * population, music and region records. Each reader test builds a component database in memory,
 * with a schema of field hashes and offsets, and reads it back through a class view or by class
 * name. Many cases turn on row length and on fields the schema lacks, since the offsets read
 * depend on both. The region tests go further: outlines are loaded from an archive, moved by an
 * object's pose, and then searched by point.
 */
#include "kq-engine/world/small_readers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "kq-core/testing/posix_env.hpp"
#include <limits>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace {

using namespace kq::engine;
namespace kt = kq::assets::testing;
using kq::assets::hash_name;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The draw is r times the sum of the weights, and the first entry whose running sum lies above it
// wins. With weights 1 and 1, r = 0.5 draws 1.0, which is not below the first sum, so entry 2 is
// picked; 0.49 draws 0.98 and picks entry 1. The strict comparison also keeps an entry of weight 0
// from winning at r = 0. A NaN weight counts as 0.
TEST(PickWeighted, Table) {
  struct Case {
    std::vector<WeightedEntry> entries;
    float r;
    std::optional<std::uint32_t> id;
  };
  const Case cases[] = {
      {{}, 0.5f, std::nullopt},
      {{{1, 0}, {2, -3}}, 0.5f, 1},  // no positive weight: the first
      {{{1, 1}, {2, 1}}, 0.5f, 2},
      {{{1, 1}, {2, 1}}, 0.49f, 1},
      {{{1, 1}, {2, 1}}, 7.0f, 2},   // r is capped below 1
      {{{1, 1}, {2, 1}}, -1.0f, 1},
      {{{1, -5}, {2, 1}, {3, 1}}, 0.0f, 2},  // negative weights count as 0
      {{{1, 1}, {2, kNaN}}, 0.9f, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(pick_weighted(c.entries, c.r), c.id) << c.r;
}

// Items that do not parse are dropped, not read as 0, so positions in the result need not match
// those in the text. Hexadecimal is not accepted: 0x10 gives nothing. The literal below is split
// after \xA0 because a hex escape would otherwise swallow the digit 3.
TEST(NumberList, ItemsThatParse) {
  auto v = parse_number_list(" 1.5,x,,-2e1 ,inf");
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], 1.5f);
  EXPECT_EQ(v[1], -20.0f);
  EXPECT_EQ(v[2], kInf);
  EXPECT_TRUE(parse_number_list("").empty());
  EXPECT_TRUE(parse_number_list("a, b,").empty());
  // Unicode white space is trimmed too (U+00A0 and U+3000), and NaN in any case parses.
  auto u = parse_number_list("\xC2\xA0" "3\xE3\x80\x80,NaN,Infinity,0x10");
  ASSERT_EQ(u.size(), 3u);
  EXPECT_EQ(u[0], 3.0f);
  EXPECT_TRUE(std::isnan(u[1]));
  EXPECT_EQ(u[2], kInf);
}

// For a = 1 the inverse of x is held between 0.5 and 2: x = 0.1 gives 10, cut to 2, and x = 10
// gives 0.1, raised to 0.5. If x is zero, negative or NaN, a comes back as it is, even a = 3,
// which is above the upper limit.
TEST(ClampedInverseScale, Table) {
  const std::array<std::array<float, 3>, 6> cases = {{
      {1, 0, 1}, {1, 0.1f, 2}, {1, 10, 0.5f}, {2, 0.355f, 2}, {1, -3, 1}, {3, kNaN, 3}}};
  for (const auto& [a, x, want] : cases) EXPECT_FLOAT_EQ(clamped_inverse_scale(a, x), want) << x;
}

// The match is exact in case and white space. A value that is not valid UTF-8 matches nothing, not
// even the same bytes, and an unset variable differs from an empty word.
TEST(EnvFlag, ExactWordOfValidText) {
  ::setenv("KQ_TEST_ENV_FLAG", "log", 1);
  EXPECT_TRUE(env_flag("KQ_TEST_ENV_FLAG", "log"));
  EXPECT_FALSE(env_flag("KQ_TEST_ENV_FLAG", "LOG"));
  ::setenv("KQ_TEST_ENV_FLAG", "log ", 1);
  EXPECT_FALSE(env_flag("KQ_TEST_ENV_FLAG", "log"));
  ::setenv("KQ_TEST_ENV_FLAG", "\xFF", 1);
  EXPECT_FALSE(env_flag("KQ_TEST_ENV_FLAG", "\xFF"));
  ::unsetenv("KQ_TEST_ENV_FLAG");
  EXPECT_FALSE(env_flag("KQ_TEST_ENV_FLAG", ""));
}

// A database of the given components, kept alive with the views that borrow it.
struct Db {
  std::vector<std::uint8_t> bytes;
  kq::assets::ComponentDb db;
  explicit Db(std::vector<kt::ComponentSpec> components) {
    kt::ComponentDbSpec spec;
    spec.components = std::move(components);
    // The bytes must be in the member before they are read, because the database refers to them
    // afterwards.
    bytes = kt::build_component_db(spec);
    db = kq::assets::read_schema_records(bytes).value();
  }
};

kt::FieldSpec field(std::uint32_t name, std::uint16_t offset) {
  kt::FieldSpec f;
  f.name = name;
  f.offset = offset;
  return f;
}

// Pads with zero bytes up to `len`, but never cuts: a `len` below the size of the words has no
// effect.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> ws, std::size_t len = 0) {
  kt::ByteWriter w;
  for (auto v : ws) w.u32(v);
  auto out = w.take();
  if (out.size() < len) out.resize(len);
  return out;
}

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The schema puts the four fields in the first 16 bytes, but the reader also takes a word at byte
// 44, so a row needs 48 bytes.
TEST(SpawnerRows, OffsetsAndSkips) {
  kt::ComponentSpec with_fields{"PopulationSimpleSpawner"};
  with_fields.fields = {field(hash_name("SecondsPerCycle"), 0), field(hash_name("ActiveRadius"), 4),
                        field(hash_name("SpawnerType"), 8), field(0xd192b18a, 12)};
  std::vector<std::uint8_t> row = words({bits(2.5f), bits(30.0f), 4, bits(0.75f)}, 48);
  row[44] = 0x11;
  with_fields.row(1, row);
  auto nan_seconds = row;
  // 2.5 is stored as 00 00 20 40; these two bytes make it 7FC00000, a NaN. A NaN in the seconds
  // drops the whole row, while the infinite value further down only empties that one member.
  nan_seconds[3] = 0x7F, nan_seconds[2] = 0xC0;
  with_fields.row(2, nan_seconds);
  auto inf_value = row;
  std::memcpy(inf_value.data() + 12, &kInf, 4);
  with_fields.row(4, inf_value);
  Db a({with_fields});
  auto rows = read_spawner_rows(class_view_by_name(a.db, "PopulationSimpleSpawner"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.at(1), (SpawnerRow{0.75f, 0x11, 2.5f, 30.0f, 4}));
  EXPECT_EQ(rows.at(4).value, std::nullopt);
  // Rows shorter than 48 bytes are skipped, whatever their fields.
  kt::ComponentSpec short_rows{"PopulationSimpleSpawner"};
  short_rows.fields = with_fields.fields;
  short_rows.row(3, std::vector<std::uint8_t>(row.begin(), row.begin() + 47));
  Db s({short_rows});
  EXPECT_TRUE(read_spawner_rows(class_view_by_name(s.db, "PopulationSimpleSpawner")).empty());

  // Without the schema's fields: bytes 52, 60 and 84, so rows need 88 bytes.
  kt::ComponentSpec defaults{"PopulationSimpleSpawner"};
  defaults.fields = {field(hash_name("Other"), 0)};
  // The last default word, at 84, ends at byte 88. The optional value has no default offset, so it
  // stays empty here.
  std::vector<std::uint8_t> long_row(88);
  std::memcpy(long_row.data() + 52, &row[0], 4);
  std::memcpy(long_row.data() + 60, &row[4], 4);
  long_row[84] = 9;
  defaults.row(5, long_row);
  Db b({defaults});
  auto d = read_spawner_rows(class_view_by_name(b.db, "PopulationSimpleSpawner"));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d.at(5), (SpawnerRow{std::nullopt, 0, 2.5f, 30.0f, 9}));
  kt::ComponentSpec defaults_short{"PopulationSimpleSpawner"};
  defaults_short.fields = defaults.fields;
  defaults_short.row(6, std::vector<std::uint8_t>(long_row.begin(), long_row.begin() + 87));
  Db c({defaults_short});
  EXPECT_TRUE(read_spawner_rows(class_view_by_name(c.db, "PopulationSimpleSpawner")).empty());
}

// A row gives the pair (A, B), although the schema stores B first: the words 7 and 0x51 become
// {0x51, 7}. Rows of one entity add up in row order. An entity with no pair gets no entry, so look
// it up with find and not with at.
TEST(PopulationRows, PairsWithNonZeroB) {
  kt::ComponentSpec rider{"Rider"};
  rider.fields = {field(0xee6a83a3, 4), field(0xf55054b8, 0)};
  rider.row(1, words({7, 0x51}));
  rider.row(1, words({8, 0x52}));
  rider.row(2, words({0, 0x53}));  // B = 0 adds nothing
  Db a({rider});
  auto rows = read_population_rows(class_view_by_name(a.db, "Rider"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.at(1), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x51, 7}, {0x52, 8}}));

  kt::ComponentSpec short_rows{"Rider"};
  short_rows.fields = rider.fields;
  short_rows.row(3, words({9}));  // too short for A
  Db s({short_rows});
  EXPECT_TRUE(read_population_rows(class_view_by_name(s.db, "Rider")).empty());

  // A class without the fields reads A at 0 and B at 4.
  kt::ComponentSpec plain{"Rider"};
  plain.fields = {field(1, 0)};
  plain.row(4, words({0x60, 5}));
  Db b({plain});
  EXPECT_EQ(read_population_rows(class_view_by_name(b.db, "Rider")).at(4),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x60, 5}}));
}

// A source needs a playlist other than 0 and a range that is finite and above 0. Unlike the
// spawner and population readers, this one has no default offsets: without the range field in the
// schema it returns nothing, even where the bytes hold 40.
TEST(MusicSources, PlaylistAndPositiveFiniteRange) {
  kt::ComponentSpec music{"MusicSource"};
  music.fields = {field(0x37edc753, 0), field(0xe0686a68, 4)};
  music.row(1, words({0x77, bits(40.0f)}));
  music.row(2, words({0x77, bits(0.0f)}));
  music.row(3, words({0x77, bits(-5.0f)}));
  music.row(4, words({0, bits(10.0f)}));
  music.row(5, words({0x78, bits(kInf)}));
  music.row(6, words({0x78, bits(1.0f)}));
  music.row(6, words({0x79, bits(2.0f)}));  // a later row replaces
  Db a({music});
  auto m = read_music_sources(a.db);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.at(1), (MusicSource{0x77, 40.0f}));
  EXPECT_EQ(m.at(6), (MusicSource{0x79, 2.0f}));

  kt::ComponentSpec no_range{"MusicSource"};
  no_range.fields = {field(0x37edc753, 0)};
  no_range.row(1, words({0x77, bits(40.0f)}));
  Db b({no_range});
  EXPECT_TRUE(read_music_sources(b.db).empty());
}

// Results follow the order of the rows, 3 before 2, and are not sorted by entity. The field is the
// word at bytes 4 to 7, so a row of 4 bytes is passed over. Class names are compared with their
// case.
TEST(ClassFieldLookup, RowsWithinWhichTheFieldLies) {
  kt::ComponentSpec c{"Things"};
  c.fields = {field(0x10, 4)};
  c.row(3, words({1, 2}));
  c.row(2, words({5, 6}));
  kt::ComponentSpec short_rows{"Short"};
  short_rows.fields = c.fields;
  short_rows.row(1, words({1}));
  Db a({c, short_rows});
  EXPECT_EQ(class_field_lookup(a.db, "Things", 0x10), (std::vector<EntityWord>{{3, 2}, {2, 6}}));
  EXPECT_TRUE(class_field_lookup(a.db, "Short", 0x10).empty());
  EXPECT_TRUE(class_field_lookup(a.db, "Things", 0x11).empty());
  EXPECT_TRUE(class_field_lookup(a.db, "things", 0x10).empty());
  const ClassView view = class_view_by_name(a.db, "Things");
  EXPECT_EQ(schema_field_by_name(view, "nothing"), std::nullopt);
}

const std::vector<OutlinePoint> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

TEST(Regions, AreaAndInsideTest) {
  EXPECT_EQ(outline_area(kSquare), 100.0f);
  // The same square begun at another corner: the area does not depend on where the outline starts.
  EXPECT_EQ(outline_area(std::vector<OutlinePoint>{{10, 10}, {0, 10}, {0, 0}, {10, 0}}), 100.0f);
  EXPECT_EQ(outline_area({}), 0.0f);
  EXPECT_TRUE(outline_contains(kSquare, 5, 5));
  EXPECT_FALSE(outline_contains(kSquare, 15, 5));
  EXPECT_FALSE(outline_contains(kSquare, 5, 10.5f));
  EXPECT_FALSE(outline_contains({}, 0, 0));

  const std::vector<OutlinePoint> inner = {{2, 2}, {4, 2}, {4, 4}, {2, 4}};
  const std::vector<MusicRegionRecord> regions = {
      {1, 7, "big", kSquare, 1, 100},
      {2, std::nullopt, "small music", inner, 2, 4},
      {std::nullopt, 8, "small ambience", inner, 3, 4},
      {4, 9, "equal", inner, 4, 4},
      {5, 5, "empty", {}, 5, 0},
  };
  // The smallest region that contains the point and has a music value wins. At (3, 3) that is area
  // 4 over 100, and of the two equal ones the first in the list. Region 3 is passed over for music
  // because it has none, but wins for ambience.
  EXPECT_EQ(music_region_at(regions, 3, 3)->entity, 2u);
  EXPECT_EQ(ambience_region_at(regions, 3, 3)->entity, 3u);
  EXPECT_EQ(music_region_at(regions, 8, 8)->entity, 1u);
  EXPECT_EQ(music_region_at(regions, 20, 20), nullptr);
}

TEST(Regions, WorldOutline) {
  // A half turn about y: (x, z) goes to (-x, -z), then moves by the position.
  RegionPose pose{{0, 2, 0, 0}, {100, 5, 50}};  // not unit length: normalised first
  auto out = world_outline(std::vector<OutlinePoint>{{1, 2}}, pose);
  ASSERT_EQ(out.size(), 1u);
  // -1 + 100 = 99 and -2 + 50 = 48; the height of the pose plays no part.
  EXPECT_NEAR(out[0][0], 99, 1e-5);
  EXPECT_NEAR(out[0][1], 48, 1e-5);
  // A quarter turn about y maps x to -z.
  const float s = std::sqrt(0.5f);
  auto q = world_outline(std::vector<OutlinePoint>{{1, 0}}, RegionPose{{0, s, 0, s}, {0, 0, 0}});
  EXPECT_NEAR(q[0][0], 0, 1e-6);
  EXPECT_NEAR(q[0][1], -1, 1e-6);
}

// Eight header bytes, then x and z as floats for each point. One point makes 16 bytes.
std::vector<std::uint8_t> line_region(const std::vector<OutlinePoint>& points) {
  kt::ByteWriter w;
  w.u64(0);
  for (auto [x, z] : points) w.f32(x).f32(z);
  return kt::build_ucfx({kt::ucfx_leaf("data", w.take())});
}

// Entity 1 has all it needs; 2, 3 and 4 each lack one thing, and the reader then returns no
// record. The music rows show that a 0 in the first row is not replaced by the 44 in the second.
// The square is moved by (5, 5), which leaves its area at 100.
TEST(Regions, ReadFromTheStore) {
  kt::WadBuilder wad;
  wad.add_asset("outline", "LineRegion", line_region(kSquare));
  wad.add_asset("short", "LineRegion", line_region({{1, 1}}));  // 16 bytes: does not parse
  auto store = AssetStore(kq::assets::open_wad_archive(kq::assets::memory_wad_file(wad.build())).value());
  EntityMap<RegionPose> transforms = {{1, {{0, 0, 0, 1}, {5, 0, 5}}}, {2, {}}, {3, {}}};
  EntityMap<std::uint32_t> keys = {{1, hash_name("outline")}, {2, hash_name("short")}, {4, hash_name("outline")}};
  EntityMap<std::string> names = {{1, "Harbour"}};
  const std::vector<EntityWord> music = {{1, 0}, {1, 44}}, ambience = {{1, 55}};
  RegionReaderContext ctx{transforms, store, keys, names, music, ambience};

  auto r = read_music_region(ctx, 1);
  ASSERT_TRUE(r);
  // The first row of the object decides: its music value 0 gives none.
  EXPECT_EQ(*r, (MusicRegionRecord{std::nullopt, 55, "Harbour",
                                   {{5, 5}, {15, 5}, {15, 15}, {5, 15}}, 1, 100}));
  EXPECT_FALSE(read_music_region(ctx, 2));  // the outline does not parse
  EXPECT_FALSE(read_music_region(ctx, 3));  // no outline key
  EXPECT_FALSE(read_music_region(ctx, 4));  // no transform
  auto a = read_atmosphere_region(ctx, 1, {});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->area, 100.0f);
  EXPECT_EQ(a->name, "Harbour");
}

}  // namespace
