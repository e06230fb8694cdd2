/*
 * Checks how a class view is looked up in a component database and how its reads turn row bytes
 * into integers, floats and numbers. Most tests describe a class as fields and 32-bit words, let
 * TestDb encode it, fetch the view by class name and read a value back by entity and field hash.
 * Layouts that TestDb cannot express are put together by hand. An absent field, a row too short or
 * a value the rule rejects comes back as an empty optional, or is left out of a collected column.
 */
#include "kq-engine/templates/class_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq-engine/tests/templates/class_db.hpp"

namespace kq::engine {
namespace {

using testing::Cls;
using testing::f;
using testing::h;
using testing::TestDb;

TEST(ClassView, MissingClassGivesAnEmptyViewAndAbsentReads) {
  TestDb db({{"Other", {"A"}, {{1, {5}}}}});
  const ClassView v = class_view_by_name(db, "Explosive");
  EXPECT_TRUE(view_rows(v, 1).empty());
  EXPECT_FALSE(view_first_u32(v, 1, h("A")));
  EXPECT_FALSE(view_read_f32(v, 1, "A"));
  EXPECT_TRUE(collect_field_u32(v, h("A")).empty());
}

TEST(ClassView, ClassNameIsMatchedByteForByte) {
  TestDb db({{"Explosive", {"A"}, {{1, {5}}}}});
  EXPECT_TRUE(class_view_by_name(db, "explosive").rows.empty());
  EXPECT_EQ(class_view_by_name(db, "Explosive").rows.size(), 1u);
}

TEST(ClassView, BitFieldsShiftAndWidth) {
  struct Case {
    std::uint8_t shift, width;
    std::uint32_t expected;
  };
  // A case of shift 16 and width 8 gives (word >> 16) & 0xFF = 0xB2. Shift 40 acts as 8, so word
  // >> 8 is 0xA1B2C3 and its low four bits are 3.
  const std::uint32_t word = 0xA1B2C3D4;
  const Case cases[] = {
      {16, 8, 0xB2},        // bits 16 to 23
      {0, 0, word},         // width 0: the whole word, shift ignored
      {16, 0, word},
      {16, 32, word},       // 32 and above: the whole word
      {40, 4, 0x3},         // the shift counts modulo 32: 40 is 8
      {0, 31, word & 0x7FFFFFFF},
      {31, 1, 1},
  };
  for (const Case& c : cases) {
    TestDb db({{"C", {{"A", 0, c.shift, c.width}}, {{7, {word}}}}});
    const ClassView v = class_view_by_name(db, "C");
    EXPECT_EQ(view_first_u32(v, 7, h("A")), c.expected) << int(c.shift) << " " << int(c.width);
  }
}

TEST(ClassView, WordMustLieWithinTheRow) {
  // Rows of 8 bytes: a field at offset 6 is absent even with width 8; offset 4 reads.
  TestDb db({{"C", {{"Late", 6, 0, 8}, {"Last", 4, 0, 0}, {"Far", 0xFFFF, 0, 0}},
              {{7, {1, 0x00020003}}}}});
  // All four bytes of the word must fit, whatever the width: "Late" would span bytes 6 to 9 of an
  // 8-byte row, while "Last" ends exactly at byte 7.
  const ClassView v = class_view_by_name(db, "C");
  EXPECT_FALSE(view_first_u32(v, 7, h("Late")));
  EXPECT_EQ(view_first_u32(v, 7, h("Last")), 0x00020003u);
  EXPECT_FALSE(view_first_u32(v, 7, h("Far")));
  // An offset near 2^32 must not wrap around into the row.
  ClassView hand;
  // The slot is set by hand because Fld holds only 16-bit offsets. In 32-bit arithmetic 0xFFFFFFFE
  // + 4 is 2, which would pass a test against the 8 bytes of the row.
  hand.fields[1] = FieldSlot{0xFFFFFFFE, 0, 0};
  std::vector<std::uint8_t> bytes(8, 0xFF);
  EXPECT_FALSE(view_read_u32(hand, Row(bytes), 1));
}

TEST(ClassView, LaterSchemaRecordOfTheSameHashWins) {
  // Both records carry the hash of "A", at offsets 0 and 4. Reading 2 shows that the second slot
  // replaced the first.
  TestDb db({{"C", {{"A", 0, 0, 0}, {"A", 4, 0, 0}}, {{7, {1, 2}}}}});
  EXPECT_EQ(view_first_u32(class_view_by_name(db, "C"), 7, h("A")), 2u);
}

TEST(ClassView, FloatReadsAreFiniteOnly) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The subnormal 1e-40 and the negative zero are finite and must come through unchanged; only
  // infinity and NaN count as absent.
  TestDb db({{"C", {"V"},
              {{1, {f(inf)}}, {2, {f(nan)}}, {3, {f(-0.0f)}}, {4, {f(1e-40f)}}, {5, {f(-3.0f)}}}}});
  const ClassView v = class_view_by_name(db, "C");
  EXPECT_FALSE(view_read_f32(v, 1, "V"));
  EXPECT_FALSE(view_read_f32(v, 2, "v"));  // field names fold case
  ASSERT_TRUE(view_read_f32(v, 3, "V"));
  // The sign bit is tested because -0.0 compares equal to 0.0.
  EXPECT_TRUE(std::signbit(*view_read_f32(v, 3, "V")));
  EXPECT_EQ(view_read_f32(v, 4, "V"), 1e-40f);
  EXPECT_EQ(view_first_f32(v, 5, h("V")), -3.0f);
}

TEST(ClassView, NumberRuleTakesFloatsAndIntegers) {
  struct Case {
    std::uint32_t word;
    std::optional<float> expected;
  };
  // A word whose exponent bits are all zero is taken as an integer, otherwise as a float, so 5
  // reads as 5.0 and 8388607 (2^23 - 1) is the largest such word with a clear sign bit. The result
  // must then be at least 0 and below ten million: 9999999 passes, 1e7 and -1 do not.
  const Case cases[] = {
      {5, 5.0f},
      {f(2.5f), 2.5f},
      {0, 0.0f},
      {f(-1.0f), std::nullopt},
      {f(1e7f), std::nullopt},
      {8388607, 8388607.0f},
      {f(9999999.0f), 9999999.0f},
      {0x80000000u, std::nullopt},  // -0.0 has zero exponent bits: the integer 2^31, too big
      {f(std::numeric_limits<float>::quiet_NaN()), std::nullopt},
  };
  for (const Case& c : cases) {
    TestDb db({{"C", {"V"}, {{1, {c.word}}}}});
    EXPECT_EQ(view_read_number(class_view_by_name(db, "C"), 1, h("V")), c.expected) << c.word;
  }
}

TEST(ClassView, FirstRowReadsAndNamedRows) {
  // All three rows belong to entity 9, so a plain read takes the first, 1.0. The named lookup
  // compares the hash in "Name", which folds case, and finds the second.
  TestDb db({{"Turret", {"Name", "V"},
              {{9, {h("left"), f(1.0f)}}, {9, {h("main_turret"), f(2.0f)}},
               {9, {h("right"), f(3.0f)}}}}});
  const ClassView v = class_view_by_name(db, "Turret");
  ASSERT_EQ(view_rows(v, 9).size(), 3u);
  EXPECT_EQ(view_read_f32(v, 9, "V"), 1.0f);
  EXPECT_EQ(view_read_number(v, 9, h("V")), 1.0f);
  auto named = component_named(v, 9, "MAIN_TURRET");
  ASSERT_TRUE(named);
  EXPECT_EQ(view_read_row_f32(v, *named, h("V")), 2.0f);
  EXPECT_FALSE(component_named(v, 9, "rear"));
  EXPECT_FALSE(component_named(v, 8, "left"));
}

TEST(ClassView, CollectFieldLeavesOutZeroAndReadsFirstRows) {
  // Entity 3 has the rows 9 and 0 and keeps 9, from its first row. Entity 1 holds only 0, so it is
  // missing from the map but still listed among the entities.
  TestDb db({{"LocalizedName", {"kEy"}, {{3, {9}}, {1, {0}}, {2, {7}}, {3, {0}}}}});
  auto m = collect_field_u32(class_view_by_name(db, "LocalizedName"), h("kEy"));
  EXPECT_EQ(m, (EntityMap<std::uint32_t>{{2, 7}, {3, 9}}));
  EXPECT_EQ(view_entities(class_view_by_name(db, "LocalizedName")),
            (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(ClassView, RawColumnSkipsShortRowsAndIgnoresBitFields) {
  // The second row has 3 bytes, too few for a word even at offset 0, so entity 11 appears in
  // neither column.
  std::vector<std::uint8_t> a{1, 0, 0, 0, 2, 0, 0, 0}, b{3, 0, 0};
  std::vector<assets::ComponentRow> entries{{10, a}, {11, b}};
  EXPECT_EQ(collect_class_field_values(entries, 4), (std::vector<EntityWord>{{10, 2}}));
  EXPECT_EQ(collect_class_field_values(entries, 0), (std::vector<EntityWord>{{10, 1}}));
}

TEST(ClassView, UndecodableEntriesKeepTheFieldsButNoRows) {
  assets::testing::ComponentDbSpec spec;
  assets::testing::ComponentSpec comp;
  comp.name = "C";
  comp.fields.push_back({0, h("A"), 0, 0, 0, 0});
  comp.record_count = 3;  // 8 bytes do not divide into three entries
  comp.row(1, {0, 0, 0, 0});
  spec.components.push_back(comp);
  auto bytes = assets::testing::build_component_db(spec);
  auto db = assets::read_schema_records(bytes);
  ASSERT_TRUE(db);
  // The wrong record count does not fail the database read. It shows only here, as a view with its
  // fields and no rows.
  const ClassView v = class_view_by_name(*db, "C");
  EXPECT_EQ(v.fields.size(), 1u);
  EXPECT_TRUE(v.rows.empty());
}

}  // namespace
}  // namespace kq::engine
