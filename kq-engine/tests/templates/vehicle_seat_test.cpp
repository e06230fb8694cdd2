/*
 * Checks how the seat, entrance, animation and door readers turn component rows into maps keyed by
 * entity id. The tests state a component's name, its fields by name or hash, and rows made of an
 * entity id and raw values in field order, then compare a reader's result with a literal, so a
 * surplus entry fails as well as a wrong value. The last test assembles its database bytes by
 * hand, because it needs control over field offsets and bit widths.
 */
#include "kq-engine/templates/vehicle_seat.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kq-engine/tests/templates/class_db.hpp"

namespace kq::engine {
namespace {

using testing::f;
using testing::h;
using testing::TestDb;

TEST(VehicleSeats, SeatLinksAndWholeRows) {
  // The middle row has a zero name, so the seat links leave it out although its hardpoint is 5. A
  // zero hardpoint on a named row keeps the row and reads as nullopt.
  TestDb db({{"SeatLink", {"Name", "Hardpoint"},
              {{1, {h("seat_driver"), h("hp_driver")}}, {1, {0, 5}}, {1, {h("seat_gunner"), 0}}}}});
  EXPECT_EQ(read_seat_links(db),
            (EntityMap<std::vector<SeatLinkEntry>>{
                {1, {{h("seat_driver"), h("hp_driver")}, {h("seat_gunner"), std::nullopt}}}}));
  // Every row, the unnamed one too, in ascending order of the field hash.
  const std::uint32_t name = h("Name"), hp = h("Hardpoint");
  // Compares the two hashes at run time, so the expected pairs come out ascending whichever name
  // hashes lower.
  auto pairs = [&](std::uint32_t n, std::uint32_t p) {
    return name < hp ? SeatFields{{name, n}, {hp, p}} : SeatFields{{hp, p}, {name, n}};
  };
  EXPECT_EQ(read_vehicle_seats(db),
            (EntityMap<std::vector<SeatFields>>{
                {1, {pairs(h("seat_driver"), h("hp_driver")), pairs(0, 5), pairs(h("seat_gunner"), 0)}}}));
  // A row without fields still counts as a row for the raw reader, giving one empty field list;
  // the link reader gives no entry for the entity.
  TestDb no_fields({{"SeatLink", {}, {{1, {7}}}}});
  EXPECT_EQ(read_vehicle_seats(no_fields), (EntityMap<std::vector<SeatFields>>{{1, {SeatFields{}}}}));
  EXPECT_TRUE(read_seat_links(no_fields).empty());
}

TEST(VehicleSeats, StatesAndAnimationSet) {
  // Zeros do not drop a state row here, unlike a zero name among the seat links.
  TestDb db({{"OSMStateParameter", {"Name", 0x934A57EDu}, {{1, {0, 0}}, {1, {h("a"), h("open")}}}},
             {"VehicleAnimationSet", {"VehicleClass", "VehicleName"}, {{2, {h("car"), h("jeep")}}}}});
  EXPECT_EQ(read_osm_state_params(db),
            (EntityMap<std::vector<OsmStateParam>>{{1, {{0, 0}, {h("a"), h("open")}}}}));
  EXPECT_EQ(read_vehicle_animation_set(db),
            (EntityMap<VehicleAnimationRecord>{{2, {h("car"), h("jeep")}}}));
  // Both components lack their second field, which empties the whole result even though the rows
  // and first fields are there.
  TestDb lacking({{"OSMStateParameter", {"Name"}, {{1, {h("a")}}}},
                  {"VehicleAnimationSet", {"VehicleClass"}, {{2, {1}}}}});
  EXPECT_TRUE(read_osm_state_params(lacking).empty());
  EXPECT_TRUE(read_vehicle_animation_set(lacking).empty());
}

TEST(VehicleSeats, EntranceNamesAndEntrances) {
  // The first value of a link row is the entity id of its parameters: 10 to 13 exist, 99 does not.
  TestDb db({{"EntranceLink", {0x54704554u, "Hardpoint", "Name"},
              {{1, {10, 5, h("left")}}, {1, {11, 6, 0}}, {1, {12, 0, 0}}, {1, {99, 7, 0}},
               {2, {13, 8, h("back")}}}},
             {"EntranceParameters", {0xA8413DF8u, 0x2C5D34DCu, 0xFFC54ECFu, 0x292051F3u},
              {{10, {0, h("hijack_l"), f(std::numeric_limits<float>::infinity()), 0}},
               {11, {h("door_r"), h("hijack_r"), f(2.5f), 1}},
               {12, {0, 0, 0, 0}},
               {13, {h("door_b"), 0, 0, 0}}}}});
  // The parameters' first value wins over the link's hardpoint, which is the fallback: link 10
  // gives 5, link 11 gives door_r and not 6, link 12 has neither and drops out, and link 99 gives
  // 7 without parameters.
  EXPECT_EQ(read_entrance_templates(db),
            (EntityMap<std::vector<std::uint32_t>>{{1, {5, h("door_r"), 7}}, {2, {h("door_b")}}}));
  const auto e = read_vehicle_entrances(db);
  ASSERT_EQ(e.size(), 1u);  // 2's parameters lack a hijack script
  // Links 10 and 11 remain; 12 has a zero hijack script and 99 has no parameters.
  ASSERT_EQ(e.at(1).size(), 2u);
  // The infinite value reads as 0.0, and the zero door name becomes nullopt.
  EXPECT_EQ(e.at(1)[0], (VehicleEntrance{std::nullopt, 5, h("left"), 0, 10, h("hijack_l"), 0.0f}));
  EXPECT_EQ(e.at(1)[1], (VehicleEntrance{h("door_r"), 6, std::nullopt, 1, 11, h("hijack_r"), 2.5f}));
}

TEST(VehicleSeats, DoorsAndResponses) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TestDb db({{"Door", {0x2CC93C3Eu, 0x1D5EF36Au},
              {{1, {h("bone_l"), f(1.2f)}}, {2, {h("bone_r"), f(nan)}}, {1, {h("bone_x"), f(0.5f)}}}},
             {"AnimationResponse", {"Loop", 0x1567C45Au},
              {{1, {1, h("anim")}}, {2, {1, h("anim2")}}, {3, {0, h("anim3")}}, {4, {1, 0}}}}});
  // Entity 1 has two rows and the later one wins; the NaN in entity 2's row drops it.
  EXPECT_EQ(read_door(db), (EntityMap<DoorTemplate>{{1, {h("bone_x"), 0.5f}}}));
  // Entity 3 has a zero Loop and entity 4 a zero animation, so both drop out. Entity 2 stays with
  // an empty door list, since its door row was not usable.
  EXPECT_EQ(read_door_responses(db),
            (EntityMap<DoorResponse>{{1, {h("anim"), {{h("bone_x"), 0.5f}}}},
                                     {2, {h("anim2"), {}}}}));
  // A response row is what creates an entry: a door alone gives nothing, a response alone gives an
  // entry without doors.
  TestDb doors_only({{"Door", {0x2CC93C3Eu, 0x1D5EF36Au}, {{1, {1, f(1.0f)}}}}});
  EXPECT_TRUE(read_door_responses(doors_only).empty());
  TestDb no_door({{"AnimationResponse", {"Loop", 0x1567C45Au}, {{1, {1, 2}}}}});
  EXPECT_EQ(read_door_responses(no_door), (EntityMap<DoorResponse>{{1, {2, {}}}}));
}

TEST(VehicleSeats, DoorFieldsTakeTheFirstSchemaRecordAndBitFields) {
  // Two records of the bone hash: the door readers take the first, unlike class views.
  assets::testing::ComponentDbSpec spec;
  assets::testing::ComponentSpec comp;
  comp.name = "Door";
  comp.fields = {{0, 0x2CC93C3E, 0, 0, 8, 8}, {0, 0x2CC93C3E, 0, 4, 0, 0}, {0, 0x1D5EF36A, 0, 8, 0, 0}};
  // Read as little-endian, the first bone record skips eight bits of 0x2211 at offset 0 and takes
  // the next eight, 0x22. The second record, at offset 4, would give 9. The last four bytes are
  // 0x3F800000, the float 1.0.
  std::vector<std::uint8_t> row{0x11, 0x22, 0, 0, 9, 0, 0, 0, 0, 0, 0x80, 0x3F};
  comp.row(7, row);
  spec.components.push_back(comp);
  auto bytes = assets::testing::build_component_db(spec);
  auto parsed = assets::read_schema_records(bytes);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(read_door(*parsed), (EntityMap<DoorTemplate>{{7, {0x22, 1.0f}}}));
}

}  // namespace
}  // namespace kq::engine
