/*
 * Writes movie files byte by byte: bit-packed fields, tags, shapes, fonts and the file header. Tag
 * functions fill a `SwfBitWriter` and pass the result to `swf_tag`, which adds the code and
 * length; `build_movie` joins finished tags behind the header and compresses them if asked.
 * `ShapeWriter` works in two stages, since styles and path records are collected first and turned
 * into bits when the body is requested. Field widths and presence flags are derived from the
 * values, so a flag and the field it announces have to be changed together.
 */
#include "kq-assets/testing/flash/swf_writer.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>

#include <zlib.h>

#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets::testing::flash {

// Bits go in from the highest of the `n` downwards, filling each byte from its top. `bit_` counts
// the bits used in the last byte, and 0 means the next bit opens a new one. On an empty writer,
// ub(5, 3) writes 00011 and leaves the byte 0x18. `n` may be at most 32.
SwfBitWriter& SwfBitWriter::ub(uint32_t n, uint32_t v) {
  for (uint32_t i = 0; i < n; ++i) {
    if (bit_ == 0) out_.push_back(0);
    uint32_t bit = (v >> (n - 1 - i)) & 1u;
    out_.back() = static_cast<uint8_t>(out_.back() | (bit << (7 - bit_)));
    bit_ = (bit_ + 1) & 7;
  }
  return *this;
}

// The low `n` bits of the two's complement form are kept, so -3 in 5 bits is 11101; `n` must be
// wide enough for the sign bit.
SwfBitWriter& SwfBitWriter::sb(uint32_t n, int32_t v) { return ub(n, static_cast<uint32_t>(v)); }

// Values are 16.16 fixed point: 0.5 is stored as 32768.
SwfBitWriter& SwfBitWriter::fb(uint32_t n, double v) {
  return sb(n, static_cast<int32_t>(std::lround(v * 65536.0)));
}

SwfBitWriter& SwfBitWriter::align() {
  // The unused bits of the last byte are already zero, so forgetting the bit position is all the
  // padding needed.
  bit_ = 0;
  return *this;
}

SwfBitWriter& SwfBitWriter::u8(uint8_t v) {
  // Byte-sized fields start on a byte boundary, so one written after loose bits leaves the rest of
  // that byte zero.
  align();
  out_.push_back(v);
  return *this;
}
SwfBitWriter& SwfBitWriter::u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
SwfBitWriter& SwfBitWriter::u32(uint32_t v) {
  return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16));
}
SwfBitWriter& SwfBitWriter::f32(float v) { return u32(std::bit_cast<uint32_t>(v)); }
SwfBitWriter& SwfBitWriter::raw(const Bytes& b) {
  align();
  out_.insert(out_.end(), b.begin(), b.end());
  return *this;
}
SwfBitWriter& SwfBitWriter::cstr(std::string_view s) {
  align();
  out_.insert(out_.end(), s.begin(), s.end());
  out_.push_back(0);
  return *this;
}

// Finds the smallest two's complement width that holds all the values, up to 32. For 200, 8 bits
// reach only 127, so the answer is 9; -1 fits in 1 bit, but 1 needs 2.
uint32_t signed_bits(std::initializer_list<int64_t> values) {
  uint32_t bits = 0;
  for (int64_t v : values) {
    uint32_t n = 1;
    while (n < 32 && (v < -(int64_t{1} << (n - 1)) || v >= (int64_t{1} << (n - 1)))) ++n;
    // Zero is skipped, as the search would give it one bit; a list of zeros yields width 0 and its
    // fields take no space.
    if (v != 0) bits = std::max(bits, n);
  }
  return bits;
}

void write_rect(SwfBitWriter& w, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
  w.align();
  // One width serves all four edges. For 0, 400, 0, 400 it is 10, so the rectangle takes 5 + 40 =
  // 45 bits, padded to 6 bytes.
  uint32_t n = signed_bits({xmin, xmax, ymin, ymax});
  w.ub(5, n).sb(n, xmin).sb(n, xmax).sb(n, ymin).sb(n, ymax).align();
}

