/*
 * Checks how an animation clip is chosen from typed tables built in memory. Character tables are
 * searched in numbered passes by gender, character and equipment class, and a fake clip library
 * decides which listed clips can be used. Vehicle lookups take two steps: a stance table turns
 * stance, action and seat into a handle, then a seat table turns the handle and the vehicle into a
 * clip. The table helpers put a dummy row first, so expected row numbers start at 1.
 */
#include "kq-assets/table/animation_table.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/fake_clip_library.hpp"
#include "kq-assets/testing/typed_table_builder.hpp"

namespace kq::assets {
namespace {

using testing::FakeClipLibrary;
using testing::TableBuilder;

// The wildcard hash, used in table cells and, in one case below, as the requested gender.
constexpr uint32_t W = kWildcardHash;
const NameHash kRun = hash_name("Run");
const NameHash kMale = hash_name("Male");
const NameHash kFemale = hash_name("Female");
const NameHash kHero = hash_name("Hero");
const NameHash kRifle = hash_name("Rifle");
const NameHash kNone = hash_name("None");
const NameHash kA = hash_name("clip_a"), kB = hash_name("clip_b"), kC = hash_name("clip_c"),
               kD = hash_name("clip_d");

// One row as a test states it. Cells left out are wildcards, so a test names just the cells that
// matter to it; a row with no more than a handle and clips is the most general one and matches in
// pass 3.
struct CharacterRow {
  uint32_t handle = 0, gender = W, character = W, primary_class = W, primary_name = W;
  std::vector<uint32_t> clips;
};

// A character animation table; row 0 is a header row that no search reads.
TypedTable character_table(const std::vector<CharacterRow>& rows, uint16_t animation_code = 8) {
  TableBuilder b;
  b.columns = testing::character_animation_columns(animation_code);
  // One zero for each of the eight columns. Because of this row, the first entry of rows is row 1
  // in the results.
  b.rows.push_back(std::vector<uint32_t>(8, 0));
  for (const auto& r : rows) {
    // The list is stored apart from the row; the last cell holds the value that add_list returns
    // for it.
    const uint32_t list = b.add_list(r.clips);
    b.rows.push_back(
        {r.handle, r.gender, r.character, r.primary_class, r.primary_name, kNone, kNone, list});
  }
  auto t = read_typed_table(b.build());
  EXPECT_TRUE(t);
  return *t;
}

// A male hero with a rifle by default. Both in-use equipment fields are kNone, the same value
// character_table writes into those two cells, so they never decide a result here.
AnimationRequest request(const ClipLibrary& lib, NameHash gender = kMale) {
  return AnimationRequest{.handle = kRun,
                          .in_use_equipment_class = kNone,
                          .in_use_equipment_name = kNone,
                          .gender = gender,
                          .character_name = kHero,
                          .primary_equipment_class = kRifle,
                          .library = lib};
}

TEST(AnimationTable, ListKindAndPrimaryNameRules) {
  FakeClipLibrary lib({kA});
  // An Animation column of kind HashList selects nothing.
  auto hash_list = character_table({{.handle = kRun, .clips = {kA}}}, 4);
  // Code 4 replaces the default 8 and nothing else is unusual: the same row and clip are selected
  // further down, where the column has its default code.
  EXPECT_EQ(match_animation_row(hash_list, request(lib)).pass, kNoAnimationPass);
  // A specific primary equipment name is never selected.
  auto named = character_table({{.handle = kRun, .primary_name = hash_name("ak"), .clips = {kA}}});
  // Every other cell of the row would match, so the name "ak" alone keeps it out.
  EXPECT_FALSE(match_animation_row(named, request(lib)).found());
  auto plain = character_table({{.handle = kRun, .clips = {kA}}});
  // Character and class are both wildcards in this row, which makes it a match of the last pass,
  // 3.
  EXPECT_EQ(match_animation_row(plain, request(lib)),
            (AnimationPick{.animation = kA, .handle = kRun, .row = 1, .pass = 3}));
}

// Pass 0 wants both the character and the class, pass 1 the class with a wildcard character, pass
// 2 the character with a wildcard class, and pass 3 wildcards in both. An earlier pass wins
// whatever the row order, and inside a pass the requested gender goes before a wildcard gender.
TEST(AnimationTable, PassesAndGenderOrder) {
  FakeClipLibrary lib({kA, kB, kC, kD});
  struct Case {
    const char* name;
    std::vector<CharacterRow> rows;
    NameHash gender;
    uint32_t row;
    uint8_t pass;
  };
  // In the first four cases the expected row is the second one, so a search that simply took the
  // first row would fail them. In the second case, row 1 matches in pass 2 and row 2 in pass 1,
  // hence row 2.
  std::vector<Case> cases = {
      {"specific gender beats an earlier wildcard gender",
       {{.handle = kRun, .gender = W, .character = kHero, .primary_class = kRifle, .clips = {kA}},
        {.handle = kRun, .gender = kMale, .character = kHero, .primary_class = kRifle,
         .clips = {kB}}},
       kMale, 2, 0},
      {"wildcard character with the class (pass 1) beats the character without it (pass 2)",
       {{.handle = kRun, .character = kHero, .primary_class = W, .clips = {kA}},
        {.handle = kRun, .character = W, .primary_class = kRifle, .clips = {kB}}},
       kMale, 2, 1},
      {"the other gender never qualifies",
       {{.handle = kRun, .gender = kFemale, .clips = {kA}}, {.handle = kRun, .clips = {kB}}},
       kMale, 2, 3},
      {"a wildcard request reads wildcard rows once",
       {{.handle = kRun, .gender = kMale, .clips = {kA}}, {.handle = kRun, .clips = {kB}}},
       W, 2, 3},
      {"wildcard cells do not stand for a specific character",
       {{.handle = kRun, .character = kHero, .primary_class = kRifle, .clips = {kC}},
        {.handle = kRun, .character = W, .primary_class = W, .clips = {kD}}},
       kMale, 1, 0},
  };
  for (const auto& c : cases) {
    // Row and pass are compared separately, so a failure shows whether the wrong row was taken or
    // the right row was reached by the wrong pass.
    auto pick = match_animation_row(character_table(c.rows), request(lib, c.gender));
    EXPECT_EQ(pick.row, c.row) << c.name;
    EXPECT_EQ(pick.pass, c.pass) << c.name;
  }
}

// A matching row is not enough: it must also list a clip that the library can supply. Row 1
// matches in pass 0 and row 2 in pass 3, so the clip returned tells which row supplied it.
TEST(AnimationTable, ClipAvailabilityAndPreference) {
  auto table = character_table(
      {{.handle = kRun, .character = kHero, .primary_class = kRifle, .clips = {kA, kB}},
       {.handle = kRun, .character = W, .primary_class = W, .clips = {kC}}});
  // The preferred clip, listed second, wins when loaded and not excluded.
  FakeClipLibrary all({kA, kB, kC});
  auto req = request(all);
  req.prefer = true;
  req.preferred_clip = kB;
  // Without the preference the list order would give clip_a.
  EXPECT_EQ(match_animation_row(table, req).animation, kB);
  // Excluded, it falls back to the list order.
  FakeClipLibrary no_b({kA, kB, kC}, {kB});
  // The second argument names excluded clips: clip_b is loaded here and still cannot be used.
  auto req2 = request(no_b);
  req2.prefer = true;
  req2.preferred_clip = kB;
  EXPECT_EQ(match_animation_row(table, req2).animation, kA);
  // Every clip of row 1 unusable: pass 3 finds row 2.
  FakeClipLibrary only_c({kB, kC}, {kB});
  // For row 1, clip_a is not loaded and clip_b is excluded, so pass 0 ends without a pick and the
  // search goes on to the later passes.
  auto pick = match_animation_row(table, request(only_c));
  EXPECT_EQ(pick, (AnimationPick{.animation = kC, .handle = kRun, .row = 2, .pass = 3}));
  FakeClipLibrary nothing({kD});
  // Both rows match the request, but none of their clips is loaded, which gives the same result as
  // no matching row.
  EXPECT_EQ(match_animation_row(table, request(nothing)).pass, kNoAnimationPass);
}

// No handle is passed in: the table row that lists the playing clip supplies it, and the search
// then runs for that handle with the given gender, character and class.
TEST(AnimationTable, SelectAnimationKeepsOrChangesTheClip) {
  auto table = character_table(
      {{.handle = kRun, .character = kHero, .primary_class = kRifle, .clips = {kA, kB}},
       {.handle = kRun, .character = W, .primary_class = W, .clips = {kC}}});
  FakeClipLibrary lib({kA, kB, kC});
  // Playing clip_b (row 1); still a candidate of the first matching row: kept.
  auto keep = select_animation(table, kB, kMale, kHero, kRifle, lib);
  // A fresh search would take clip_a, the first in the list; clip_b is returned because it is the
  // one already playing.
  EXPECT_EQ(keep, (AnimationPick{.animation = kB, .handle = kRun, .row = 1, .pass = 0}));
  // Playing clip_c; the hero with a rifle now matches row 1, which does not list it.
  EXPECT_EQ(select_equipment_animation(table, kC, kMale, kHero, kRifle, lib).animation, kA);
  // Without the rifle, only the relaxed row matches.
  EXPECT_EQ(select_animation(table, kB, kMale, kHero, hash_name("Pistol"), lib).animation, kC);
  // No row lists clip_d, so there is no handle to search for.
  EXPECT_EQ(select_animation(table, kD, kMale, kHero, kRifle, lib).pass, kNoAnimationPass);
  EXPECT_EQ(row_with_animation(table, kC), 2u);
  EXPECT_EQ(row_with_animation(table, kD), std::nullopt);
}

// Rows give nine cells in the column order below. With handles false, the last column gets the
// name "AnimationHandle" instead, which lets a test show that the lookup depends on the exact
// column name.
TypedTable stance_table(const std::vector<std::vector<uint32_t>>& rows, bool handles = true) {
  TableBuilder b;
  b.columns = {{"Stance", 5}, {"Action", 5}, {"AimState", 5}, {"Tandem", 5}, {"Seat", 5},
               {"Target", 5}, {"ActionDirection", 5}, {"DamageDirection", 5},
               {handles ? "AnimationHandles" : "AnimationHandle", 5}};
  b.rows.push_back(std::vector<uint32_t>(9, 0));
  b.rows.insert(b.rows.end(), rows.begin(), rows.end());
  return *read_typed_table(b.build());
}

// Rows give seven cells in the column order below: handle, vehicle class and name, seat, two
// mounted equipment cells, and the clip.
TypedTable seat_table(const std::vector<std::vector<uint32_t>>& rows) {
  TableBuilder b;
  b.columns = {{"Handle", 5}, {"VehicleClass", 5}, {"VehicleName", 5}, {"SeatName", 5},
               {"MountedEquipmentClass", 5}, {"MountedEquipmentName", 5}, {"Animation", 5}};
  b.rows.push_back(std::vector<uint32_t>(7, 0));
  b.rows.insert(b.rows.end(), rows.begin(), rows.end());
  return *read_typed_table(b.build());
}

TEST(AnimationTable, StanceAndSeatTables) {
  const NameHash up = hash_name("Upright"), pickup = hash_name("PickupWeapon"),
                 driver = hash_name("Driver"), car = hash_name("Car"), jeep = hash_name("Jeep"),
                 h_enter = hash_name("Enter"), h_enter_driver = hash_name("EnterDriver"),
                 aim = hash_name("Aiming");
  // The rows share stance and, but for the last, action. They differ in AimState and Seat, so they
  // show what a specific cell does when the caller gives a matching value or none.
  auto stances = stance_table({
      {up, pickup, aim, W, W, W, W, W, hash_name("AimedPickup")},
      {up, pickup, W, W, W, W, W, W, h_enter},
      {up, pickup, W, W, driver, W, W, W, h_enter_driver},
      {up, hash_name("Wild"), W, W, W, W, W, W, W},
  });
  // The AimState row never answers: no value is given for it.
  EXPECT_EQ(vehicle_animation_row(stances, "Upright", "PickupWeapon"), h_enter);
  // The cells hold hashes of "Upright" and "PickupWeapon", so other letter case has to lead to the
  // same hashes.
  EXPECT_EQ(vehicle_animation_row(stances, "upright", "PICKUPWEAPON"), h_enter);
  // The row for "Wild" is found, but its handle cell is a wildcard, which counts as no answer.
  EXPECT_EQ(vehicle_animation_row(stances, "Upright", "Wild"), std::nullopt);
  EXPECT_EQ(vehicle_animation_row(stances, "Prone", "PickupWeapon"), std::nullopt);
  // The row is the one that answered above; only the renamed last column makes the lookup fail.
  EXPECT_EQ(vehicle_animation_row(stance_table({{up, pickup, W, W, W, W, W, W, h_enter}}, false),
                                  "Upright", "PickupWeapon"),
            std::nullopt);

  auto seats = seat_table({
      {h_enter, car, W, W, W, W, hash_name("enter_any")},
      {h_enter_driver, car, jeep, driver, W, W, hash_name("enter_jeep_driver")},
      {h_enter_driver, car, W, driver, hash_name("Gun"), W, hash_name("gunner")},
      {h_enter, hash_name("Boat"), W, W, W, W, W},
  });
  // The driver seat picks the third stance row over the earlier wildcard seat row, giving
  // EnterDriver. In the seat table that handle, with car, jeep and driver, leads to the second
  // row; the gunner row asks for mounted equipment that the call does not supply.
  EXPECT_EQ(select_vehicle_animation(stances, seats, "Upright", "PickupWeapon", car, jeep, driver),
            (VehicleAnimation{hash_name("enter_jeep_driver"), 2}));
  // With no seat, the stance table gives Enter, and the first seat row accepts any car.
  EXPECT_EQ(select_vehicle_animation_undirected(stances, seats, "Upright", "PickupWeapon", car,
                                                jeep),
            hash_name("enter_any"));
  EXPECT_EQ(select_vehicle_animation_directed(stances, seats, "Upright", "PickupWeapon", car,
                                              jeep, driver),
            hash_name("enter_jeep_driver"));
  // A wildcard Animation cell gives none; so does a vehicle no row accepts.
  EXPECT_EQ(select_vehicle_animation(stances, seats, "Upright", "PickupWeapon",
                                     hash_name("Boat"), jeep, std::nullopt),
            std::nullopt);
  EXPECT_EQ(select_vehicle_animation(stances, seats, "Upright", "PickupWeapon",
                                     hash_name("Plane"), jeep, std::nullopt),
            std::nullopt);
}

}  // namespace
}  // namespace kq::assets
