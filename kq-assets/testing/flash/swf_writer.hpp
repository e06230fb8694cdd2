#pragma once
// Assembles Flash movies for tests: bit-packed records, tags, shapes, sprites, fonts, font
// textures and edit texts, whole movies stored or zlib-compressed, wrapped in a UCFX file.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The specs below are meant for designated initializers naming only the fields a test sets;
// GCC 12 warns about every field left to its default there.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kq::assets::testing::flash {

using Bytes = std::vector<uint8_t>;

class SwfBitWriter {
 public:
  SwfBitWriter& ub(uint32_t n, uint32_t v);
  SwfBitWriter& sb(uint32_t n, int32_t v);
  // 16.16 fixed point.
  SwfBitWriter& fb(uint32_t n, double v);
  SwfBitWriter& align();
  SwfBitWriter& u8(uint8_t v);
  SwfBitWriter& u16(uint16_t v);
  SwfBitWriter& i16(int16_t v) { return u16(static_cast<uint16_t>(v)); }
  SwfBitWriter& u32(uint32_t v);
  SwfBitWriter& f32(float v);
  SwfBitWriter& raw(const Bytes& b);
  SwfBitWriter& cstr(std::string_view s);
  const Bytes& bytes() {
    align();
    return out_;
  }
  Bytes take() {
    align();
    return std::move(out_);
  }

 private:
  Bytes out_;
  uint32_t bit_ = 0;  // bits used in the last byte (0 when aligned)
};

// The fewest bits that hold every value as a signed field.
uint32_t signed_bits(std::initializer_list<int64_t> values);

