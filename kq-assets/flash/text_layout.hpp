#pragma once
// Text of text fields: the small HTML subset, line breaking, measuring, and drawing glyph
// rectangles cut from the font's glyph texture, with inline images for marked strings. No
// kerning, letter spacing, indentation or justification; one colour per field.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-assets/flash/draw_triangle.hpp"
#include "kq-assets/flash/edit_text.hpp"
#include "kq-assets/flash/font_store.hpp"

namespace kq::assets::flash {

struct FieldText {
  std::string text;
  bool has_colour = false;
  Rgba colour{0, 0, 0, 1};
};

// An inline image standing in for its match string.
struct TextImage {
  std::string match;
  std::string texture;  // empty: a gap without a picture
  std::array<float, 4> uv{0, 0, 1, 1};
  float width = 0, height = 0;
  float baseline_offset = 0;  // how far the image's top lies above the baseline
  std::string id;             // the name scripts update the picture by
  friend bool operator==(const TextImage&, const TextImage&) = default;
};

struct TextToken {
  bool image = false;
  char32_t ch = 0;
  uint32_t image_index = 0;
  friend bool operator==(const TextToken&, const TextToken&) = default;
};

FieldText parse_field_text(std::string_view text, bool html);
// Images with an empty match string are never matched (they would consume nothing).
std::vector<TextToken> tokenize_text(std::string_view line, const std::vector<TextImage>& images);
float char_advance(const MovieFont& font, float size, char32_t c);
std::vector<std::string> break_text_lines(const EditTextDefinition& format, std::string_view text,
                                          const std::vector<TextImage>& images,
                                          const MovieFont& font);
Point measure_text_field(const EditTextDefinition& format, std::string_view text,
                         const MovieFont& font);
Point estimate_text_size(const EditTextDefinition& format, std::string_view text);
void draw_text_field(const EditTextDefinition& format, std::string_view text,
                     const std::vector<TextImage>& images, const MovieFont& font,
                     const ColorTransform& cx, const SwfMatrix& matrix,
                     std::vector<DrawTriangle>& out, const ClipRect& clip);

}  // namespace kq::assets::flash