void write_matrix(SwfBitWriter& w, const MatrixSpec& m) {
  w.align();
  // Must round exactly as `fb` does, or the width could be too small for the value written. A
  // scale of 1.0 is 65536 and needs 18 bits.
  auto fixed = [](double v) { return static_cast<int64_t>(std::lround(v * 65536.0)); };
  w.ub(1, m.scale ? 1 : 0);
  if (m.scale) {
    uint32_t n = signed_bits({fixed(m.scale->first), fixed(m.scale->second)});
    w.ub(5, n).fb(n, m.scale->first).fb(n, m.scale->second);
  }
  w.ub(1, m.rotate ? 1 : 0);
  if (m.rotate) {
    uint32_t n = signed_bits({fixed(m.rotate->first), fixed(m.rotate->second)});
    w.ub(5, n).fb(n, m.rotate->first).fb(n, m.rotate->second);
  }
  // With no scale, rotation or translation the matrix is 1 + 1 + 5 zero bits, which pads to a
  // single zero byte.
  uint32_t n = signed_bits({m.tx, m.ty});
  w.ub(5, n).sb(n, m.tx).sb(n, m.ty).align();
}

void write_cxform(SwfBitWriter& w, const CxformSpec& c) {
  w.align();
  // A width given in the spec is used as it is; 0 asks for the smallest that fits both sets of
  // terms. A multiplier of 256, meaning 1.0, needs 10 bits. The width field has 4 bits, so 15 is
  // the limit.
  uint32_t n = c.nbits;
  if (n == 0) {
    for (const auto* terms : {&c.mult, &c.add}) {
      if (!*terms) continue;
      for (int32_t v : **terms) n = std::max(n, signed_bits({v}));
    }
  }
  // The add flag comes before the multiply flag, but the multiply terms are written before the add
  // terms.
  w.ub(1, c.add ? 1 : 0).ub(1, c.mult ? 1 : 0).ub(4, n);
  if (c.mult) for (int32_t v : *c.mult) w.sb(n, v);
  if (c.add) for (int32_t v : *c.add) w.sb(n, v);
  w.align();
}

