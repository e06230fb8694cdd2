#pragma once
// DefineFont2 and DefineFont3: a font's name, style, character codes and advances. Glyph
// outlines are never read: text draws from the glyph textures of the font movies.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kq-core/text.hpp"

namespace kq::assets::flash {

struct FontDefinition {
  uint16_t id = 0;
  std::string name;  // Latin-1 bytes as characters, trailing NUL and spaces removed
  bool bold = false;
  bool italic = false;
  std::unordered_map<uint32_t, uint16_t> code_map;  // character code to glyph index
  float ascent = 0, descent = 0, leading = 0;       // em
  std::vector<float> advances;                      // em, by glyph index
};

// None for a body of 5 bytes or fewer. Fields past the end read as zero.
std::optional<FontDefinition> read_font_definition(std::span<const uint8_t> body);

}  // namespace kq::assets::flash
