/*
 * Checks how a text field gets from its source string to drawn triangles: markup is parsed, the
 * text is cut into character and image tokens, lines are broken and measured, and glyphs and
 * images become textured quads. The tests call these stages through their own functions, with
 * small fonts whose advances are multiples of the font height, so expected sizes can be worked out
 * by hand. Several tests reuse one field definition and change a setting between calls, so the
 * order of the calls matters.
 */
#include <gtest/gtest.h>

#include "kq-assets/flash/text_layout.hpp"
#include "kq-assets/tests/flash/print.hpp"

namespace fl = kq::assets::flash;

namespace {

TEST(TextLayout, ParseFieldText) {
  // An empty colour means that has_colour must be false, and the parsed colour is then not
  // compared.
  struct Case {
    const char* in;
    bool html;
    const char* text;
    std::optional<fl::Rgba> colour;
  };
  const float o = 0x88 / 255.0f;
  // The rows fix these rules: the first colour that parses wins, so "#zz" is passed over; an
  // unclosed tag drops the rest of the text; entities are decoded once, so "&amp;lt;" stops at
  // "&lt;". CR and LF each make a line break. Html text loses its trailing breaks, and plain text
  // keeps its tags as characters.
  const Case cases[] = {
      {"a<br>b", true, "a\nb", std::nullopt},
      {"a<BR/>b", true, "a\nb", std::nullopt},
      {"a</p>", true, "a", std::nullopt},
      {"<b>bold</b> text", true, "bold text", std::nullopt},
      {"cut <here", true, "cut ", std::nullopt},
      {"<font color=\"#FF8800\">x</font><font color='#00FF00'>y</font>", true, "xy",
       fl::Rgba{1, o, 0, 1}},
      {"<font color=\"#zz\">x</font><font color=\"#00FF00\">y</font>", true, "xy",
       fl::Rgba{0, 1, 0, 1}},
      {"<FONT COLOR=+ff>x", true, "x", fl::Rgba{0, 0, 1, 1}},
      {"&amp;lt; &lt;&gt;&quot;&apos;&nbsp;", true, "&lt; <>\"' ", std::nullopt},
      {"a\r\nb\n\n", true, "a\n\nb", std::nullopt},
      {"a\r\nb<br>", false, "a\n\nb<br>", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = fl::parse_field_text(c.in, c.html);
    EXPECT_EQ(got.text, c.text) << c.in;
    EXPECT_EQ(got.has_colour, c.colour.has_value()) << c.in;
    if (c.colour) {
      EXPECT_EQ(got.colour, *c.colour) << c.in;
    }
  }
}

// Gives each character its position in the list as glyph index and puts the space last, so
// code_map values index advances directly. A space in the list would be remapped to that last
// entry. Advances are fractions of the font height: 0.5 at height 20 is 10 wide.
fl::MovieFont font_with(float space_advance_em, std::vector<std::pair<char32_t, float>> glyphs) {
  fl::MovieFont f;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    f.code_map[glyphs[i].first] = static_cast<uint16_t>(i);
    f.advances.push_back(glyphs[i].second);
  }
  f.code_map[' '] = static_cast<uint16_t>(f.advances.size());
  f.advances.push_back(space_advance_em);
  return f;
}

TEST(TextLayout, Tokens) {
  fl::TextImage empty_match, mark;
  mark.match = "[A]";
  mark.width = 12;
  std::vector<fl::TextImage> images{empty_match, mark};
  auto tokens = fl::tokenize_text("x[A]\xC3\xA9", images);
  ASSERT_EQ(tokens.size(), 3u);
  // The image without a match text takes no token, although it comes first in the list. An image
  // token carries its index in that list, here 1, and the two UTF-8 bytes C3 A9 make one
  // character.
  EXPECT_EQ(tokens[0], (fl::TextToken{false, U'x', 0}));
  EXPECT_EQ(tokens[1], (fl::TextToken{true, 0, 1}));
  EXPECT_EQ(tokens[2], (fl::TextToken{false, U'\u00E9', 0}));
}

TEST(TextLayout, WordWrap) {
  // W = 100, a space of 5, words of 60 and 40.
  fl::EditTextDefinition def;
  def.bounds = {0, 0, 100, 50};
  def.height = 10;
  def.word_wrap = true;
  auto font = font_with(0.5f, {{'a', 6}, {'b', 4}});  // "a" is 60 wide, "b" 40
  // The whole text needs 60 + 5 + 40 = 105, which is over the width, so it breaks before "b". The
  // space stays at the end of the line it follows.
  auto lines = fl::break_text_lines(def, "a b", {}, font);
  EXPECT_EQ(lines, (std::vector<std::string>{"a ", "b"}));
  // A word wider than the field stays whole; leading spaces vanish; empty paragraphs stay.
  lines = fl::break_text_lines(def, "  aaa\n\nb", {}, font);
  EXPECT_EQ(lines, (std::vector<std::string>{"aaa", "", "b"}));
  // Measuring reports the full 3 * 60 even though the field is only 100 wide.
  auto size = fl::measure_text_field(def, "aaa", font);
  EXPECT_EQ(size.x, 180.0f);

  def.word_wrap = false;
  // Without wrapping only line breaks split the text, and a trailing one opens a last, empty line.
  EXPECT_EQ(fl::break_text_lines(def, "a\n\nb\n", {}, font),
            (std::vector<std::string>{"a", "", "b", ""}));
}

TEST(TextLayout, MeasureAndEstimate) {
  fl::EditTextDefinition def;
  def.bounds = {0, 0, 50, 50};
  def.height = 20;
  def.leading = 2;
  fl::MovieFont empty;  // no codes: every character is half the size
  auto size = fl::measure_text_field(def, "ab \nc", empty);
  EXPECT_EQ(size.x, 20.0f);       // trailing spaces do not count
  EXPECT_EQ(size.y, 2 * 22.0f - 2);  // two lines of 20 + 2, minus the last leading
  def.html = true;
  EXPECT_EQ(fl::measure_text_field(def, "a\r\nb", empty).y, 3 * 22.0f - 2);
  def.html = false;

  def.word_wrap = true;
  auto est = fl::estimate_text_size(def, "abcdefghij");
  // The width is the field's 50 less 2 on each side. The height is three lines of 20 * 1.2 = 24;
  // the estimate uses that factor and not the leading of 2.
  EXPECT_EQ(est.x, 46.0f);
  EXPECT_EQ(est.y, 72.0f);
  def.word_wrap = false;
  auto two = fl::estimate_text_size(def, "a\r\nb");  // a CR LF pair gives an empty line between
  EXPECT_EQ(two.y, 20 * 3 * 1.2f);
  // Empty text still counts as one line.
  EXPECT_EQ(fl::estimate_text_size(def, "").y, 24.0f);
}

TEST(TextLayout, DrawGlyphsAndImages) {
  fl::MovieFont font = font_with(0.5f, {{'A', 0.5f}, {'B', 0.5f}});
  font.ascent = 0.8f;
  font.descent = 0.2f;
  font.texture = fl::FontTexture{"glyphs", 256, 256, 30, {}};
  // Entries follow the glyph indices from font_with: A, B, then the space. B has an advance but no
  // picture, so it moves the pen and draws nothing.
  font.texture->glyphs = {fl::TextureGlyph{0, 0, 0.125f, 0.125f, 0, 0.1f}, std::nullopt, std::nullopt};
  fl::EditTextDefinition def;
  def.bounds = {10, 20, 210, 70};
  def.height = 20;
  def.colour = {1, 0, 0, 1};
  fl::TextImage pad, gap;
  pad.match = "[A]";
  pad.texture = "pad";
  pad.width = pad.height = 8;
  pad.baseline_offset = 6;
  // This image has no texture and serves as a spacer: its width moves the pen by 4 without adding
  // triangles.
  gap.match = "[gap]";
  gap.width = 4;
  std::vector<fl::TextImage> images{pad, gap};
  std::vector<fl::DrawTriangle> out;
  fl::draw_text_field(def, "A[A]B[gap]A", images, font, {}, {}, out, std::nullopt);
  // Two glyph quads for the two A's (B has no texture glyph) and one image quad.
  ASSERT_EQ(out.size(), 6u);
  // k scales texture pixels to field units and is about 1 here, since 30 * 2/3 is the drawn height
  // of 20. The baseline is the field's top 20, an inset of 2 and the ascent of 16, which makes 38.
  const float k = 20 / (30 * 0.6666667f);
  const float baseline = 20 + 2 + 0.8f * 20;
  EXPECT_EQ(out[0].texture, std::optional<std::string>("glyphs"));
  EXPECT_EQ(out[0].colour, (fl::Rgba{1, 0, 0, 1}));
  EXPECT_FLOAT_EQ(out[0].positions[0].x, 12);
  EXPECT_FLOAT_EQ(out[0].positions[0].y, baseline - 0.1f * 256 * k);
  EXPECT_FLOAT_EQ(out[0].positions[1].x, 12 + 0.125f * 256 * k);
  EXPECT_EQ(out[2].texture, std::optional<std::string>("pad"));
  EXPECT_EQ(out[2].colour, (fl::Rgba{1, 1, 1, 1}));
  // The image starts one A advance after the text's left edge at 12. Its top is 6 above the
  // baseline, and it is drawn in white, not in the field's red.
  EXPECT_FLOAT_EQ(out[2].positions[0].x, 12 + 10);
  EXPECT_FLOAT_EQ(out[2].positions[0].y, baseline - 6);
  // The last A after B (10) and the gap (4).
  EXPECT_FLOAT_EQ(out[4].positions[0].x, 12 + 10 + 8 + 10 + 4);

  // Right and centre alignment move the line; nothing draws without a texture, without alpha
  // or at size 0.
  def.align = 1;
  out.clear();
  fl::draw_text_field(def, "A", {}, font, {}, {}, out, std::nullopt);
  // The line is 10 wide and ends 2 inside the right edge at 210, so it starts at 198.
  EXPECT_FLOAT_EQ(out[0].positions[0].x, 210 - 2 - 10);
  def.align = 2;
  out.clear();
  fl::draw_text_field(def, "A", {}, font, {}, {}, out, std::nullopt);
  // The usable width is 200 - 2 * 2 = 196, and half of the spare 186 puts the start at 105.
  EXPECT_FLOAT_EQ(out[0].positions[0].x, 12 + (196 - 10) * 0.5f);
  out.clear();
  fl::ColorTransform clear;
  clear.multiply.a = 0;
  fl::draw_text_field(def, "A", {}, font, clear, {}, out, std::nullopt);
  def.height = 0;
  fl::draw_text_field(def, "A", {}, font, {}, {}, out, std::nullopt);
  fl::MovieFont bare;
  // The height is restored so that the bare font is the only reason why this last call draws
  // nothing.
  def.height = 20;
  fl::draw_text_field(def, "A", {}, bare, {}, {}, out, std::nullopt);
  EXPECT_TRUE(out.empty());

  // A second line sits one line height lower; the html colour replaces the field's.
  def.align = 0;
  def.html = true;
  fl::draw_text_field(def, "<font color='#0000ff'>x<br>A", {}, font, {}, {}, out, std::nullopt);
  // The font has no x, so both triangles belong to the A on the second line.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].colour, (fl::Rgba{0, 0, 1, 1}));
  EXPECT_FLOAT_EQ(out[0].positions[0].y, baseline + 20 - 0.1f * 256 * k);
}

}  // namespace
