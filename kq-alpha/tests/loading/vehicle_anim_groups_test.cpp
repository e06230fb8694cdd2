/*
 * Builds small archives in memory and checks what load_vehicle_anim_groups takes from them. A
 * block counts either because of its name, which makes its animations give durations, or because
 * the asset list points to it for a type database or an animation table. The helpers build the
 * bytes of single entries, the tests put them into blocks, and the loaded maps are compared whole,
 * so a surplus entry fails as well as a missing one.
 */
#include "kq-alpha/loading/vehicle_anim_groups.hpp"

#include <gtest/gtest.h>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/clip_builder.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/typed_table_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"

namespace kq::alpha::scene {
namespace {

namespace at = assets::testing;
using assets::hash_name;

constexpr std::uint32_t kAnimation = 0x18166555;

// The length is what the tests read back as the duration; one track with two default transforms is
// just enough of a clip to carry it.
std::vector<std::uint8_t> animation(float seconds) {
  return at::build_ucfx(at::animation_file_sections(
      {1}, at::interleaved_packfile({.duration = seconds, .tracks = 1},
                                    std::vector<at::StoredTransform>(2))));
}

// A single row, so that the test can recognise the table by its row count of 1.
std::vector<std::uint8_t> table_bytes() {
  at::TableBuilder t;
  t.columns = {{"Handle", 5}};
  t.rows = {{7}};
  return t.build();
}

// Writes each word with its lowest byte first, whatever the machine's own order: 0x934A57ED
// becomes ED 57 4A 93, and {5, 6} gives eight bytes.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> ws) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : ws) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
  }
  return out;
}

// A component of rows of u32 words, four bytes per field in field order.
at::ComponentSpec component(std::string name, std::vector<std::uint32_t> fields,
                            std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> rows) {
  at::ComponentSpec c;
  c.name = std::move(name);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Field i starts at byte 4 * i, so two fields lie at 0 and 4. Rows made by words must
    // therefore list as many values as there are fields, in the same order.
    c.fields.push_back({0, fields[i], 0, static_cast<std::uint16_t>(4 * i), 0, 0});
  }
  for (auto& [entity, bytes] : rows) c.row(entity, bytes);
  return c;
}

// Vehicles 1 "Jeep" and 3 "JEEP" (one lower-cased name), a boat 2; seat pairs name the
// characters 10 (named) and 11 (unnamed).
std::vector<std::uint8_t> vehicle_db(std::string_view boat_name) {
  // The boat's name is a parameter so that two databases can be told apart: "Boat" goes into the
  // block that is read, "Ship" into the one that is not.
  at::ComponentDbSpec spec;
  spec.components.push_back(
      component("VehicleAnimationSet", {hash_name("VehicleClass"), hash_name("VehicleName")},
                {{1, words({5, 6})}, {3, words({8, 9})}, {2, words({1, 2})}}));
  spec.components.push_back(component(
      "SeatLink", {hash_name("Name"), hash_name("Hardpoint")},
      {{1, words({hash_name("seat_driver"), 10})}, {2, words({hash_name("seat_a"), 11})}}));
  spec.components.push_back(
      component("OSMStateParameter", {hash_name("Name"), 0x934A57EDu}, {{2, words({4, 5})}}));
  at::ComponentSpec names;
  names.name = "Name";
  // Character 11 is given no name on purpose, although a seat link points to it.
  names.name_row(1, "Jeep").name_row(3, "JEEP").name_row(2, boat_name).name_row(10, "Driver Dan");
  spec.components.push_back(std::move(names));
  return at::build_component_db(spec);
}

