/*
 * Builds the store of fonts from font movies and answers lookups and listings from it. Loading
 * first gathers definitions and texture tags, then joins them by font id, and lastly files each
 * font under its export names and its own name. Keys are lowered for storing and for lookup alike,
 * so ASCII case does not matter. text_width stands apart: it measures with a bitmap Font and does
 * not use the store.
 */
#include "kq-assets/flash/font_store.hpp"

#include <algorithm>

#include "kq-assets/flash/tag_walk.hpp"
#include "kq-assets/flash/utf8.hpp"
#include "kq-core/ascii.hpp"

namespace kq::assets::flash {

// Leaves texture empty; load_font_library fills it when a texture tag lists the font's id.
MovieFont movie_font(const FontDefinition& def) {
  MovieFont f;
  f.name = def.name;
  f.bold = def.bold;
  f.italic = def.italic;
  f.code_map = def.code_map;
  f.ascent = def.ascent;
  f.descent = def.descent;
  f.leading = def.leading;
  f.advances = def.advances;
  return f;
}

size_t glyph_count(const MovieFont& font) {
  // Either source can fall short: codes that repeat or are surrogates leave fewer map entries than
  // glyphs, and a font without layout has no advances.
  return std::max(font.code_map.size(), font.advances.size());
}

void load_font_library(FontStore& store, const MovieFile& movie) {
  // Definitions by id; with one own name shared by several fonts the lowest id takes it.
  std::map<uint16_t, FontDefinition> definitions;
  // Collected in full before joining, so a texture tag may stand before or after the fonts it
  // serves.
  std::vector<FontTextureInfo> textures;
  for (const TagRecord& t : movie.tags) {
    if (t.code == tag::kDefineFont2 || t.code == tag::kDefineFont3) {
      if (auto def = read_font_definition(movie.body(t))) definitions[def->id] = std::move(*def);
    } else if (t.code == tag::kFontTextureInfo) {
      if (auto info = read_font_texture_info(movie.body(t))) textures.push_back(std::move(*info));
    }
  }
  std::map<uint16_t, MovieFont> fonts;
  for (const auto& [id, def] : definitions) {
    MovieFont font = movie_font(def);
    for (const FontTextureInfo& info : textures) {
      auto it = info.fonts.find(id);
      if (it == info.fonts.end()) continue;
      FontTexture tex;
      tex.name = info.texture;
      tex.width = info.width;
      tex.height = info.height;
      tex.nominal_glyph_size = info.nominal_glyph_size;
      font_texture_glyphs(it->second, info, 0, static_cast<uint32_t>(glyph_count(font)), tex.glyphs);
      font.texture = std::move(tex);
      // The first texture tag that lists the font wins.
      break;
    }
    fonts.emplace(id, std::move(font));
  }
  MovieScan scan;
  walk_tags(movie.tags, movie.view(), 0, scan);
  for (const ExportEntry& e : scan.exports) {
    auto it = fonts.find(e.id);
    // Assignment replaces an entry already under that key, so a movie loaded later takes over an
    // export name.
    if (it != fonts.end()) store[kq::ascii_lower(e.name)] = it->second;
  }
  // Own names come last and only fill free keys; they never displace an export name.
  for (const auto& [id, font] : fonts) store.try_emplace(kq::ascii_lower(font.name), font);
}

const MovieFont* find_font(const FontStore& store, std::string_view name) {
  auto it = store.find(kq::ascii_lower(name));
  // The pointer leads into the map, where adding other fonts does not move it.
  return it == store.end() ? nullptr : &it->second;
}

std::string font_names_text(const FontStore& store) {
  std::string out;
  for (const auto& [key, font] : store) {
    if (!out.empty()) out += "; ";
    out += key;
  }
  return out;
}

std::vector<std::string> font_list_lines(const FontStore& store) {
  std::vector<std::string> lines;
  for (const auto& [key, font] : store) {
    lines.push_back(kq::format("{} ({}, {} glyphs, {})", key, font.name, glyph_count(font),
                               font.texture ? font.texture->name : std::string("no texture")));
  }
  return lines;
}

float text_width(const Font& font, std::string_view text) {
  float width = -0.0f;
  auto unit = [&](uint16_t u) {
    auto it = font.glyph_index.find(u);
    // A map entry past the glyph list counts as missing.
    if (it != font.glyph_index.end() && it->second < font.glyphs.size()) {
      width += static_cast<float>(font.glyphs[it->second].advance);
    } else if (u == 32) {
      // A space without a glyph still takes a third of the height, 6 pixels at height 18; other
      // missing characters add nothing.
      width += static_cast<float>(font.height) / 3.0f;
    }
  };
  for (size_t pos = 0; pos < text.size();) {
    char32_t c = next_code_point(text, pos);
    if (c >= 0x10000) {
      // The glyph index is keyed by UTF-16 units, so a character past 0xFFFF is looked up as two
      // halves: 0x1F600 becomes 0xD83D and 0xDE00.
      c -= 0x10000;
      unit(static_cast<uint16_t>(0xD800 + (c >> 10)));
      unit(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      unit(static_cast<uint16_t>(c));
    }
  }
  return width;
}

}  // namespace kq::assets::flash
