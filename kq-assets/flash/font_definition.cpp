/*
 * Reads a font's name, style, character codes and metrics by following the offsets in the tag and
 * passing over the glyph outlines.
 */
#include "kq-assets/flash/font_definition.hpp"

#include "kq-assets/flash/swf_records.hpp"
#include "kq-assets/flash/utf8.hpp"

namespace kq::assets::flash {

namespace {
constexpr float kEmUnits = 20480.0f;
}

std::optional<FontDefinition> read_font_definition(std::span<const uint8_t> body) {
  if (body.size() <= 5) return std::nullopt;
  SwfBitReader r(body);
  FontDefinition font;
  font.id = r.u16();
  uint8_t flags = r.u8();
  bool has_layout = flags & 0x80;
  bool wide_offsets = flags & 0x08;
  bool wide_codes = flags & 0x04;
  font.italic = flags & 0x02;
  font.bold = flags & 0x01;
  r.u8();  // language
  uint8_t name_len = r.u8();
  // The name starts at byte 5, after the id, flags, language and length. Its end is held to the
  // body size because subspan must not reach past it.
  uint64_t name_end = std::min<uint64_t>(5 + uint64_t{name_len}, body.size());
  font.name = latin1_to_utf8(body.subspan(5, name_end - 5));
  while (!font.name.empty() && (font.name.back() == '\0' || font.name.back() == ' ')) {
    font.name.pop_back();
  }
  r.set_bit_pos((5 + uint64_t{name_len}) * 8);
  uint16_t glyphs = r.u16();
  // The code table offset counts from here, the start of the offset table, not from the start of
  // the body.
  uint64_t table_start = r.byte_pos();
  auto offset = [&]() -> uint64_t { return wide_offsets ? r.u32() : r.u16(); };
  std::optional<uint64_t> code_table;
  if (glyphs > 0) {
    uint64_t first = offset();
    // One entry is already read, so glyphs - 1 remain before the code table offset: 10 glyphs with
    // wide offsets skip 9 * 4 = 36 bytes.
    if (first != 0 && glyphs > 1) r.skip_bytes(uint64_t{glyphs - 1u} * (wide_offsets ? 4 : 2));
    code_table = table_start + offset();
  } else if (has_layout) {
    code_table = table_start + offset();
  }
  if (!code_table) return font;
  r.set_bit_pos(*code_table * 8);
  for (uint32_t i = 0; i < glyphs; ++i) {
    uint32_t code = wide_codes ? r.u16() : r.u8();
    // A surrogate is no character of its own. Its code has been read already, so the table
    // position and the glyph numbering stay in step, and the metrics after the table are found.
    if (wide_codes && code >= 0xD800 && code <= 0xDFFF) continue;
    font.code_map[code] = static_cast<uint16_t>(i);
  }
  if (has_layout) {
    font.ascent = static_cast<float>(r.u16()) / kEmUnits;
    font.descent = static_cast<float>(r.u16()) / kEmUnits;
    font.leading = static_cast<float>(r.i16()) / kEmUnits;
    font.advances.reserve(glyphs);
    for (uint32_t i = 0; i < glyphs; ++i) font.advances.push_back(static_cast<float>(r.i16()) / kEmUnits);
  }
  return font;
}

}  // namespace kq::assets::flash