// Blocks reach the loader by their name or through the asset list; one that has neither must leave
// no trace in the result.
TEST(VehicleAnimGroups, NamedAndWantedBlocksOnly) {
  at::WadBuilder wad;
  const std::uint32_t tdb = wad.type_index("tdb"), anim_table = wad.type_index("animationtable");
  // Named blocks: their animations give durations.
  wad.add_block(at::block_spec("hijack_", {at::BlockEntry{0xA1, kAnimation, 0, animation(2.5f)}}));
  wad.add_block(
      at::block_spec("anims\\x_vehicleclassanimgroup_car",
            {at::BlockEntry{0xA2, kAnimation, 0, animation(1.0f)},
             at::BlockEntry{0xA2, kAnimation, 0, animation(3.0f)},  // a later entry replaces
             at::BlockEntry{0xA3, kAnimation, 0, {1, 2, 3}}}));     // unreadable: passed over
  // Wanted for its type database; its animation gives no duration.
  const std::uint16_t db_block = wad.add_block(
      at::block_spec("types\\vehicles", {at::BlockEntry{0xB1, kTypeDatabaseType, 0, vehicle_db("Boat")},
                                at::BlockEntry{0xA4, kAnimation, 0, animation(4.0f)}}));
  // This listing is what gets the block read. The block's name does not match, so the animation
  // 0xA4 beside the database still gives no duration.
  wad.assets.push_back(at::WadAssetSpec{0xB1, tdb, db_block});
  const std::uint16_t table_block = wad.add_block(
      at::block_spec("tables\\vehicle",
            {at::BlockEntry{kVehicleAnimTableKey, kAnimationTableType, 0, table_bytes()},
             at::BlockEntry{kVehicleSeatAnimTableKey, kAnimationTableType, 0, table_bytes()}}));
  // Only the first table is listed. The second is found because it sits in the same block, which
  // is read as a whole.
  wad.assets.push_back(at::WadAssetSpec{kVehicleAnimTableKey, anim_table, table_block});
  // Neither named nor listed: never read, though it holds a type database.
  wad.add_block(at::block_spec("other", {at::BlockEntry{0xB2, kTypeDatabaseType, 0, vehicle_db("Ship")}}));
  auto archive = assets::open_wad_archive(assets::memory_wad_file(wad.build()));
  ASSERT_TRUE(archive);

  const VehicleAnimGroups g = load_vehicle_anim_groups(*archive);
  // 0xA2 has the 3.0 of its later entry, not 1.0. 0xA3 is missing because its three bytes are no
  // animation, 0xA4 because of its block's name.
  EXPECT_EQ(g.durations, (std::unordered_map<std::uint32_t, float>{{0xA1, 2.5f}, {0xA2, 3.0f}}));
  ASSERT_TRUE(g.tables);
  EXPECT_EQ(g.tables->first.rows, 1u);
  // "Jeep" (entity 1) and "JEEP" (3) share a lower-cased name: the smaller id wins.
  EXPECT_EQ(g.animation_sets, (std::map<std::string, engine::VehicleAnimationRecord>{
                                  {"jeep", {5, 6}}, {"boat", {1, 2}}}));
  EXPECT_EQ(g.seat_links.at("jeep").size(), 1u);
  // Both links are kept, the jeep's and the boat's, even though the character on the boat's seat
  // has no name.
  EXPECT_EQ(g.seats.size(), 2u);
  EXPECT_EQ(g.seat_entity_names, (std::map<std::uint32_t, std::string>{{10, "Driver Dan"}}));
  EXPECT_EQ(g.state_params,
            (std::map<std::string, std::vector<engine::OsmStateParam>>{{"boat", {{4, 5}}}}));
  EXPECT_FALSE(g.animation_sets.contains("ship"));
}

// The tables come as a pair or not at all, so code that uses them never has to deal with half a
// pair. Nothing else in this archive is of use, and the other maps stay empty.
TEST(VehicleAnimGroups, OneTableAloneGivesNoTables) {
  at::WadBuilder wad;
  const std::uint32_t anim_table = wad.type_index("animationtable");
  const std::uint16_t b = wad.add_block(at::block_spec(
      "tables", {at::BlockEntry{kVehicleAnimTableKey, kAnimationTableType, 0, table_bytes()}}));
  wad.assets.push_back(at::WadAssetSpec{kVehicleAnimTableKey, anim_table, b});
  auto archive = assets::open_wad_archive(assets::memory_wad_file(wad.build()));
  ASSERT_TRUE(archive);
  const VehicleAnimGroups g = load_vehicle_anim_groups(*archive);
  EXPECT_FALSE(g.tables);
  EXPECT_TRUE(g.durations.empty());
  EXPECT_TRUE(g.animation_sets.empty());
}

}  // namespace
}  // namespace kq::alpha::scene
