#pragma once
// Builds bitmap font files for tests: INFO, CHAR (codes, then 12-byte glyph records) and MTRL
// (120-byte materials).
#include <cstdint>
#include <vector>

namespace kq::assets::testing {

struct GlyphSpec {
  std::uint16_t code;
  std::uint16_t a, b, c, d;  // the record's texture coordinates, u16 / 65536
  std::uint8_t advance, width, x_offset, material;
};

// Material bytes count up from 0 (so each material differs); `char_delta` and `mtrl_delta`
// grow or cut those sections to test their checks.
std::vector<std::uint8_t> build_font_file(std::uint32_t materials, std::uint16_t height,
                                          const std::vector<GlyphSpec>& glyphs, int char_delta = 0,
                                          int mtrl_delta = 0);
// A font whose materials name these page textures (the hash at byte 108 of each).
std::vector<std::uint8_t> build_font_with_pages(std::uint16_t height,
                                                const std::vector<GlyphSpec>& glyphs,
                                                const std::vector<std::uint32_t>& page_textures);

}  // namespace kq::assets::testing
