/*
 * Checks reading a grid of water heights from a container and looking up heights on it. A builder
 * packs header, heights and optional flags into a 'watr' section, and read_water_grid returns
 * either a grid centred on the origin or a WaterError. The lookups work on that grid, by cell
 * index or by position, and return nullopt outside the cells; the height lookup does so over dry
 * cells as well.
 */
#include "kq-assets/model/water.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets {
namespace {

using namespace testing;
using E = WaterError;

// Writes a header of 16 + 28 = 44 bytes, then the heights, then flag bytes alternating 1, 0. The
// number of heights is not checked against columns x rows, which lets the error cases build short
// sections.
std::vector<std::uint8_t> watr(std::uint32_t columns, std::uint32_t rows, float cell,
                               const std::vector<float>& heights, std::size_t flags = 0) {
  ByteWriter w;
  w.u32(0).u32(columns).u32(rows).f32(cell).zeros(28);
  for (float h : heights) w.f32(h);
  for (std::size_t i = 0; i < flags; ++i) w.u8(i % 2 == 0 ? 1 : 0);
  return build_ucfx({ucfx_leaf("watr", w.take())});
}

// A 3 x 2 grid with cell size 10: origin (-10, -5).
const std::vector<float> kHeights = {1, 2, 3, 5, 7, 11};

TEST(ReadWaterGrid, ThreeByTwo) {
  const auto file = watr(3, 2, 10, kHeights);
  auto g = read_water_grid(file);
  ASSERT_TRUE(g.has_value()) << kq::display(g.error());
  // Three columns span two cells of 10, so the grid starts at -20 / 2 = -10; two rows span one
  // cell, which gives -5.
  EXPECT_EQ(g->origin_x, -10.0f);
  EXPECT_EQ(g->origin_z, -5.0f);
  EXPECT_TRUE(g->flags.empty());
  // The corners run round the cell, not row by row: 1 and 2 from row 0, then 7 and 5 from row 1.
  EXPECT_EQ(water_cell_corners(*g, 0, 0), (std::array<float, 4>{1, 2, 7, 5}));
  EXPECT_EQ(water_cell_corners(*g, 1, 0), (std::array<float, 4>{2, 3, 11, 7}));
  // 3 x 2 points make only 2 x 1 cells, so column 2 and row 1 are already outside.
  EXPECT_EQ(water_cell_corners(*g, 2, 0), std::nullopt);
  EXPECT_EQ(water_cell_corners(*g, 0, 1), std::nullopt);

  EXPECT_EQ(water_height_at(*g, -10, -5), 1.0f);
  // u = 0.5, v = 0.5: a = 1.5, b = 6, height 3.75.
  EXPECT_EQ(water_height_at(*g, -5, 0), 3.75f);
  EXPECT_EQ(water_height_at(*g, 10, 0), std::nullopt);  // on the last column's line
  // This is -0.05 cells from the origin; plain truncation to an integer would give 0 and wrongly
  // accept it.
  EXPECT_EQ(water_height_at(*g, -10.5f, 0), std::nullopt);
  EXPECT_EQ(water_height_at(*g, 0, 6), std::nullopt);

  const auto flagged = watr(3, 2, 10, kHeights, 6);
  auto f = read_water_grid(flagged);
  ASSERT_TRUE(f.has_value());
  // One flag for each of the 3 x 2 points.
  EXPECT_EQ(f->flags, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST(WaterHeightAt, DryCorners) {
  // A cell is dry when no corner is above -49. Raising one corner to -48.9 makes it wet, even
  // though the height at the centre is then about -64.7.
  const auto dry = watr(2, 2, 1, {-49, -60, -50, -100});
  auto g = read_water_grid(dry);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(water_height_at(*g, 0, 0), std::nullopt);
  const auto wet = watr(2, 2, 1, {-48.9f, -60, -50, -100});
  auto w = read_water_grid(wet);
  ASSERT_TRUE(w.has_value());
  // At the centre: a = (-48.9 + -60) / 2, b = (-50 + -100) / 2, height their mean.
  const float a = -48.9f + (-60.0f - -48.9f) * 0.5f, b = -50.0f + (-100.0f - -50.0f) * 0.5f;
  EXPECT_EQ(water_height_at(*w, 0, 0), a + (b - a) * 0.5f);
}

TEST(ReadWaterGrid, Errors) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    E error;
    const char* text;
  };
  // 4096 x 4096 gets past the size check and fails on the absent heights, while 4097 rows are
  // refused at once. A bad cell size is also reported as Implausible, which carries only the
  // dimensions. Rows with nullptr leave the text unchecked.
  const Case cases[] = {
      {"no columns", watr(0, 2, 10, {}), E::Implausible{0, 2}, "water grid of 0 x 2 is implausible"},
      {"4097 rows", watr(1, 4097, 10, {}), E::Implausible{1, 4097}, nullptr},
      {"cell size 0", watr(3, 2, 0, kHeights), E::Implausible{3, 2}, nullptr},
      {"cell size NaN", watr(3, 2, std::numeric_limits<float>::quiet_NaN(), kHeights), E::Implausible{3, 2}, nullptr},
      {"heights short", watr(3, 2, 10, {1, 2, 3, 4, 5}), E::Truncated{}, "water grid truncated"},
      {"4096 x 4096 without heights", watr(4096, 4096, 1, {}), E::Truncated{}, nullptr},
      {"no watr", build_ucfx({ucfx_leaf("WATR", std::vector<std::uint8_t>(60))}), E::MissingSection{},
       "no 'watr' section"},
      {"watr with children", build_ucfx({ucfx_node("watr", {ucfx_leaf("x", {})})}), E::MissingSection{}, nullptr},
      {"section of 15 bytes", build_ucfx({ucfx_leaf("watr", std::vector<std::uint8_t>(15))}), E::Truncated{}, nullptr},
  };
  for (const auto& c : cases) {
    auto g = read_water_grid(c.file);
    ASSERT_FALSE(g.has_value()) << c.name;
    EXPECT_EQ(g.error(), c.error) << c.name << ": " << kq::debug(g.error());
    if (c.text) {
      EXPECT_EQ(kq::display(g.error()), c.text) << c.name;
    }
  }
  // One byte cannot hold the container's first word. The container's error is kept inside
  // WaterError and displays its own text.
  auto bad = read_water_grid(std::vector<std::uint8_t>{'U'});
  ASSERT_NE(bad.error().as<UcfxError>(), nullptr);
  EXPECT_EQ(kq::display(bad.error()), "container truncated: needed 4 bytes at offset 0x0");
}

}  // namespace
}  // namespace kq::assets
