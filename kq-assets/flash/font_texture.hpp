#pragma once
// The font-texture tag (code 1002): which texture holds each glyph of a movie's fonts, and
// where.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kq-core/text.hpp"

namespace kq::assets::flash {

// The glyph's rectangle in the texture and its pen origin, in texture coordinates 0..1.
struct TextureGlyph {
  float left = 0, top = 0, right = 0, bottom = 0, origin_x = 0, origin_y = 0;
  friend bool operator==(const TextureGlyph&, const TextureGlyph&) = default;
};
void debug_fmt(DebugFormatter& f, const TextureGlyph& v);

struct FontTextureInfo {
  std::string texture;  // the file name before its first '.'
  float width = 0, height = 0, pad = 0, nominal_glyph_size = 0;
  std::vector<TextureGlyph> glyphs;
  // Per font id: glyph index to texture glyph index.
  std::map<uint16_t, std::map<uint16_t, uint16_t>> fonts;
};

// None when any field runs past the end of the body.
std::optional<FontTextureInfo> read_font_texture_info(std::span<const uint8_t> body);

// For each glyph index from `first` up to `end`, the texture glyph it maps to, or none.
void font_texture_glyphs(const std::map<uint16_t, uint16_t>& glyph_map, const FontTextureInfo& info,
                         uint32_t first, uint32_t end, std::vector<std::optional<TextureGlyph>>& out);

}  // namespace kq::assets::flash
