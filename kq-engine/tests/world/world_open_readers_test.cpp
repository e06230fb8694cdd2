/*
 * Checks two readers against bytes built in memory: one parses a modifier table, the other joins
 * component rows with outline assets into traffic zones. The table cases vary only the dimensions
 * and the length, to pin down what is accepted. The zone case chains the builders: an outline goes
 * into a wad, the wad backs the asset store, and rows that name the outline by hash go into a
 * component database read against that store.
 */
#include "kq-engine/world/world_open_readers.hpp"

#include <gtest/gtest.h>

#include "kq-assets/archive/wad.hpp"
#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/component_db_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-engine/world/build_world.hpp"

namespace {

using namespace kq::engine;
namespace kt = kq::assets::testing;
using kq::assets::hash_name;

// The two counts end an 80-byte header, and rising floats fill the rest; the final resize trims
// any overshoot.
std::vector<std::uint8_t> modifier_bytes(std::uint32_t rows, std::uint32_t columns, std::size_t len) {
  kt::ByteWriter w;
  w.zeros(72).u32(rows).u32(columns);
  for (std::uint32_t i = 0; w.bytes().size() < len; ++i) w.f32(static_cast<float>(i));
  auto bytes = w.take();
  bytes.resize(len);
  return bytes;
}

TEST(ModifierTableAsset, SizesAndCounts) {
  struct Case {
    std::uint32_t rows, columns;
    std::size_t len;
    bool accepted;
  };
  // The data needs rows + columns + rows * columns words after the header: 1x1 takes 80 + 4 * 3 =
  // 92 bytes, and 2x2 takes eight words, so seven fail. 300x300 would need 362480 bytes, so 400000
  // is refused for its dimensions, not its length.
  const std::vector<Case> cases = {{1, 1, 80, false}, {1, 1, 92, true},        {0, 1, 200, false},
                                   {256, 256, 80 + 4 * (512 + 65536), true}, {300, 300, 400000, false},
                                   {2, 2, 80 + 4 * 7, false}};
  for (const auto& c : cases) {
    auto t = read_modifier_table(modifier_bytes(c.rows, c.columns, c.len));
    EXPECT_EQ(t.has_value(), c.accepted) << c.rows << "x" << c.columns << " in " << c.len;
    if (t) EXPECT_EQ(t->values.size(), std::size_t(c.rows) * c.columns);
  }
  EXPECT_FALSE(read_modifier_table(std::vector<std::uint8_t>(79)).has_value());
}

TEST(TrafficZones, WordsOrderAndSkips) {
  kt::WadBuilder wad;
  kt::ByteWriter outline;
  outline.u64(0).f32(0).f32(0).f32(10).f32(0).f32(10).f32(10);
  wad.add_asset("square", "LineRegion", kt::build_ucfx({kt::ucfx_leaf("data", outline.take())}));
  AssetStore store(kq::assets::open_wad_archive(kq::assets::memory_wad_file(wad.build())).value());

  kt::ComponentSpec density, transform, line, names;
  density.name = "PopulationDensity";
  // "faction" lies past the 20-byte rows: its word reads 0.
  density.fields = {kt::FieldSpec{0, 0xAFB45FD9u, 0, 12}, kt::FieldSpec{0, hash_name("Priority"), 0, 16},
                    kt::FieldSpec{0, hash_name("faction"), 0, 20}};
  transform.name = "Transform";
  line.name = "LineRegion";
  names.name = "Name";
  for (std::uint32_t id : {9u, 4u, 6u, 7u, 2u}) {
    // Offset 12 holds 40 + id and offset 16 holds the id, which gives entity 4 its last property
    // of 44 and its priority of 4.
    density.row(id, kt::ByteWriter().u32(1).u32(2).u32(3).u32(40 + id).u32(id).take());
    if (id != 6) transform.transform_row(id, {100, 0, 0}, {0, 0, 0, 2});
    if (id != 7) line.row_u32(id, hash_name(id == 9 ? "missing" : "square"));
  }
  names.name_row(4, "Harbour");
  kt::ComponentDbSpec spec;
  spec.components = {density, transform, line, names};
  const auto bytes = kt::build_component_db(spec);
  const auto db = kq::assets::read_schema_records(bytes).value();
  const auto zones = read_traffic_zones(db, 0x99, true, store);
  // 9 has no readable outline, 6 no transform, 7 no line region; by ascending id.
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(zones[0].entity, 2u);
  EXPECT_EQ(zones[0].name, "");
  EXPECT_EQ(zones[1].entity, 4u);
  EXPECT_EQ(zones[1].name, "Harbour");
  EXPECT_EQ(zones[1].properties, (std::array<std::uint32_t, 4>{0, 0, 0, 44}));
  EXPECT_EQ(zones[1].priority, 4u);
  EXPECT_EQ(zones[1].faction, 0u);
  // The rotation (0, 0, 0, 2) is normalised: only the position moves the outline.
  EXPECT_EQ(zones[1].polygon, (std::vector<OutlinePoint>{{100, 0}, {110, 0}, {110, 10}}));
}

}  // namespace
