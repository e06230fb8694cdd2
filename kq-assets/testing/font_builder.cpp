/*
 * Packs a bitmap font into a UCFX file with three leaves. The two public builders differ only in
 * how they fill the material bytes; both pass them to one helper that writes the header and glyph
 * tables and wraps the result.
 */
#include "kq-assets/testing/font_builder.hpp"

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets::testing {

namespace {

std::vector<std::uint8_t> font_bytes(std::uint32_t materials, std::uint16_t height,
                                     const std::vector<GlyphSpec>& glyphs, int char_delta,
                                     std::vector<std::uint8_t> mtrl) {
  ByteWriter info;
  // The counts come from the arguments, so a resized CHAR or MTRL section disagrees with them.
  info.u32(materials).u32(77).u16(height).u16(5).u32(static_cast<std::uint32_t>(glyphs.size()));
  ByteWriter chars;
  // All codes precede all records: with two glyphs the records start at byte 4 and the section is
  // 28 bytes.
  for (const auto& g : glyphs) chars.u16(g.code);
  for (const auto& g : glyphs) {
    chars.u16(g.a)
        .u16(g.b)
        .u16(g.c)
        .u16(g.d)
        .u8(g.advance)
        .u8(g.width)
        .u8(g.x_offset)
        .u8(g.material);
  }
  auto char_bytes = chars.take();
  // Growth appends zeros; a delta below minus the size would wrap to a huge length.
  char_bytes.resize(static_cast<std::size_t>(static_cast<int>(char_bytes.size()) + char_delta));
  return build_ucfx(
      {ucfx_leaf("INFO", info.take()), ucfx_leaf("CHAR", char_bytes), ucfx_leaf("MTRL", mtrl)});
}

}  // namespace

std::vector<std::uint8_t> build_font_file(std::uint32_t materials, std::uint16_t height,
                                          const std::vector<GlyphSpec>& glyphs, int char_delta,
                                          int mtrl_delta) {
  std::vector<std::uint8_t> mtrl(
      static_cast<std::size_t>(static_cast<int>(materials * 120) + mtrl_delta));
  // Values wrap at 256, so the fourth material starts at 104 (360 - 256).
  for (std::size_t i = 0; i < mtrl.size(); ++i) mtrl[i] = static_cast<std::uint8_t>(i);
  return font_bytes(materials, height, glyphs, char_delta, std::move(mtrl));
}

std::vector<std::uint8_t> build_font_with_pages(std::uint16_t height,
                                                const std::vector<GlyphSpec>& glyphs,
                                                const std::vector<std::uint32_t>& page_textures) {
  std::vector<std::uint8_t> mtrl(page_textures.size() * 120, 0);
  for (std::size_t i = 0; i < page_textures.size(); ++i) {
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11, at byte 228 for the second page.
    for (int k = 0; k < 4; ++k)
      mtrl[i * 120 + 108 + k] = static_cast<std::uint8_t>(page_textures[i] >> (8 * k));
  }
  return font_bytes(static_cast<std::uint32_t>(page_textures.size()), height, glyphs, 0,
                    std::move(mtrl));
}

}  // namespace kq::assets::testing
