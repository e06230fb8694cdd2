/*
 * Parses, wraps, measures and draws the text of a field. Text goes through parse_field_text, then
 * break_text_lines, then tokenize_text, which yields characters and inline images whose advances
 * move the pen. Measuring and drawing share the line breaker, char_advance and the line height
 * formula. estimate_text_size stands apart and needs no font. Sizes come from the format's height,
 * which scales the font's advances, ascent and descent.
 */
#include "kq-assets/flash/text_layout.hpp"

#include <algorithm>
#include <cmath>

#include "kq-assets/flash/utf8.hpp"
#include "kq-core/ascii.hpp"
#include "kq-core/numeric.hpp"

namespace kq::assets::flash {

namespace {

// Replaces in one pass from left to right without rescanning what it inserted. `from` must not be
// empty, as the position would then never advance.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  for (;;) {
    size_t at = s.find(from, pos);
    if (at == std::string::npos) break;
    out.append(s, pos, at - pos);
    out.append(to);
    pos = at + from.size();
  }
  out.append(s, pos, std::string::npos);
  s = std::move(out);
}

// At most six characters read as hexadecimal, with an optional leading "+" (and no "0x").
std::optional<uint32_t> colour_value(std::string_view s) {
  // Cutting to six drops whatever follows the digits, such as a closing quote and further
  // attributes. Fewer digits fill the low end: "ff" is pure blue.
  s = s.substr(0, 6);
  if (s.starts_with("0x")) return std::nullopt;
  return kq::parse_hex_u32(s);
}

float token_advance(const TextToken& t, const MovieFont& font, float size,
                    const std::vector<TextImage>& images) {
  // The index is valid only for the image list the token was made with.
  if (t.image) return images[t.image_index].width;
  return char_advance(font, size, t.ch);
}

}  // namespace

FieldText parse_field_text(std::string_view text, bool html) {
  FieldText out;
  if (!html) {
    out.text = std::string(text);
    // Replaces each character singly, so a "\r\n" pair becomes two line breaks.
    std::replace(out.text.begin(), out.text.end(), '\r', '\n');
    return out;
  }
  std::string s;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lt = text.find('<', pos);
    if (lt == std::string_view::npos) {
      s.append(text.substr(pos));
      break;
    }
    s.append(text.substr(pos, lt - pos));
    size_t gt = text.find('>', lt + 1);
    if (gt == std::string_view::npos) break;  // an unterminated tag drops the rest
    std::string content = kq::ascii_lower(text.substr(lt + 1, gt - lt - 1));
    // Matches any tag beginning with "br", which covers "br/" and "br /". Tags not handled here
    // vanish, while the text between them stays.
    if (content.rfind("br", 0) == 0 || content == "/p") {
      s.push_back('\n');
    } else if (content.rfind("font", 0) == 0 && !out.has_colour) {
      size_t at = content.find("color=");
      if (at != std::string::npos) {
        size_t v = at + 6;
        while (v < content.size() && (content[v] == '"' || content[v] == '#' || content[v] == '\''))
          ++v;
        if (auto value = colour_value(std::string_view(content).substr(v))) {
          out.has_colour = true;
          // Red is in the high byte: "#ff8000" gives 1, about 0.502, and 0, with alpha 1.
          out.colour = {static_cast<float>((*value >> 16) & 255) / 255.0f,
                        static_cast<float>((*value >> 8) & 255) / 255.0f,
                        static_cast<float>(*value & 255) / 255.0f, 1.0f};
        }
      }
    }
    pos = gt + 1;
  }
  // Entities are decoded after the tags are gone, so "&lt;b&gt;" shows as "<b>" and is not taken
  // for a tag. The ampersand comes last, so "&amp;lt;" ends as "&lt;" and is not decoded twice.
  // Trailing line breaks are then dropped, so a closing paragraph tag adds no empty line.
  replace_all(s, "&lt;", "<");
  replace_all(s, "&gt;", ">");
  replace_all(s, "&quot;", "\"");
  replace_all(s, "&apos;", "'");
  replace_all(s, "&nbsp;", " ");
  replace_all(s, "&amp;", "&");
  std::replace(s.begin(), s.end(), '\r', '\n');
  while (!s.empty() && s.back() == '\n') s.pop_back();
  out.text = std::move(s);
  return out;
}

