/*
 * Exercises the helpers that turn the rows of one entity, or the entities of several views, into
 * plain lists. Views are built by hand: a field is a hash with a byte offset, and a row is a list
 * of 32-bit words, so a field whose offset lies past the end of the row is absent. Much of what is
 * checked is the difference between an absent field and one that holds 0, since the helpers treat
 * the two differently. The last test reads keys straight from bytes without a view.
 */
#include "kq-engine/templates/row_steps.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kq-engine/templates/modifier_table.hpp"
#include "kq-engine/tests/templates/class_db.hpp"

namespace kq::engine {
namespace {

using testing::f;
using testing::h;
using testing::HandView;

// One view whose rows differ in length, so that a field can be absent from one row of an
// entity and present in the next.
struct RowFixture : ::testing::Test {
  HandView v;
  // Several fields share an offset on purpose, so the same word answers to different names and
  // each test reads its rows in its own terms. The fixture is built anew for each test, so rows
  // added for entity 1 do not carry over.
  void SetUp() override {
    v.field(kSpawnGuidField, 0);
    v.field(kLabelStringField, 0);
    v.field(kAmmoGuidField, 0);
    v.field(kAmmoValueField, 4);
    v.field(h("Type"), 8);
    v.field(kWeaponNameField, 4);
    v.field(h("Priority"), 0);
    v.field(kPrimaryWeaponNameField, 0);
    v.field(kSlaveWeaponNameField, 4);
    v.field(h("Name"), 0);
    v.field(kCrashValueField, 4);
    v.field(kCrashKindField, 8);
  }
};

TEST_F(RowFixture, ValueListsKeepRowOrderAndDuplicates) {
  v.row(1, {5});
  v.row(1, {0});
  v.row(1, {});  // too short: absent
  v.row(1, {5});
  // The two lists differ only on the row holding 0: the ids drop it, the labels keep it.
  EXPECT_EQ(collect_row_field_ids(v.view, v.rows(1)), (std::vector<std::uint32_t>{5, 5}));
  EXPECT_EQ(pickup_label_rows(v.view, v.rows(1)), (std::vector<std::uint32_t>{5, 0, 5}));
  EXPECT_TRUE(pickup_label_rows(v.view, {}).empty());
}

TEST_F(RowFixture, PickupStepsSkipOtherTypes) {
  v.row(1, {10, 30, 1});  // Type 1
  v.row(1, {11, 40, 2});  // Type 2: skipped by the typed step
  v.row(1, {12, 50});     // no Type: kept
  v.row(1, {13});         // no AmmoValue: 0
  v.row(1, {0, 9, 1});    // AmmoGuid 0: never
  EXPECT_EQ(pickup_weapon_field_step2(v.view, v.rows(1)),
            (std::vector<AmmoGrant>{{10, 30}, {11, 40}, {12, 50}, {13, 0}}));
  // The typed step refuses a row only when its Type is present and is not 1, so the rows too short
  // to hold a Type pass.
  EXPECT_EQ(pickup_weapon_field_step(v.view, v.rows(1), h("Type")),
            (std::vector<AmmoGrant>{{10, 30}, {12, 50}, {13, 0}}));
}

TEST_F(RowFixture, WeaponPriorityAndCouplingSteps) {
  v.row(1, {3, 0});  // weapon name 0 still counts
  v.row(1, {4});     // no weapon name: skipped even with a priority
  v.row(1, {1, 77});
  EXPECT_EQ(weapon_priority_step(v.view, v.rows(1)),
            (std::vector<PriorityName>{{3, 0}, {1, 77}}));
  // The same words now read as the primary and slave names. Both fields must be present, which
  // drops the row {4}, but a slave name of 0 is kept.
  EXPECT_EQ(weapon_name_field_step(v.view, v.rows(1)),
            (std::vector<WeaponNamePair>{{3, 0}, {1, 77}}));
}

// Negative, NaN and absent values all become 0.0, while 3.0 passes unchanged. Kinds 1 and 2 are
// kept; 3 and an absent kind become 0.
TEST_F(RowFixture, CrashableFoldClampsValuesAndKinds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  v.row(1, {h("a"), f(-2.5f), 1});
  v.row(1, {h("b"), f(nan), 3});
  v.row(1, {h("c"), f(3.0f), 2});
  v.row(1, {0, f(1.0f), 1});  // unnamed: skipped
  v.row(1, {h("d")});         // no value and no kind
  EXPECT_EQ(crashable_rows_fold(v.view, v.rows(1), h("Name")),
            (std::vector<CrashableProperty>{
                {h("a"), 0.0f, 1}, {h("b"), 0.0f, 0}, {h("c"), 3.0f, 2}, {h("d"), 0.0f, 0}}));
}

TEST(RowSteps, SeatRowKeepsPresentFieldsInListOrder) {
  HandView v;
  v.field(1, 0);
  v.field(2, 8);
  v.field(3, 4);
  // Two words cover bytes 0 to 7, so field 3 at offset 4 reads 30 and field 2 at offset 8 is
  // missing from the result rather than reported as 0.
  Row r = v.row(5, {10, 30});  // field 2 lies past the row
  const std::uint32_t hashes[] = {1, 2, 3};
  EXPECT_EQ(seat_row_step(v.view, r, hashes), (SeatFields{{1, 10}, {3, 30}}));
}

TEST(RowSteps, IdListsWalkEveryViewAndKeepRepeats) {
  HandView a, b, mk;
  a.row(3, {1});
  b.row(3, {1});
  b.row(8, {1});
  mk.field(h("Name"), 0);
  mk.row(4, {0});
  mk.row(4, {h("x")});
  mk.row(6, {0});
  const ClassView* views[] = {&a.view, &b.view};
  auto ids = vehicle_kind_rows_step(views);
  // Sorting keeps the check independent of the order in which a view yields its entities.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{3, 3, 8}));
  auto debris = debris_rows_fold(a.view, b.view, mk.view);
  std::sort(debris.begin(), debris.end());
  // Entity 3 appears twice because both a and b hold it. From mk only 4 is added, and once: its
  // second row has a name, while 6 has only an unnamed row.
  EXPECT_EQ(debris, (std::vector<std::uint32_t>{3, 3, 4, 8}));
  EXPECT_TRUE(has_named_row(mk.view, h("Name"), 4));
  EXPECT_FALSE(has_named_row(mk.view, h("Name"), 6));
  EXPECT_FALSE(has_named_row(mk.view, h("Name"), 99));
}

TEST(RowSteps, NodeHealthRowsNeedANameAndAFiniteHealth) {
  HandView v;
  v.field(h("Name"), 0);
  v.field(h("Health"), 4);
  v.field(0x27c50f84, 8);
  v.field(0xea813967, 12);
  v.row(1, {h("door"), f(50.0f), f(0.5f), f(2.0f)});
  v.row(1, {h("roof"), f(std::numeric_limits<float>::quiet_NaN()), 0, 0});
  v.row(1, {0, f(10.0f), 0, 0});
  v.row(1, {h("wall"), f(20.0f)});  // without passthrough and extra
  // An absent passthrough defaults to 1.0 but an absent extra to 0.0, as the wall row shows. The
  // door row proves that stored values replace both.
  EXPECT_EQ(chunk_count_fold(v.view, v.rows(1), h("Name"), h("Health")),
            (std::vector<DebrisNode>{{h("door"), 50.0f, 0.5f, 2.0f}, {h("wall"), 20.0f, 1.0f, 0.0f}}));
}

TEST(RowSteps, ArmorWordsDefaultToZero) {
  HandView v;
  v.field(h("ArmorNone"), 0);
  v.field(h("ArmorHeavy"), 4);
  Row r = v.row(1, {f(0.25f), 0xFFFFFFFF});
  // The words are copied as raw bits with no float check, so 0xFFFFFFFF survives although it would
  // be a NaN. The two middle fields are not in the view and give 0.
  EXPECT_EQ(ai_weapon_use_field(v.view, r).words,
            (std::array<std::uint32_t, 4>{f(0.25f), 0, 0, 0xFFFFFFFF}));
}

TEST(ModifierTableKeys, ReadsTheRangeAndFlagsAShortRead) {
  // From offset 2 the bytes hold the little-endian values 1 and 2, then only three bytes of a
  // third.
  const std::vector<std::uint8_t> bytes{0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0};
  bool short_read = false;
  // The two numbers after the offset are a begin and an end index, so 1 to 1 is an empty range and
  // not a short read.
  EXPECT_TRUE(modifier_table_keys(bytes, 2, 1, 1, short_read).empty());
  EXPECT_FALSE(short_read);
  EXPECT_EQ(modifier_table_keys(bytes, 2, 0, 2, short_read), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_FALSE(short_read);
  // Four values asked for from bytes that end inside the third.
  EXPECT_EQ(modifier_table_keys(bytes, 2, 0, 4, short_read), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_TRUE(short_read);
  // The flag was left true by the previous call; clearing it makes the next check prove that a
  // start past the end sets it again.
  short_read = false;
  EXPECT_TRUE(modifier_table_keys(bytes, 100, 0, 1, short_read).empty());
  EXPECT_TRUE(short_read);
}

}  // namespace
}  // namespace kq::engine
