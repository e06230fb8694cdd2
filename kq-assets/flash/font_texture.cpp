/*
 * Parses the font-texture tag with bounds-checked reads and spreads its glyph rectangles over a
 * font's own glyph indexes.
 */
#include "kq-assets/flash/font_texture.hpp"

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/flash/utf8.hpp"

namespace kq::assets::flash {

std::optional<FontTextureInfo> read_font_texture_info(std::span<const uint8_t> body) {
  ByteCursor c(body, 6);
  FontTextureInfo info;
  auto len = c.u8();
  if (!len) return std::nullopt;
  auto name = c.take(*len);
  if (!name) return std::nullopt;
  info.texture = latin1_to_utf8(*name);
  // Cuts at the first dot, so "a.b.tga" gives "a".
  if (auto dot = info.texture.find('.'); dot != std::string::npos) info.texture.resize(dot);
  auto width = c.u16(), height = c.u16();
  auto pad = c.u8();
  auto nominal = c.u16();
  auto count = c.u16();
  if (!width || !height || !pad || !nominal || !count) return std::nullopt;
  info.width = *width;
  info.height = *height;
  info.pad = *pad;
  info.nominal_glyph_size = *nominal;
  // Six floats of 4 bytes make 24 per glyph. Checking the whole block here lets the loop
  // dereference its reads unchecked, and keeps a false count from reserving memory.
  if (!c.has(uint64_t{*count} * 24)) return std::nullopt;
  info.glyphs.reserve(*count);
  for (uint32_t i = 0; i < *count; ++i) {
    TextureGlyph g;
    g.left = *c.f32();
    g.top = *c.f32();
    g.right = *c.f32();
    g.bottom = *c.f32();
    g.origin_x = *c.f32();
    g.origin_y = *c.f32();
    info.glyphs.push_back(g);
  }
  auto fonts = c.u16();
  if (!fonts) return std::nullopt;
  for (uint32_t f = 0; f < *fonts; ++f) {
    auto id = c.u16(), pairs = c.u16();
    // A pair is two 16-bit values, hence 4 bytes.
    if (!id || !pairs || !c.has(uint64_t{*pairs} * 4)) return std::nullopt;
    std::map<uint16_t, uint16_t> map;
    for (uint32_t p = 0; p < *pairs; ++p) {
      // Read in its own statement so that the font's glyph index is taken before the texture glyph
      // index. A repeated glyph keeps its last pair.
      uint16_t glyph = *c.u16();
      map[glyph] = *c.u16();
    }
    info.fonts[*id] = std::move(map);
  }
  return info;
}

void font_texture_glyphs(const std::map<uint16_t, uint16_t>& glyph_map, const FontTextureInfo& info,
                         uint32_t first, uint32_t end, std::vector<std::optional<TextureGlyph>>& out) {
  for (uint32_t i = first; i < end; ++i) {
    // Beyond 0xFFFF the cast would wrap, and 65536 would find glyph 0.
    auto it = i <= 0xFFFF ? glyph_map.find(static_cast<uint16_t>(i)) : glyph_map.end();
    if (it != glyph_map.end() && it->second < info.glyphs.size()) out.push_back(info.glyphs[it->second]);
    else out.push_back(std::nullopt);
  }
}

void debug_fmt(DebugFormatter& f, const TextureGlyph& v) {
  f.record("TextureGlyph")
      .field("left", v.left)
      .field("top", v.top)
      .field("right", v.right)
      .field("bottom", v.bottom)
      .field("origin_x", v.origin_x)
      .field("origin_y", v.origin_y)
      .finish();
}

}  // namespace kq::assets::flash