std::vector<TextToken> tokenize_text(std::string_view line, const std::vector<TextImage>& images) {
  std::vector<TextToken> out;
  size_t pos = 0;
  while (pos < line.size()) {
    bool matched = false;
    for (size_t i = 0; i < images.size(); ++i) {
      const std::string& m = images[i].match;
      // The first image in list order that matches wins, not the longest, so where one match
      // string begins another, the list order decides.
      if (m.empty() || line.substr(pos, m.size()) != m) continue;
      out.push_back(TextToken{true, 0, static_cast<uint32_t>(i)});
      pos += m.size();
      matched = true;
      break;
    }
    if (!matched) out.push_back(TextToken{false, next_code_point(line, pos), 0});
  }
  return out;
}

// The advance table is in units of the font size. A character without a code or advance takes half
// the size, so 6 at size 12.
float char_advance(const MovieFont& font, float size, char32_t c) {
  auto it = font.code_map.find(static_cast<uint32_t>(c));
  if (it != font.code_map.end() && it->second < font.advances.size()) {
    return font.advances[it->second] * size;
  }
  return 0.5f * size;
}

std::vector<std::string> break_text_lines(const EditTextDefinition& format, std::string_view text,
                                          const std::vector<TextImage>& images,
                                          const MovieFont& font) {
  std::vector<std::string> lines;
  if (!format.word_wrap) {
    // Without wrapping, line breaks alone split the text, however wide a line gets.
    for (auto piece : kq::split_at(text, '\n')) lines.emplace_back(piece);
    return lines;
  }
  const float size = format.height;
  const float avail = std::max(format.bounds.xmax - format.bounds.xmin - format.left_margin -
                                   format.right_margin,
                               1.0f);
  const float space = char_advance(font, size, U' ');
  for (auto paragraph : kq::split_at(text, '\n')) {
    std::string line;
    float width = 0;
    for (auto word : kq::split_at(paragraph, ' ')) {
      float word_width = 0;
      for (const TextToken& t : tokenize_text(word, images)) {
        word_width += token_advance(t, font, size, images);
      }
      // The first word goes in without a width test, so a word wider than the field gets a line of
      // its own and is never split. Leading spaces arrive as empty words and leave the line empty,
      // so they disappear.
      if (line.empty()) {
        line.append(word);
        width += word_width;
        continue;
      }
      line.push_back(' ');
      width += space;
      // The space is already counted. With 50 available, a line of 30, a space of 5 and a word of
      // 15 just fit; a word of 20 makes 55 and wraps. The space then stays at the end of the old
      // line.
      if (avail < width + word_width) {
        lines.push_back(std::move(line));
        line = std::string(word);
        width = word_width;
      } else {
        line.append(word);
        width += word_width;
      }
    }
    // Runs for an empty paragraph too, which keeps blank lines.
    lines.push_back(std::move(line));
  }
  return lines;
}

Point measure_text_field(const EditTextDefinition& format, std::string_view text,
                         const MovieFont& font) {
  FieldText parsed = parse_field_text(text, format.html);
  // No images are passed, so match strings are measured as ordinary characters.
  auto lines = break_text_lines(format, parsed.text, {}, font);
  const float size = format.height;
  float width = 0;
  for (std::string& line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    float sum = 0;
    for (size_t pos = 0; pos < line.size();) sum += char_advance(font, size, next_code_point(line, pos));
    width = std::max(width, sum);
  }
  float h = size * std::max(font.ascent + font.descent, 1.0f) + format.leading;
  float n = static_cast<float>(std::max<size_t>(lines.size(), 1));
  // Leading counts between lines but not after the last. Size 10, ascent plus descent 1.2, leading
  // 2 and 3 lines give h = 14 and a height of 42 - 2 = 40. Empty text still counts as one line.
  return {width, n * h - format.leading};
}

// Guesses from the character count at 0.55 of the size each, on the text as given, with any markup
// counted. At size 10, 20 characters are 110 wide; with wrapping and 50 available that is 3 lines,
// so 50 wide and 36 high.
Point estimate_text_size(const EditTextDefinition& format, std::string_view text) {
  const float size = format.height;
  // The 4 matches the 2 units draw_text_field leaves free on each side.
  const float avail = std::max(format.bounds.xmax - format.bounds.xmin - 4.0f, 1.0f);
  float width = 0, count = 0;
  size_t start = 0;
  // Runs one step past the end so that the last line is closed like the others.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    std::string_view line = text.substr(start, i - start);
    start = i + 1;
    float w = static_cast<float>(code_point_count(line)) * size * 0.55f;
    if (format.word_wrap && w > avail) {
      count += std::ceil(w / avail);
      width = std::max(width, avail);
    } else {
      count += 1;
      width = std::max(width, w);
    }
  }
  return {width, size * std::max(count, 1.0f) * 1.2f};
}