// RECT in twips, written in the file's order Xmin, Xmax, Ymin, Ymax.
void write_rect(SwfBitWriter& w, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
struct MatrixSpec {
  std::optional<std::pair<double, double>> scale;   // a, d
  std::optional<std::pair<double, double>> rotate;  // b, c
  int32_t tx = 0, ty = 0;                           // twips
};
void write_matrix(SwfBitWriter& w, const MatrixSpec& m);
struct CxformSpec {
  std::optional<std::vector<int32_t>> mult;  // r, g, b (, a), 8.8
  std::optional<std::vector<int32_t>> add;   // r, g, b (, a), 0..255
  uint32_t nbits = 0;                        // 0: the fewest that hold the terms
};
void write_cxform(SwfBitWriter& w, const CxformSpec& c);

// One tag: the short header form, or the long form when the body is 63 bytes or more (or
// `force_long`).
Bytes swf_tag(uint16_t code, const Bytes& body, bool force_long = false);
Bytes end_tag();
Bytes show_frame();

struct PlaceSpec {
  uint16_t depth = 1;
  std::optional<uint16_t> character_id;
  std::optional<MatrixSpec> matrix;
  std::optional<CxformSpec> cxform;
  std::optional<std::string> name;
  std::optional<uint16_t> clip_depth;
  std::optional<uint16_t> ratio;
  bool move = false;
  std::optional<uint8_t> blend_mode;  // PlaceObject3 only
  std::optional<std::string> class_name;  // PlaceObject3 only
  Bytes filters;                      // PlaceObject3 only: the filter list (count byte first)
};
Bytes place_object2(const PlaceSpec& p);
Bytes place_object3(const PlaceSpec& p);
Bytes place_object(uint16_t character_id, uint16_t depth, const MatrixSpec& m,
                   std::optional<CxformSpec> cx = std::nullopt);
Bytes remove_object(uint16_t character_id, uint16_t depth);
Bytes remove_object2(uint16_t depth);
Bytes do_action(const Bytes& actions);
Bytes do_init_action(uint16_t sprite_id, const Bytes& actions);
Bytes frame_label(std::string_view name);
// A DefineSprite holding the given inner tags (an End tag is added unless `no_end`).
Bytes define_sprite(uint16_t id, uint16_t frame_count, const std::vector<Bytes>& inner,
                    bool no_end = false);
Bytes export_assets(const std::vector<std::pair<uint16_t, std::string>>& names);
Bytes import_assets(std::string_view url, const std::vector<std::pair<uint16_t, std::string>>& names,
                    bool version2 = false);
Bytes external_image(uint16_t id, uint16_t format, uint16_t width, uint16_t height,
                     std::string_view first, std::optional<std::string> second,
                     bool second_form = false);
Bytes sub_image(uint16_t id, uint16_t parent, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1);

struct EditTextSpec {
  uint16_t id = 1;
  int32_t xmin = 0, xmax = 2000, ymin = 0, ymax = 400;  // twips
  std::optional<uint16_t> font;
  uint16_t font_height = 240;  // twips
  std::optional<std::string> font_class;
  std::optional<std::array<uint8_t, 4>> colour;
  std::optional<uint16_t> max_length;
  bool layout = false;
  uint8_t align = 0;
  uint16_t left_margin = 0, right_margin = 0, indent = 0;
  int16_t leading = 0;
  bool word_wrap = false, multiline = false, html = false, auto_size = false;
  std::string variable;
  std::optional<std::string> text;
};
Bytes define_edit_text(const EditTextSpec& e);

struct FontSpec {
  uint16_t id = 1;
  std::string name;  // written byte for byte
  bool bold = false, italic = false;
  bool wide_codes = true;
  bool wide_offsets = false;
  std::vector<uint16_t> codes;  // glyph i has codes[i]
  bool layout = false;
  int16_t ascent = 0, descent = 0, leading = 0;  // font units (em × 20480)
  std::vector<int16_t> advances;
  uint16_t code = 48;  // DefineFont2 or DefineFont3
};
Bytes define_font2(const FontSpec& f);

struct TextureGlyphSpec {
  float left = 0, top = 0, right = 0, bottom = 0, origin_x = 0, origin_y = 0;
};
struct FontTextureSpec {
  std::string file_name = "fonts.dds";
  uint16_t width = 256, height = 256;
  uint8_t pad = 2;
  uint16_t nominal = 48;
  std::vector<TextureGlyphSpec> glyphs;
  // Per font: id and (glyph index, texture glyph index) pairs.
  std::vector<std::pair<uint16_t, std::vector<std::pair<uint16_t, uint16_t>>>> fonts;
};
Bytes font_texture_body(const FontTextureSpec& t);
Bytes font_texture(const FontTextureSpec& t);

// A shape's records, written with the fewest bits.
class ShapeWriter {
 public:
  explicit ShapeWriter(int version = 3) : version_(version) {}
  ShapeWriter& bounds(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
  // Styles of the next style array (the first, or the one a `new_styles` record writes).
  ShapeWriter& solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
  ShapeWriter& bitmap_fill(uint16_t bitmap_id, uint8_t type, const MatrixSpec& m);
  ShapeWriter& gradient(uint8_t type, const std::vector<std::array<uint8_t, 5>>& records);
  ShapeWriter& line(uint16_t width_twips, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
  // Records (coordinates in twips).
  ShapeWriter& move_to(int32_t x, int32_t y);
  ShapeWriter& styles(std::optional<uint32_t> fill0, std::optional<uint32_t> fill1,
                      std::optional<uint32_t> line);
  ShapeWriter& line_to(int32_t x, int32_t y);
  ShapeWriter& curve_to(int32_t cx, int32_t cy, int32_t x, int32_t y);
  // A StyleChangeRecord with StateNewStyles: the styles added since the last array are written.
  ShapeWriter& new_styles(std::optional<uint32_t> fill0 = std::nullopt);
  // The tag body: id, bounds, styles, records and the end record.
  Bytes body(uint16_t id);
  // The whole DefineShape tag of the writer's version.
  Bytes tag(uint16_t id);

 private:
  void write_styles(SwfBitWriter& w);
  // The first style array is the one given before the first record.
  void capture_first();
  bool captured_ = false;
  Bytes first_styles_;
  struct Record {
    int kind = 0;  // 0 move, 1 styles, 2 line, 3 curve, 4 new styles
    int32_t a = 0, b = 0, c = 0, d = 0;
    std::optional<uint32_t> f0, f1, ln;
    Bytes styles;
  };
  static Record rec(int kind, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
    Record r;
    r.kind = kind;
    r.a = a;
    r.b = b;
    r.c = c;
    r.d = d;
    return r;
  }
  int version_;
  int32_t bounds_[4] = {0, 0, 0, 0};
  Bytes pending_fills_, pending_lines_;
  uint32_t fill_count_ = 0, line_count_ = 0;
  std::vector<Record> records_;
  int32_t pen_x_ = 0, pen_y_ = 0;
};

// A rectangle shape of one solid colour (twips), with fill1 = 1 drawn clockwise.
Bytes rect_shape(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 std::array<uint8_t, 4> rgba, int version = 3);

struct MovieSpec {
  std::string signature = "FWS";
  uint8_t version = 8;
  int32_t width = 11000, height = 8000;  // twips
  uint16_t frame_rate = 30 * 256;
  uint16_t frame_count = 1;
  std::vector<Bytes> tags;  // an End tag is added unless `no_end`
  bool no_end = false;
  // The declared length; by default the whole movie's length.
  std::optional<uint32_t> declared_length;
};
// The movie bytes: stored for "FWS" and "GFX", zlib-compressed from offset 8 for "CWS" and
// "CFX".
Bytes build_movie(const MovieSpec& m);
// A UCFX file whose one top-level "data" section holds the movie.
Bytes wrap_movie(const Bytes& movie);

}  // namespace kq::assets::testing::flash

namespace kq::assets::testing::flash {
// The body of one tag written by `swf_tag` (its short or long header removed).
Bytes tag_body(const Bytes& tag);
}  // namespace kq::assets::testing::flash

namespace kq::assets::testing::flash {
// One action record: the code, and for codes from 0x80 the u16 length and the payload.
Bytes action(uint8_t code, const Bytes& payload = {});
// The records one after another, then the End action: a DoAction or DoInitAction body.
Bytes action_block(const std::vector<Bytes>& records);
}  // namespace kq::assets::testing::flash