Bytes swf_tag(uint16_t code, const Bytes& body, bool force_long) {
  Bytes out;
  // The low six bits hold the length, and 63 there announces a 32-bit length after the header. A
  // 62-byte body can use the short form; a 63-byte one can't, because its length would read as the
  // marker.
  bool long_form = force_long || body.size() >= 63;
  uint16_t h = static_cast<uint16_t>((code << 6) | (long_form ? 63 : body.size()));
  out.push_back(static_cast<uint8_t>(h));
  out.push_back(static_cast<uint8_t>(h >> 8));
  if (long_form) {
    uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes end_tag() { return swf_tag(0, {}); }
Bytes show_frame() { return swf_tag(1, {}); }

namespace {

// The field order is fixed by the format, and a reader finds each field only through the bits from
// `place_flags`, so both must test the same members.
void write_place_fields(SwfBitWriter& w, const PlaceSpec& p) {
  if (p.character_id) w.u16(*p.character_id);
  if (p.matrix) write_matrix(w, *p.matrix);
  if (p.cxform) write_cxform(w, *p.cxform);
  if (p.ratio) w.u16(*p.ratio);
  if (p.name) w.cstr(*p.name);
  if (p.clip_depth) w.u16(*p.clip_depth);
}

uint8_t place_flags(const PlaceSpec& p) {
  return static_cast<uint8_t>((p.move ? 0x01 : 0) | (p.character_id ? 0x02 : 0) |
                              (p.matrix ? 0x04 : 0) | (p.cxform ? 0x08 : 0) |
                              (p.ratio ? 0x10 : 0) | (p.name ? 0x20 : 0) |
                              (p.clip_depth ? 0x40 : 0));
}

}  // namespace

Bytes place_object2(const PlaceSpec& p) {
  SwfBitWriter w;
  w.u8(place_flags(p)).u16(p.depth);
  write_place_fields(w, p);
  return swf_tag(26, w.take());
}

Bytes place_object3(const PlaceSpec& p) {
  SwfBitWriter w;
  uint8_t flags2 = static_cast<uint8_t>((p.filters.empty() ? 0 : 0x01) |
                                        (p.blend_mode ? 0x02 : 0) | (p.class_name ? 0x08 : 0));
  w.u8(place_flags(p)).u8(flags2).u16(p.depth);
  // The class name stands ahead of the character id, unlike the filters and blend mode, which
  // follow all the common fields.
  if (p.class_name) w.cstr(*p.class_name);
  write_place_fields(w, p);
  // No count is added here, so the filter bytes must already hold the complete list.
  if (!p.filters.empty()) w.raw(p.filters);
  if (p.blend_mode) w.u8(*p.blend_mode);
  return swf_tag(70, w.take());
}

Bytes place_object(uint16_t character_id, uint16_t depth, const MatrixSpec& m,
                   std::optional<CxformSpec> cx) {
  SwfBitWriter w;
  w.u16(character_id).u16(depth);
  write_matrix(w, m);
  // This older tag has no flags; a reader knows there is a colour transform because bytes remain
  // in the tag.
  if (cx) write_cxform(w, *cx);
  return swf_tag(4, w.take());
}

Bytes remove_object(uint16_t character_id, uint16_t depth) {
  SwfBitWriter w;
  w.u16(character_id).u16(depth);
  return swf_tag(5, w.take());
}

Bytes remove_object2(uint16_t depth) {
  SwfBitWriter w;
  w.u16(depth);
  return swf_tag(28, w.take());
}

Bytes do_action(const Bytes& actions) { return swf_tag(12, actions); }

Bytes do_init_action(uint16_t sprite_id, const Bytes& actions) {
  SwfBitWriter w;
  w.u16(sprite_id).raw(actions);
  return swf_tag(59, w.take());
}

Bytes frame_label(std::string_view name) {
  SwfBitWriter w;
  w.cstr(name);
  return swf_tag(43, w.take());
}

Bytes define_sprite(uint16_t id, uint16_t frame_count, const std::vector<Bytes>& inner,
                    bool no_end) {
  SwfBitWriter w;
  w.u16(id).u16(frame_count);
  for (const Bytes& t : inner) w.raw(t);
  // A sprite's tag list has its own end tag, separate from the movie's; `no_end` leaves it out.
  // The frame count is written as given, not counted from the inner tags.
  if (!no_end) w.raw(end_tag());
  return swf_tag(39, w.take());
}

Bytes export_assets(const std::vector<std::pair<uint16_t, std::string>>& names) {
  SwfBitWriter w;
  w.u16(static_cast<uint16_t>(names.size()));
  for (const auto& [id, name] : names) w.u16(id).cstr(name);
  return swf_tag(56, w.take());
}

Bytes import_assets(std::string_view url, const std::vector<std::pair<uint16_t, std::string>>& names,
                    bool version2) {
  SwfBitWriter w;
  w.cstr(url);
  if (version2) w.u8(1).u8(0);
  w.u16(static_cast<uint16_t>(names.size()));
  for (const auto& [id, name] : names) w.u16(id).cstr(name);
  return swf_tag(version2 ? 71 : 57, w.take());
}

Bytes external_image(uint16_t id, uint16_t format, uint16_t width, uint16_t height,
                     std::string_view first, std::optional<std::string> second, bool second_form) {
  SwfBitWriter w;
  w.u16(id);
  if (second_form) w.u16(0);
  w.u16(format).u16(width).u16(height);
  // Names carry a one-byte length and no terminator, so they may hold at most 255 bytes.
  w.u8(static_cast<uint8_t>(first.size())).raw(Bytes(first.begin(), first.end()));
  if (second) w.u8(static_cast<uint8_t>(second->size())).raw(Bytes(second->begin(), second->end()));
  return swf_tag(second_form ? 1009 : 1001, w.take());
}

Bytes sub_image(uint16_t id, uint16_t parent, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1) {
  SwfBitWriter w;
  w.u16(id).u16(parent).u16(x0).u16(y0).u16(x1).u16(y1);
  return swf_tag(1008, w.take());
}

Bytes define_edit_text(const EditTextSpec& e) {
  SwfBitWriter w;
  w.u16(e.id);
  write_rect(w, e.xmin, e.xmax, e.ymin, e.ymax);
  uint8_t flags1 = static_cast<uint8_t>((e.text ? 0x80 : 0) | (e.word_wrap ? 0x40 : 0) |
                                        (e.multiline ? 0x20 : 0) | (e.colour ? 0x04 : 0) |
                                        (e.max_length ? 0x02 : 0) | (e.font ? 0x01 : 0));
  uint8_t flags2 = static_cast<uint8_t>((e.font_class ? 0x80 : 0) | (e.auto_size ? 0x40 : 0) |
                                        (e.layout ? 0x20 : 0) | (e.html ? 0x02 : 0));
  w.u8(flags1).u8(flags2);
  if (e.font) {
    w.u16(*e.font);
    if (e.font_class) w.cstr(*e.font_class);
    w.u16(e.font_height);
  } else if (e.font_class) {
    w.cstr(*e.font_class);
  }
  if (e.colour) for (uint8_t c : *e.colour) w.u8(c);
  if (e.max_length) w.u16(*e.max_length);
  if (e.layout) w.u8(e.align).u16(e.left_margin).u16(e.right_margin).u16(e.indent).i16(e.leading);
  // The variable name has no flag, so it is always written, as a lone NUL when empty.
  w.cstr(e.variable);
  if (e.text) w.cstr(*e.text);
  return swf_tag(37, w.take());
}

Bytes define_font2(const FontSpec& f) {
  SwfBitWriter w;
  uint8_t flags = static_cast<uint8_t>((f.layout ? 0x80 : 0) | (f.wide_offsets ? 0x08 : 0) |
                                       (f.wide_codes ? 0x04 : 0) | (f.italic ? 0x02 : 0) |
                                       (f.bold ? 0x01 : 0));
  w.u16(f.id).u8(flags).u8(0).u8(static_cast<uint8_t>(f.name.size()));
  w.raw(Bytes(f.name.begin(), f.name.end()));
  uint16_t n = static_cast<uint16_t>(f.codes.size());
  w.u16(n);
  // No glyph shapes: every offset points at the code table.
  uint32_t width = f.wide_offsets ? 4 : 2;
  // Offsets count from the start of the offset table itself, which has one entry per glyph plus
  // one for the code table. Two glyphs with narrow offsets give (2 + 1) * 2 = 6.
  uint32_t table = (uint32_t{n} + 1) * width;
  auto offset = [&](uint32_t v) {
    if (f.wide_offsets) w.u32(v);
    else w.u16(static_cast<uint16_t>(v));
  };
  for (uint16_t i = 0; i < n; ++i) offset(table);
  // The closing entry locates the code table; it is left out for a font with neither glyphs nor
  // layout.
  if (n > 0 || f.layout) offset(table);
  for (uint16_t c : f.codes) {
    if (f.wide_codes) w.u16(c);
    else w.u8(static_cast<uint8_t>(c));
  }
  if (f.layout) {
    w.u16(static_cast<uint16_t>(f.ascent)).u16(static_cast<uint16_t>(f.descent)).i16(f.leading);
    // Advances are matched to glyphs by position, so the list should be as long as `codes`.
    for (int16_t a : f.advances) w.i16(a);
  }
  return swf_tag(f.code, w.take());
}

Bytes font_texture_body(const FontTextureSpec& t) {
  SwfBitWriter w;
  w.u32(7).u16(0).u8(static_cast<uint8_t>(t.file_name.size()));
  w.raw(Bytes(t.file_name.begin(), t.file_name.end()));
  w.u16(t.width).u16(t.height).u8(t.pad).u16(t.nominal);
  w.u16(static_cast<uint16_t>(t.glyphs.size()));
  for (const auto& g : t.glyphs) {
    w.f32(g.left).f32(g.top).f32(g.right).f32(g.bottom).f32(g.origin_x).f32(g.origin_y);
  }
  w.u16(static_cast<uint16_t>(t.fonts.size()));
  for (const auto& [id, pairs] : t.fonts) {
    w.u16(id).u16(static_cast<uint16_t>(pairs.size()));
    for (const auto& [glyph, tex] : pairs) w.u16(glyph).u16(tex);
  }
  return w.take();
}

Bytes font_texture(const FontTextureSpec& t) { return swf_tag(1002, font_texture_body(t)); }

ShapeWriter& ShapeWriter::bounds(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
  bounds_[0] = xmin;
  bounds_[1] = xmax;
  bounds_[2] = ymin;
  bounds_[3] = ymax;
  return *this;
}

// Fills wait in a pending list until a style block is written. Alpha is stored from version 3 on
// and dropped below that.
ShapeWriter& ShapeWriter::solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  pending_fills_.insert(pending_fills_.end(), {0x00, r, g, b});
  if (version_ >= 3) pending_fills_.push_back(a);
  ++fill_count_;
  return *this;
}

ShapeWriter& ShapeWriter::bitmap_fill(uint16_t bitmap_id, uint8_t type, const MatrixSpec& m) {
  SwfBitWriter w;
  w.u8(type).u16(bitmap_id);
  write_matrix(w, m);
  Bytes b = w.take();
  pending_fills_.insert(pending_fills_.end(), b.begin(), b.end());
  ++fill_count_;
  return *this;
}

ShapeWriter& ShapeWriter::gradient(uint8_t type, const std::vector<std::array<uint8_t, 5>>& records) {
  SwfBitWriter w;
  w.u8(type);
  write_matrix(w, MatrixSpec{});
  w.u8(static_cast<uint8_t>(records.size()));
  for (const auto& r : records) {
    w.u8(r[0]).u8(r[1]).u8(r[2]).u8(r[3]);
    if (version_ >= 3) w.u8(r[4]);
  }
  // A focal gradient ends with an 8.8 focal point; 0 puts it at the centre.
  if (type == 0x13) w.u16(0);
  Bytes b = w.take();
  pending_fills_.insert(pending_fills_.end(), b.begin(), b.end());
  ++fill_count_;
  return *this;
}

ShapeWriter& ShapeWriter::line(uint16_t width, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  pending_lines_.push_back(static_cast<uint8_t>(width));
  pending_lines_.push_back(static_cast<uint8_t>(width >> 8));
  // Version 4 line styles have two flag bytes between the width and the colour.
  if (version_ == 4) pending_lines_.insert(pending_lines_.end(), {0, 0});
  pending_lines_.insert(pending_lines_.end(), {r, g, b});
  if (version_ >= 3) pending_lines_.push_back(a);
  ++line_count_;
  return *this;
}

ShapeWriter& ShapeWriter::move_to(int32_t x, int32_t y) {
  capture_first();
  // Moves store absolute coordinates, while edges store distances from the pen; that is why each
  // drawing call must update the pen.
  records_.push_back(rec(0, x, y));
  pen_x_ = x;
  pen_y_ = y;
  return *this;
}

ShapeWriter& ShapeWriter::styles(std::optional<uint32_t> f0, std::optional<uint32_t> f1,
                                 std::optional<uint32_t> ln) {
  capture_first();
  Record r = rec(1);
  r.f0 = f0;
  r.f1 = f1;
  r.ln = ln;
  records_.push_back(r);
  return *this;
}

ShapeWriter& ShapeWriter::line_to(int32_t x, int32_t y) {
  capture_first();
  records_.push_back(rec(2, x - pen_x_, y - pen_y_));
  pen_x_ = x;
  pen_y_ = y;
  return *this;
}

ShapeWriter& ShapeWriter::curve_to(int32_t cx, int32_t cy, int32_t x, int32_t y) {
  capture_first();
  // The control point is relative to the pen and the end point relative to the control point. From
  // (0, 0), curve_to(200, -100, 400, 0) stores (200, -100) and (200, 100).
  records_.push_back(rec(3, cx - pen_x_, cy - pen_y_, x - cx, y - cy));
  pen_x_ = x;
  pen_y_ = y;
  return *this;
}

// Writes the pending fills and lines, then empties them, so the next call holds only styles added
// since. A count of 255 or more is written as 0xFF and a 16-bit count; for fills this needs
// version 2.
void ShapeWriter::write_styles(SwfBitWriter& w) {
  if (fill_count_ >= 0xFF && version_ >= 2) w.u8(0xFF).u16(static_cast<uint16_t>(fill_count_));
  else w.u8(static_cast<uint8_t>(fill_count_));
  w.raw(pending_fills_);
  if (line_count_ >= 0xFF) w.u8(0xFF).u16(static_cast<uint16_t>(line_count_));
  else w.u8(static_cast<uint8_t>(line_count_));
  w.raw(pending_lines_);
  pending_fills_.clear();
  pending_lines_.clear();
  fill_count_ = line_count_ = 0;
}

// The first path record closes the shape's initial style lists. Styles added later stay pending
// until `new_styles` puts them into a record, so initial styles must be added before any drawing.
void ShapeWriter::capture_first() {
  if (captured_) return;
  SwfBitWriter w;
  write_styles(w);
  first_styles_ = w.take();
  captured_ = true;
}

ShapeWriter& ShapeWriter::new_styles(std::optional<uint32_t> fill0) {
  capture_first();
  Record r = rec(4);
  r.f0 = fill0;
  SwfBitWriter w;
  write_styles(w);
  // These widths must match `fb` and `lb` in `body`, which go on encoding the style indices after
  // the change.
  w.u8(0x44);  // 4 fill bits, 4 line bits
  r.styles = w.take();
  records_.push_back(std::move(r));
  return *this;
}

Bytes ShapeWriter::body(uint16_t id) {
  SwfBitWriter w;
  w.u16(id);
  write_rect(w, bounds_[0], bounds_[1], bounds_[2], bounds_[3]);
  if (version_ == 4) {
    // Version 4 has a second rectangle for the edges without line thickness, here the same as the
    // first, and then a flags byte.
    write_rect(w, bounds_[0], bounds_[1], bounds_[2], bounds_[3]);
    w.u8(0);
  }
  // A shape with no records has not captured its styles yet. After this call, repeated calls give
  // the same bytes for the same id.
  capture_first();
  w.raw(first_styles_);
  // Four bits per index limit a style block to 15 usable fills and 15 lines, as index 0 means no
  // style.
  const uint32_t fb = 4, lb = 4;
  w.u8(static_cast<uint8_t>((fb << 4) | lb));
  for (const Record& r : records_) {
    switch (r.kind) {
      case 0: {
        uint32_t n = std::max<uint32_t>(1, signed_bits({r.a, r.b}));
        // Of the five state flags only the last, for a move, is set.
        w.ub(1, 0).ub(5, 0b00001).ub(5, n).sb(n, r.a).sb(n, r.b);
        break;
      }
      case 1:
        w.ub(1, 0).ub(1, 0).ub(1, r.ln ? 1 : 0).ub(1, r.f1 ? 1 : 0).ub(1, r.f0 ? 1 : 0).ub(1, 0);
        if (r.f0) w.ub(fb, *r.f0);
        if (r.f1) w.ub(fb, *r.f1);
        if (r.ln) w.ub(lb, *r.ln);
        break;
      case 2: {
        uint32_t n = std::max<uint32_t>(2, signed_bits({r.a, r.b}));
        // The stored width is two less than the real one, which is why edges use at least 2 bits;
        // the 4-bit field allows 2 to 17.
        w.ub(1, 1).ub(1, 1).ub(4, n - 2);
        // A line along one axis leaves out the zero distance and says which axis it keeps. A line
        // of length zero takes the vertical form.
        if (r.a != 0 && r.b != 0) w.ub(1, 1).sb(n, r.a).sb(n, r.b);
        else if (r.a == 0) w.ub(1, 0).ub(1, 1).sb(n, r.b);
        else w.ub(1, 0).ub(1, 0).sb(n, r.a);
        break;
      }
      case 3: {
        uint32_t n = std::max<uint32_t>(2, signed_bits({r.a, r.b, r.c, r.d}));
        w.ub(1, 1).ub(1, 0).ub(4, n - 2).sb(n, r.a).sb(n, r.b).sb(n, r.c).sb(n, r.d);
        break;
      }
      case 4:
        w.ub(1, 0).ub(1, 1).ub(1, 0).ub(1, 0).ub(1, r.f0 ? 1 : 0).ub(1, 0);
        if (r.f0) w.ub(fb, *r.f0);
        // The style bytes start on a byte boundary, and `raw` pads up to it after the index bits.
        w.raw(r.styles);
        break;
    }
  }
  w.ub(6, 0);  // end record
  return w.take();
}

Bytes ShapeWriter::tag(uint16_t id) {
  // Indexed by version, 0 to 4; versions 0 and 1 share a code.
  static constexpr uint16_t kCodes[] = {2, 2, 22, 32, 83};
  return swf_tag(kCodes[version_], body(id));
}

Bytes rect_shape(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 std::array<uint8_t, 4> rgba, int version) {
  ShapeWriter s(version);
  s.bounds(x0, x1, y0, y1).solid(rgba[0], rgba[1], rgba[2], rgba[3]);
  // With y growing downwards the path runs clockwise, so the inside lies to the right of each
  // edge, the side fill 1 paints. This assumes x0 < x1 and y0 < y1.
  s.move_to(x0, y0).styles(std::nullopt, 1, std::nullopt);
  s.line_to(x1, y0).line_to(x1, y1).line_to(x0, y1).line_to(x0, y0);
  return s.tag(id);
}

Bytes build_movie(const MovieSpec& m) {
  SwfBitWriter header;
  write_rect(header, 0, m.width, 0, m.height);
  header.u16(m.frame_rate).u16(m.frame_count);
  Bytes body = header.take();
  for (const Bytes& t : m.tags) body.insert(body.end(), t.begin(), t.end());
  if (!m.no_end) {
    Bytes e = end_tag();
    body.insert(body.end(), e.begin(), e.end());
  }
  // The length covers the 8 header bytes and the body before compression, even in a compressed
  // file, unless the spec states another.
  uint32_t declared = m.declared_length.value_or(static_cast<uint32_t>(body.size() + 8));
  // Takes the first three characters, so the signature must have at least three.
  Bytes out(m.signature.begin(), m.signature.begin() + 3);
  out.push_back(m.version);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(declared >> (8 * i)));
  if (m.signature[0] == 'C') {
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    // The buffer starts at the worst-case size; `compress2` replaces `size` with the bytes used,
    // and the resize trims the rest. The 8 header bytes stay uncompressed.
    Bytes packed(size);
    if (compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()), 9) != Z_OK) {
      throw std::runtime_error("compress2 failed");
    }
    packed.resize(size);
    out.insert(out.end(), packed.begin(), packed.end());
  } else {
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

Bytes wrap_movie(const Bytes& movie) {
  return build_ucfx({ucfx_leaf("data", movie)});
}

}  // namespace kq::assets::testing::flash

namespace kq::assets::testing::flash {
Bytes tag_body(const Bytes& tag) {
  if (tag.size() < 2) return {};
  // A long-form header is 2 + 4 bytes. If the tag ends inside it, the start is clamped to the end
  // and the body is empty.
  size_t header = (tag[0] & 63) == 63 ? 6 : 2;
  return Bytes(tag.begin() + static_cast<ptrdiff_t>(std::min(header, tag.size())), tag.end());
}
}  // namespace kq::assets::testing::flash

namespace kq::assets::testing::flash {
Bytes action(uint8_t code, const Bytes& payload) {
  Bytes out{code};
  // Codes below 0x80 have no length or payload, so a payload passed with one is ignored.
  if (code >= 0x80) {
    out.push_back(static_cast<uint8_t>(payload.size()));
    out.push_back(static_cast<uint8_t>(payload.size() >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
  }
  return out;
}

Bytes action_block(const std::vector<Bytes>& records) {
  Bytes out;
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  // The zero byte is the End action that closes the block.
  out.push_back(0);
  return out;
}
}  // namespace kq::assets::testing::flash
