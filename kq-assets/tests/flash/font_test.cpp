/*
 * Checks how fonts get from movie tags into a store that is looked up by name. Tags are built in
 * memory and read back as font definitions and glyph texture records; loading a library then joins
 * the two by font id and files each font under its own name and its exported names. Load order
 * matters, since a later movie may replace an exported name but not a font's own name. The last
 * test measures text width with a separate game font type.
 */
#include <gtest/gtest.h>

#include "kq-assets/flash/font_store.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"
#include "kq-assets/tests/flash/print.hpp"

namespace fl = kq::assets::flash;
namespace tw = kq::assets::testing::flash;

namespace {

// Builds a whole movie and parses it again, so the loader under test receives scanned tags as it
// would from a real one.
fl::MovieFile movie_of(std::vector<std::vector<uint8_t>> tags) {
  tw::MovieSpec spec;
  spec.tags = std::move(tags);
  auto m = fl::read_swf_header(tw::build_movie(spec));
  EXPECT_TRUE(m);
  return *m;
}

TEST(FontDefinition, NamesCodesAndLayout) {
  // The explicit length 6 keeps the terminating NUL inside the name, which the reader must strip.
  // Code 65 appears at glyphs 0 and 3, and 0xD800 is a lone surrogate that gets no entry, so four
  // glyphs leave only two codes.
  auto tag = tw::define_font2({.id = 3, .name = std::string("Arial\0", 6), .bold = true,
                               .codes = {65, 66, 0xD800, 65}, .layout = true, .ascent = 20480,
                               .descent = 10240, .leading = -2048, .advances = {1024, 2048, 0, 4096}});
  auto def = fl::read_font_definition(tw::tag_body(tag));
  ASSERT_TRUE(def);
  EXPECT_EQ(def->name, "Arial");
  EXPECT_TRUE(def->bold);
  EXPECT_FALSE(def->italic);
  EXPECT_EQ(def->code_map.size(), 2u);
  EXPECT_EQ(def->code_map.at(65), 3);  // the later glyph of a repeated code
  EXPECT_FALSE(def->code_map.contains(0xD800));
  // Layout values are divided by 20480: 20480 gives 1, 10240 gives 0.5, -2048 gives -0.1 and an
  // advance of 1024 gives 0.05.
  EXPECT_EQ(def->ascent, 1.0f);
  EXPECT_EQ(def->descent, 0.5f);
  EXPECT_EQ(def->leading, -0.1f);
  EXPECT_EQ(def->advances, (std::vector<float>{0.05f, 0.1f, 0, 0.2f}));

  // The byte E9 is not valid UTF-8 here, so it is taken as Latin-1 and becomes C3 A9; the trailing
  // space is trimmed. Without layout there are no advances.
  auto latin = fl::read_font_definition(tw::tag_body(tw::define_font2({.name = "Caf\xE9 ", .codes = {1}})));
  ASSERT_TRUE(latin);
  EXPECT_EQ(latin->name, "Caf\xC3\xA9");
  EXPECT_TRUE(latin->advances.empty());

  auto narrow = fl::read_font_definition(
      tw::tag_body(tw::define_font2({.name = "N", .wide_codes = false, .wide_offsets = true, .codes = {97, 98}})));
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow->code_map.at(98), 1);

  EXPECT_FALSE(fl::read_font_definition(std::vector<uint8_t>{1, 0, 0, 0, 0}));
  // A font with no glyphs is still a valid definition, in contrast to the five-byte body above,
  // which is refused.
  auto empty = fl::read_font_definition(tw::tag_body(tw::define_font2({.name = "E", .layout = true})));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->code_map.empty());
}

TEST(FontTexture, InfoReading) {
  tw::FontTextureSpec spec;
  spec.file_name = "fontsheet.dds";
  spec.glyphs = {{0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.35f}};
  // Font 3 is listed twice to show that a later record replaces the earlier one rather than
  // merging with it: only the pair 2 to 0 remains.
  spec.fonts = {{3, {{0, 0}, {1, 0}, {1, 5}}}, {4, {}}, {3, {{2, 0}}}};
  auto info = fl::read_font_texture_info(tw::font_texture_body(spec));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->texture, "fontsheet");
  EXPECT_EQ(info->width, 256.0f);
  EXPECT_EQ(info->nominal_glyph_size, 48.0f);
  ASSERT_EQ(info->glyphs.size(), 1u);
  EXPECT_EQ(info->glyphs[0].origin_y, 0.35f);
  EXPECT_EQ(info->fonts.at(3), (std::map<uint16_t, uint16_t>{{2, 0}}));  // the later record
  EXPECT_TRUE(info->fonts.at(4).empty());

  spec.file_name = "plain";
  EXPECT_EQ(fl::read_font_texture_info(tw::font_texture_body(spec))->texture, "plain");

  // A body of 6 bytes, one glyph record short, and font records cut short: dropped whole.
  EXPECT_FALSE(fl::read_font_texture_info(std::vector<uint8_t>(6, 0)));
  auto body = tw::font_texture_body(spec);
  EXPECT_FALSE(fl::read_font_texture_info(std::span(body).first(body.size() - 1)));
  spec.fonts.clear();
  spec.glyphs.push_back({});
  auto two = tw::font_texture_body(spec);
  // With no fonts, the body ends in a two-byte font count preceded by glyph records of six floats,
  // 24 bytes each. Removing both and putting back a zero count leaves a header that promises two
  // glyphs with data for one.
  two.resize(two.size() - 2 - 24);  // drop the font count and the second record
  two.push_back(0);
  two.push_back(0);
  EXPECT_FALSE(fl::read_font_texture_info(two));

  // Lookups past the glyph list give none.
  fl::FontTextureInfo small;
  small.glyphs.resize(30);
  std::vector<std::optional<fl::TextureGlyph>> out;
  // The range 4 to 7 excludes its end, giving slots for glyphs 4, 5 and 6. Glyph 4 has no mapping,
  // glyph 5 points to 40 in a list of 30, and glyph 6 points to 2, which exists.
  fl::font_texture_glyphs({{5, 40}, {6, 2}}, small, 4, 7, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_FALSE(out[0]);
  EXPECT_FALSE(out[1]);
  EXPECT_TRUE(out[2]);
}