void draw_text_field(const EditTextDefinition& format, std::string_view text,
                     const std::vector<TextImage>& images, const MovieFont& font,
                     const ColorTransform& cx, const SwfMatrix& matrix,
                     std::vector<DrawTriangle>& out, const ClipRect& clip) {
  if (!font.texture) return;
  const FontTexture& tex = *font.texture;
  FieldText parsed = parse_field_text(text, format.html);
  Rgba colour = parsed.has_colour ? parsed.colour : format.colour;
  const float size = format.height;
  // Written as a negation so that a NaN size is turned away too.
  if (!(size > 0)) return;
  colour = cx.apply(colour);
  // Tests the text colour after the transform; when it is fully transparent the inline images are
  // skipped as well.
  if (!(colour.a > 0)) return;
  const Rgba image_colour = cx.apply(Rgba{1, 1, 1, 1});
  const std::optional<std::string> texture_name = tex.name;

  auto lines = break_text_lines(format, parsed.text, images, font);
  const float h = std::max(font.ascent + font.descent, 1.0f) * size + format.leading;
  // Turns texture pixels into field units. A nominal size of 48 counts as 32, so at size 16 k is
  // 0.5 and a glyph 20 pixels wide is drawn 10 wide.
  const float k = size / (std::max(tex.nominal_glyph_size, 1.0f) * 0.6666667f);
  const SwfRect& b = format.bounds;
  // The first baseline lies one ascent below the 2-unit inset; a font without a positive ascent
  // uses 0.8 of the size.
  float baseline = b.ymin + 2 + (font.ascent > 0 ? font.ascent : 0.8f) * size;
  const float left = b.xmin + 2 + format.left_margin;
  const float inner = std::max(b.xmax - b.xmin - format.left_margin - format.right_margin, 1.0f) - 4;

  for (const std::string& line : lines) {
    auto tokens = tokenize_text(line, images);
    float line_width = 0;
    for (const TextToken& t : tokens) line_width += token_advance(t, font, size, images);
    // Alignment 1 sets the line's end against the right margin, 2 centres it between the margins,
    // and any other value starts at the left.
    float x;
    if (format.align == 1) x = b.xmax - 2 - format.right_margin - line_width;
    else if (format.align == 2) x = left + (inner - line_width) * 0.5f;
    else x = left;
    for (const TextToken& t : tokens) {
      if (t.image) {
        const TextImage& img = images[t.image_index];
        if (!img.texture.empty()) {
          float top = baseline - img.baseline_offset;
          push_textured_quad(out, clip, matrix, x, top, x + img.width, top + img.height, img.uv[0],
                             img.uv[1], img.uv[2], img.uv[3], image_colour, img.texture);
        }
        // Also reached for an image without a texture, which leaves a gap of its width.
        x += img.width;
        continue;
      }
      auto it = font.code_map.find(static_cast<uint32_t>(t.ch));
      if (it != font.code_map.end() && it->second < tex.glyphs.size() && tex.glyphs[it->second]) {
        const TextureGlyph& g = *tex.glyphs[it->second];
        // Glyph edges are fractions of the texture, so the offset from the origin times the
        // texture size gives pixels. The same fractions serve as the quad's texture coordinates.
        float x0 = x + (g.left - g.origin_x) * tex.width * k;
        float y0 = baseline + (g.top - g.origin_y) * tex.height * k;
        float x1 = x + (g.right - g.origin_x) * tex.width * k;
        float y1 = baseline + (g.bottom - g.origin_y) * tex.height * k;
        push_textured_quad(out, clip, matrix, x0, y0, x1, y1, g.left, g.top, g.right, g.bottom,
                           colour, texture_name);
      }
      // Advances even when no glyph was drawn, as for a space, so the pen keeps to the widths used
      // for breaking and aligning.
      x += char_advance(font, size, t.ch);
    }
    baseline += h;
  }
}

}  // namespace kq::assets::flash
