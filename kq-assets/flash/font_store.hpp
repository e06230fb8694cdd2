#pragma once
// The fonts of the font movies, by lower-case name, with their advances and glyph textures.
// Text fields find their fonts here; entries are only ever added.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kq-assets/flash/font_definition.hpp"
#include "kq-assets/flash/font_texture.hpp"
#include "kq-assets/flash/movie_file.hpp"
#include "kq-assets/table/font.hpp"

namespace kq::assets::flash {

// A font's share of a font-texture tag.
struct FontTexture {
  std::string name;
  float width = 0, height = 0, nominal_glyph_size = 0;
  std::vector<std::optional<TextureGlyph>> glyphs;  // by glyph index
};

struct MovieFont {
  std::string name;
  bool bold = false, italic = false;
  std::unordered_map<uint32_t, uint16_t> code_map;
  float ascent = 0, descent = 0, leading = 0;
  std::vector<float> advances;
  std::optional<FontTexture> texture;  // a font without one is kept but draws nothing
};
MovieFont movie_font(const FontDefinition& def);
// The larger of the number of codes and the number of advances.
size_t glyph_count(const MovieFont& font);

// Ordered by key, so that listings come out sorted.
using FontStore = std::map<std::string, MovieFont>;

void load_font_library(FontStore& store, const MovieFile& movie);
const MovieFont* find_font(const FontStore& store, std::string_view name);
// The keys, sorted, joined by "; ".
std::string font_names_text(const FontStore& store);
// One line per font: key, name, glyph count and texture.
std::vector<std::string> font_list_lines(const FontStore& store);

// The width of a text in the game's own bitmap font, in its pixels.
float text_width(const Font& font, std::string_view text);

}  // namespace kq::assets::flash