TEST(FontStore, ExportsOwnNamesAndTextures) {
  tw::FontTextureSpec tex;
  tex.file_name = "hud_font.dds";
  tex.glyphs.resize(30);
  tex.fonts = {{3, {{0, 1}, {5, 40}}}};
  auto movie = movie_of({
      tw::define_font2({.id = 3, .name = "Arial Bold", .codes = {65, 66}, .layout = true,
                        .advances = {100, 200}}),
      tw::define_font2({.id = 4, .name = "Plain", .codes = {65}}),
      tw::font_texture(tex),
      tw::export_assets({{3, "Body"}}),
  });
  fl::FontStore store;
  fl::load_font_library(store, movie);
  // Lookup ignores case, and the exported name and the font's own name both lead to the same font.
  // Its texture glyph list has one slot for each of the font's two glyphs, so the mapping for
  // glyph 5 adds none.
  for (const char* name : {"body", "BODY", "arial bold", "Arial BOLD"}) {
    const auto* f = fl::find_font(store, name);
    ASSERT_TRUE(f) << name;
    EXPECT_EQ(f->name, "Arial Bold");
    ASSERT_TRUE(f->texture);
    EXPECT_EQ(f->texture->name, "hud_font");
    ASSERT_EQ(f->texture->glyphs.size(), 2u);
    EXPECT_TRUE(f->texture->glyphs[0]);
  }
  EXPECT_FALSE(fl::find_font(store, "plain")->texture);
  EXPECT_EQ(fl::font_names_text(store), "arial bold; body; plain");
  EXPECT_EQ(fl::font_list_lines(store).back(), "plain (Plain, 1 glyphs, no texture)");
  EXPECT_EQ(fl::font_list_lines(store).front(), "arial bold (Arial Bold, 2 glyphs, hud_font)");

  // A second movie with a font of the same own name does not take the name; an export does.
  auto second = movie_of({tw::define_font2({.id = 1, .name = "Plain", .codes = {65, 66, 67}}),
                          tw::define_font2({.id = 2, .name = "Other", .codes = {65, 66}}),
                          tw::export_assets({{2, "body"}})});
  fl::load_font_library(store, second);
  // One glyph, not three, proves that the first movie's "Plain" is still the one stored.
  EXPECT_EQ(fl::glyph_count(*fl::find_font(store, "plain")), 1u);
  EXPECT_EQ(fl::find_font(store, "body")->name, "Other");
}

TEST(FontStore, NamesTextOrder) {
  fl::FontStore store;
  store["b"];
  store["a"];
  store["_normal_font"];
  // Names come out in byte order, not insertion order; the underscore (0x5F) sorts before
  // lower-case letters (0x61 onwards).
  EXPECT_EQ(fl::font_names_text(store), "_normal_font; a; b");
  EXPECT_EQ(fl::font_names_text({}), "");
}

TEST(FontStore, GameFontTextWidth) {
  kq::assets::Font font;
  font.height = 18;
  font.glyphs.push_back({});
  font.glyphs[0].advance = 7;
  font.glyph_index[65] = 0;
  font.glyph_index[66] = 9;  // past the glyph list: missing
  EXPECT_EQ(fl::text_width(font, ""), 0.0f);
  // The font has no glyph for a space, yet each one counts 6, a third of the height 18. Other
  // missing characters add nothing, so "AAB" is 7 + 7 + 0.
  EXPECT_EQ(fl::text_width(font, "  "), 12.0f);
  EXPECT_EQ(fl::text_width(font, "AAB"), 14.0f);
  // Text is looked up by UTF-16 unit: U+1F600 splits into D83D and DE00, and only the first is
  // mapped.
  font.glyph_index[0xD83D] = 0;
  EXPECT_EQ(fl::text_width(font, "\xF0\x9F\x98\x80"), 7.0f);  // two surrogates, one found
}

}  // namespace
