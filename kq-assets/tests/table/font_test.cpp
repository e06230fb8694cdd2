/*
 * Checks the reading of font containers and the lookups on the result. A builder makes a file from
 * glyph specs; read_font then needs INFO, CHAR and MTRL sections whose lengths agree with the
 * counts. The tests go on to find glyphs by character code and ask for their advance, including
 * the fallback for a space without a glyph.
 */
#include "kq-assets/table/font.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/font_builder.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets {
namespace {

using testing::ByteWriter;
using testing::ucfx_leaf;

using testing::GlyphSpec;

// The two deltas lengthen or shorten CHAR and MTRL by that many bytes while the counts stay the
// same, which is how the length errors are made.
std::vector<uint8_t> font_file(uint32_t materials, uint16_t height, const std::vector<GlyphSpec>& glyphs,
                               int char_delta = 0, int mtrl_delta = 0) {
  return testing::build_font_file(materials, height, glyphs, char_delta, mtrl_delta);
}

TEST(Font, ReadsGlyphsAndMaterials) {
  auto font = read_font(font_file(2, 24,
                                  {{65, 0x8000, 0x4000, 0x2000, 0xFFFF, 12, 10, 1, 1},
                                   {66, 0, 0, 0, 0, 9, 8, 0, 0},
                                   {65, 0, 0, 0, 0, 30, 30, 0, 0}}));
  ASSERT_TRUE(font) << kq::display(font.error());
  EXPECT_EQ(font->height, 24);
  EXPECT_EQ(font->info_word, 77u);
  EXPECT_EQ(font->info_short, 5);
  ASSERT_EQ(font->materials.size(), 2u);
  EXPECT_EQ(font->materials[1][0], 120);
  ASSERT_EQ(font->glyphs.size(), 3u);
  const Glyph* a = glyph_for_char(*font, 65);
  ASSERT_NE(a, nullptr);
  // Two glyphs for 65: the first is found.
  EXPECT_EQ(a, &font->glyphs[0]);
  // Each 16-bit value is divided by 65536, so 0x8000 gives 0.5 and 0xFFFF stays just below 1. The
  // second and third values of the spec come out in swapped places: 0x2000 is coords[1] and 0x4000
  // is coords[2].
  EXPECT_EQ(a->coords, (std::array<float, 4>{0.5f, 0.125f, 0.25f, 65535.0f / 65536.0f}));
  EXPECT_EQ(a->material, 1);
  // The later glyph for 65 has 30 here, so 12 also shows that the first one is used.
  EXPECT_EQ(glyph_advance(*font, 65), 12.0f);
  EXPECT_EQ(glyph_advance(*font, 66), 9.0f);
  // No space glyph: a third of the height.
  EXPECT_EQ(glyph_advance(*font, 32), 8.0f);
  // Only the space has a fallback; any other character without a glyph advances by 0.
  EXPECT_EQ(glyph_advance(*font, 67), 0.0f);
  EXPECT_EQ(glyph_for_char(*font, 67), nullptr);
}

TEST(Font, EmptyFontAndSpaceGlyph) {
  auto empty = read_font(font_file(0, 10, {}));
  ASSERT_TRUE(empty);
  // The third is taken in floating point: integer division would give 3.
  EXPECT_EQ(glyph_advance(*empty, 32), 10.0f / 3.0f);
  EXPECT_EQ(glyph_advance(*empty, 65), 0.0f);
  auto spaced = read_font(font_file(1, 24, {{32, 0, 0, 0, 0, 5, 0, 0, 0}}));
  ASSERT_TRUE(spaced);
  // A real space glyph wins over the fallback, which would be 24 / 3 = 8.
  EXPECT_EQ(glyph_advance(*spaced, 32), 5.0f);
}

TEST(Font, Errors) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string display;
  };
  // A whole INFO has 16 bytes: two 32-bit fields, two 16-bit ones and a last 32-bit one. Cutting
  // it to n bytes makes the read fail at the first field that no longer fits.
  auto info_of = [](size_t n) {
    auto info = ByteWriter().u32(0).u32(0).u16(0).u16(0).u32(0).take();
    info.resize(n);
    return testing::build_ucfx({ucfx_leaf("INFO", info), ucfx_leaf("CHAR", {}),
                                ucfx_leaf("MTRL", {})});
  };
  // The cases for a missing CHAR or MTRL have an empty INFO, yet the missing section is what gets
  // reported: presence is checked before INFO is read. A glyph takes 14 bytes and a material 120.
  std::vector<Case> cases = {
      {"no INFO", testing::build_ucfx({ucfx_leaf("CHAR", {}), ucfx_leaf("MTRL", {})}),
       "no INFO section"},
      {"no CHAR", testing::build_ucfx({ucfx_leaf("INFO", {}), ucfx_leaf("MTRL", {})}),
       "no CHAR section"},
      {"no MTRL", testing::build_ucfx({ucfx_leaf("INFO", {}), ucfx_leaf("CHAR", {})}),
       "no MTRL section"},
      {"INFO of 3 bytes", info_of(3), "truncated: needed 4 bytes at 0x0"},
      {"INFO of 7 bytes", info_of(7), "truncated: needed 4 bytes at 0x4"},
      {"INFO of 9 bytes", info_of(9), "truncated: needed 2 bytes at 0x8"},
      {"INFO of 11 bytes", info_of(11), "truncated: needed 2 bytes at 0xa"},
      {"INFO of 15 bytes", info_of(15), "truncated: needed 4 bytes at 0xc"},
      {"CHAR one byte short", font_file(1, 8, {{65, 0, 0, 0, 0, 1, 1, 0, 0}}, -1),
       "CHAR is 13 bytes, expected 14"},
      {"MTRL one byte long", font_file(1, 8, {{65, 0, 0, 0, 0, 1, 1, 0, 0}}, 0, 1),
       "MTRL is 121 bytes, expected 120"},
      {"material index equal to the count", font_file(1, 8, {{65, 0, 0, 0, 0, 1, 1, 0, 1}}),
       "glyph 0x0041 uses material 1 of 1"},
  };
  for (const auto& c : cases) {
    auto r = read_font(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(kq::display(r.error()), c.display) << c.name;
  }
  // A glyph count whose byte length overflows 32 bits expects 4294967295.
  auto huge = testing::build_ucfx(
      {ucfx_leaf("INFO", ByteWriter().u32(0).u32(0).u16(0).u16(0).u32(0x40000000).take()),
       ucfx_leaf("CHAR", {}), ucfx_leaf("MTRL", {})});
  // 0x40000000 glyphs of 14 bytes wrap to 0x80000000 in 32 bits; the expected length is capped at
  // the maximum instead.
  EXPECT_EQ(read_font(huge).error(),
            (FontError{FontError::SectionLength{"CHAR", 0, 0xFFFFFFFFu}}));
}

}  // namespace
}  // namespace kq::assets
