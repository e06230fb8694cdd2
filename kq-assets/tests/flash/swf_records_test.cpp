/*
 * Checks the readers that turn packed SWF records into structs: rectangles, matrices, colour
 * transforms, strings, style arrays and the edit-text definition. The tests build bytes by hand or
 * with the test writers, run a reader over them and compare the result with values worked out from
 * the input. Many cases also compare the reader's byte position, because the next record in a tag
 * starts where this one ends, and a wrong position would spoil what follows. Lengths are stored in
 * twips and come out divided by 20.
 */
#include <gtest/gtest.h>

#include "kq-assets/flash/edit_text.hpp"
#include "kq-assets/flash/swf_records.hpp"
#include "kq-assets/testing/flash/swf_writer.hpp"
#include "kq-assets/tests/flash/print.hpp"

namespace fl = kq::assets::flash;
namespace tw = kq::assets::testing::flash;

namespace {

TEST(SwfRecords, RectCases) {
  // A zero field size is four zeros in one byte.
  std::vector<uint8_t> zero{0x00, 0xAA};
  fl::SwfBitReader r0(zero);
  EXPECT_EQ(fl::read_swf_rect(r0), (fl::SwfRect{0, 0, 0, 0}));
  EXPECT_EQ(r0.byte_pos(), 1u);

  tw::SwfBitWriter w;
  // The record stores x min, x max, y min, y max, while SwfRect lists both minimums first, so -20,
  // 40, 20, 60 twips become {-1, 1, 2, 3}. The 5 + 4 * 15 = 65 bits take nine bytes, and the
  // unused bits of the last one count as read.
  w.ub(5, 15).sb(15, -20).sb(15, 40).sb(15, 20).sb(15, 60);
  auto bytes = w.take();
  fl::SwfBitReader r(bytes);
  EXPECT_EQ(fl::read_swf_rect(r), (fl::SwfRect{-1, 1, 2, 3}));
  EXPECT_EQ(r.byte_pos(), bytes.size());

  // Past the end: zeros, and the position moves one byte on.
  std::vector<uint8_t> empty;
  fl::SwfBitReader r2(empty);
  EXPECT_EQ(fl::read_swf_rect(r2), (fl::SwfRect{}));
  EXPECT_EQ(r2.byte_pos(), 1u);
}

TEST(SwfRecords, MatrixCases) {
  std::vector<uint8_t> identity{0x00};
  fl::SwfBitReader r(identity);
  EXPECT_EQ(fl::read_swf_matrix(r), fl::SwfMatrix{});
  EXPECT_EQ(r.byte_pos(), 1u);

  // HasScale with NScaleBits 0 collapses the object.
  tw::SwfBitWriter w;
  // The bits are the scale flag, a scale size of 0, no rotation and a translate size of 0. A
  // zero-bit scale reads as 0, whereas an absent scale, as in the case above, leaves a and d at 1.
  w.ub(1, 1).ub(5, 0).ub(1, 0).ub(5, 0);
  auto collapsed = w.take();
  fl::SwfBitReader r2(collapsed);
  fl::SwfMatrix m = fl::read_swf_matrix(r2);
  EXPECT_EQ(m.a, 0.0f);
  EXPECT_EQ(m.d, 0.0f);

  tw::SwfBitWriter w3;
  // Scale and rotation are plain factors; only the translation is in twips, so 200 and -40 become
  // 10 and -2.
  tw::write_matrix(w3, tw::MatrixSpec{std::pair{2.0, 0.5}, std::pair{0.25, -0.25}, 200, -40});
  auto full = w3.take();
  fl::SwfBitReader r3(full);
  EXPECT_EQ(fl::read_swf_matrix(r3), (fl::SwfMatrix{2, 0.25f, -0.25f, 0.5f, 10, -2}));
  EXPECT_EQ(r3.byte_pos(), full.size());
}

TEST(SwfRecords, ColorTransformCases) {
  tw::SwfBitWriter w;
  // The add flag comes first and is 0, so only multiply terms follow. They count in steps of
  // 1/256: 128 gives 0.5, and 512 gives 2, which shows that values above 1 are not clamped. Eleven
  // bits are needed because a signed ten-bit field ends at 511.
  w.ub(1, 0).ub(1, 1).ub(4, 11).sb(11, 256).sb(11, 128).sb(11, 0).sb(11, 512);
  auto alpha = w.take();
  fl::SwfBitReader r(alpha);
  auto cx = fl::read_color_transform(r, true);
  EXPECT_EQ(cx.multiply, (fl::Rgba{1, 0.5f, 0, 2}));
  EXPECT_EQ(cx.add, (fl::Rgba{0, 0, 0, 0}));

  // Without alpha the alpha multiply stays 1 and only three terms are read.
  tw::SwfBitWriter w2;
  // The add flag is written before the multiply flag, yet the multiply terms precede the add
  // terms. Add terms are divided by 255, not 256, so 255 gives exactly 1. The 6 + 60 = 66 bits
  // fill nine bytes, and reading an alpha term as well would run into a tenth.
  w2.ub(1, 1).ub(1, 1).ub(4, 10).sb(10, 128).sb(10, 128).sb(10, 128).sb(10, 255).sb(10, -255).sb(
      10, 0);
  auto no_alpha = w2.take();
  fl::SwfBitReader r2(no_alpha);
  auto cx2 = fl::read_color_transform(r2, false);
  EXPECT_EQ(cx2.multiply, (fl::Rgba{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(cx2.add, (fl::Rgba{1, -1, 0, 0}));
  EXPECT_EQ(r2.byte_pos(), no_alpha.size());
}

TEST(SwfRecords, Strings) {
  std::vector<uint8_t> two{0x61, 0x62, 0x00, 0x63, 0x64};
  fl::SwfBitReader r(two);
  EXPECT_EQ(fl::read_swf_string(r), "ab");
  EXPECT_EQ(r.byte_pos(), 3u);

  std::vector<uint8_t> open{0x61, 0x62};
  fl::SwfBitReader r2(open);
  // Without a terminator the string ends with the data, and the position still steps over the zero
  // that was expected there.
  EXPECT_EQ(fl::read_swf_string(r2), "ab");
  EXPECT_EQ(r2.byte_pos(), 3u);

  std::vector<uint8_t> bad{0x61, 0xFF, 0x62, 0x00};
  fl::SwfBitReader r3(bad);
  // The invalid byte becomes U+FFFD, which is EF BF BD in UTF-8. The literal is split because b is
  // a hex digit and would otherwise join the last escape.
  EXPECT_EQ(fl::read_swf_string(r3), "a\xEF\xBF\xBD" "b");
}

TEST(SwfRecords, FillStyleArrays) {
  // DefineShape (version 1) takes 0xFF as the count itself; DefineShape2 reads the u16.
  std::vector<uint8_t> v1{0xFF};
  fl::SwfBitReader r1(v1);
  std::vector<fl::FillStyle> fills;
  std::vector<fl::LineStyle> lines;
  // The data ends right after the count, so the fills come from reads past the end; the count
  // alone decides how many are made.
  fl::read_style_arrays(r1, 1, fills, lines);
  EXPECT_EQ(fills.size(), 255u);

  // 0xFF announces the u16 count 2, then come two solid fills, a line count of 2, and two lines of
  // a u16 width and an RGB colour. Version 2 stores no alpha here, so the reader supplies 1.
  std::vector<uint8_t> v2{0xFF, 0x02, 0x00, 0x00, 1, 2, 3, 0x00, 4, 5, 6, 0x02, 10, 0, 9, 9, 9,
                          60, 0, 8, 8, 8};
  fl::SwfBitReader r2(v2);
  fills.clear();
  lines.clear();
  fl::read_style_arrays(r2, 2, fills, lines);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(std::get<fl::SolidFill>(fills[0]).colour, (fl::Rgba{1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].width, 1.0f);  // 10 twips is below the minimum
  EXPECT_EQ(lines[1].width, 3.0f);
  EXPECT_EQ(r2.byte_pos(), v2.size());
}

TEST(SwfRecords, FillStyleKinds) {
  // Gradient: its first record's colour; further records and the focal point skipped.
  tw::ShapeWriter s(3);
  s.gradient(0x13, {{0, 10, 20, 30, 40}, {255, 1, 1, 1, 1}});
  s.solid(9, 9, 9, 9);
  auto body = s.body(1);
  // Reading starts after the 16-bit shape id, and the bounds must be consumed before the style
  // arrays that follow them.
  fl::SwfBitReader r(body, 16);
  fl::read_swf_rect(r);
  std::vector<fl::FillStyle> fills;
  std::vector<fl::LineStyle> lines;
  fl::read_style_arrays(r, 3, fills, lines);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(std::get<fl::GradientFill>(fills[0]).colour,
            (fl::Rgba{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f}));
  // This proves the skip: if the second gradient record or the focal point were left unread, their
  // bytes would be taken for this fill's type.
  EXPECT_TRUE(std::holds_alternative<fl::SolidFill>(fills[1]));

  std::vector<uint8_t> no_records{0x10, 0x00, 0x00};
  fl::SwfBitReader r2(no_records);
  // With no record to take a colour from, the gradient falls back to opaque black.
  EXPECT_EQ(std::get<fl::GradientFill>(fl::read_fill_style(r2, 3)).colour, (fl::Rgba{0, 0, 0, 1}));

  for (uint8_t type : {0x40, 0x41, 0x42, 0x43}) {
    tw::SwfBitWriter w;
    w.u8(type).u16(7);
    // A bitmap fill's matrix maps bitmap pixels to twips, so its scale is divided by 20 too: 20
    // and 40 become 1 and 2.
    tw::write_matrix(w, tw::MatrixSpec{std::pair{20.0, 40.0}, std::nullopt, 20, 0});
    auto b = w.take();
    fl::SwfBitReader rb(b);
    auto fill = std::get<fl::BitmapFill>(fl::read_fill_style(rb, 3));
    EXPECT_EQ(fill.bitmap_id, 7);
    EXPECT_EQ(fill.repeat, type == 0x40 || type == 0x42);
    EXPECT_EQ(fill.matrix, (fl::SwfMatrix{1, 0, 0, 2, 1, 0}));
  }

  // An unknown type is a transparent solid and reads nothing after the type byte.
  std::vector<uint8_t> unknown{0x77, 0xFF};
  fl::SwfBitReader ru(unknown);
  EXPECT_EQ(std::get<fl::SolidFill>(fl::read_fill_style(ru, 3)).colour, (fl::Rgba{0, 0, 0, 0}));
  EXPECT_EQ(ru.byte_pos(), 1u);
}

TEST(SwfRecords, LineStyle2) {
  // Miter join (skips its limit) with a fill: the solid's colour; a bitmap fill gives white.
  std::vector<uint8_t> body{0x02,                                  // two line styles
                            40,   0, 0x28, 0x00, 0x10, 0x00,        // width 40, miter, has fill
                            0x00, 10, 20, 30, 40,                   // solid fill
                            20,   0, 0x08, 0x00,                    // has fill
                            0x41, 0x01, 0x00, 0x00,                 // bitmap 1, identity
                            };
  std::vector<uint8_t> full{0x00};  // no fill styles
  full.insert(full.end(), body.begin(), body.end());
  fl::SwfBitReader r(full);
  std::vector<fl::FillStyle> fills;
  std::vector<fl::LineStyle> lines;
  fl::read_style_arrays(r, 4, fills, lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].colour, (fl::Rgba{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 40 / 255.0f}));
  EXPECT_EQ(lines[0].width, 2.0f);
  EXPECT_EQ(lines[1].colour, (fl::Rgba{1, 1, 1, 1}));
  EXPECT_EQ(r.byte_pos(), full.size());
}

TEST(SwfRecords, EditTextDefinition) {
  // Five bytes are too few for a definition and give no value, unlike the record readers above,
  // which carry on with zeros past the end.
  EXPECT_FALSE(fl::read_edit_text_definition(std::vector<uint8_t>{1, 0, 0, 0, 0}));

  auto plain = tw::define_edit_text(tw::EditTextSpec{.id = 4, .variable = "score"});
  auto def = fl::read_edit_text_definition(tw::tag_body(plain));
  ASSERT_TRUE(def);
  EXPECT_EQ(def->id, 4);
  EXPECT_FALSE(def->font);
  EXPECT_EQ(def->height, 12.0f);
  EXPECT_EQ(def->colour, (fl::Rgba{1, 1, 1, 1}));
  EXPECT_EQ(def->variable_name, "score");
  EXPECT_EQ(def->initial_text, "");

  tw::EditTextSpec spec{.id = 9, .xmin = -40, .xmax = 2000, .ymin = 20, .ymax = 400};
  spec.font = 3;
  spec.font_height = 360;
  spec.font_class = "Cls";
  spec.colour = {{255, 0, 51, 255}};
  // The class name and the maximum length have no check of their own. They come before checked
  // fields in the tag, so leaving them unread would shift the alignment, margins and strings.
  spec.max_length = 10;
  spec.layout = true;
  spec.align = 2;
  spec.left_margin = 40;
  spec.right_margin = 60;
  spec.indent = 20;
  spec.leading = -40;
  spec.word_wrap = spec.multiline = spec.html = spec.auto_size = true;
  spec.variable = "v";
  spec.text = "hello";
  auto tag = tw::define_edit_text(spec);
  auto full = fl::read_edit_text_definition(tw::tag_body(tag));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->bounds, (fl::SwfRect{-2, 1, 100, 20}));
  EXPECT_EQ(full->font, std::optional<uint16_t>(3));
  // Font height, margins, indent and leading are twips like the bounds: 360 gives 18. Leading is
  // signed, so -40 gives -2 and not a huge value.
  EXPECT_EQ(full->height, 18.0f);
  EXPECT_EQ(full->colour, (fl::Rgba{1, 0, 0.2f, 1}));
  EXPECT_EQ(full->align, 2);
  EXPECT_EQ(full->left_margin, 2.0f);
  EXPECT_EQ(full->right_margin, 3.0f);
  EXPECT_EQ(full->indent, 1.0f);
  EXPECT_EQ(full->leading, -2.0f);
  EXPECT_TRUE(full->word_wrap && full->multiline && full->html && full->auto_size);
  EXPECT_EQ(full->variable_name, "v");
  EXPECT_EQ(full->initial_text, "hello");
}

}  // namespace
