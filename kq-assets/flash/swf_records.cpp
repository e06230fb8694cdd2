/*
 * Decodes the basic records inside tag bodies (numbers, strings, rectangles, matrices, colours,
 * styles) and combines transforms. The record readers share the caller's bit reader and advance
 * it, so calls must follow the file's field order, and fields nobody uses are still read or
 * skipped to keep later ones in place. The style arrays build on the fill reader, which builds on
 * the matrix and colour readers. Byte reads first align the position, while bit reads go on from
 * wherever the last one stopped.
 */
#include "kq-assets/flash/swf_records.hpp"

#include <algorithm>

#include "kq-assets/flash/utf8.hpp"

namespace kq::assets::flash {

// The outer matrix also transforms the inner translation: an outer scale of 2 with tx 1 over an
// inner tx of 5 gives 2 * 5 + 1 = 11.
SwfMatrix compose(const SwfMatrix& w, const SwfMatrix& o) {
  return SwfMatrix{
      w.a * o.a + w.c * o.b,          w.b * o.a + w.d * o.b,          w.a * o.c + w.c * o.d,
      w.b * o.c + w.d * o.d,          w.a * o.tx + w.c * o.ty + w.tx, w.b * o.tx + w.d * o.ty + w.ty,
  };
}

namespace {
// The argument order matters for NaN: std::max(0.0f, NaN) returns its first argument, so NaN comes
// out as 0.
float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
}  // namespace

Rgba ColorTransform::apply(Rgba c) const {
  return {clamp01(c.r * multiply.r + add.r), clamp01(c.g * multiply.g + add.g),
          clamp01(c.b * multiply.b + add.b), clamp01(c.a * multiply.a + add.a)};
}

// Substitutes the inner result into the outer formula without clamping in between. For a colour of
// 1, an inner add of 1 and an outer multiply of 0.5 give 1, where two separate apply calls would
// clamp to 1 first and give 0.5.
ColorTransform compose(const ColorTransform& k, const ColorTransform& o) {
  ColorTransform c;
  c.multiply = {o.multiply.r * k.multiply.r, o.multiply.g * k.multiply.g,
                o.multiply.b * k.multiply.b, o.multiply.a * k.multiply.a};
  c.add = {o.add.r * k.multiply.r + k.add.r, o.add.g * k.multiply.g + k.add.g,
           o.add.b * k.multiply.b + k.add.b, o.add.a * k.multiply.a + k.add.a};
  return c;
}

// The position advances even beyond the body, where bits read as zero. For the byte 0xB0
// (10110000), ub(1) gives 1 and a following ub(3) gives 3.
uint32_t SwfBitReader::ub(uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t byte = pos_ >> 3;
    uint32_t bit = (byte_at(byte) >> (7 - (pos_ & 7))) & 1u;
    v = (v << 1) | bit;
    ++pos_;
  }
  return v;
}

int32_t SwfBitReader::sb(uint32_t n) {
  if (n == 0) return 0;
  uint32_t v = ub(n);
  // Extends the sign from the top bit read: 3 bits 110 give 6, and setting the bits above them
  // gives -2. The test for 32 avoids a shift by the full width, which is undefined.
  if (n < 32 && (v & (1u << (n - 1)))) v |= ~((1u << n) - 1);
  return static_cast<int32_t>(v);
}

// Aligning first drops what is left of a partly read byte.
uint8_t SwfBitReader::u8() {
  align();
  uint8_t v = byte_at(pos_ >> 3);
  pos_ += 8;
  return v;
}

uint16_t SwfBitReader::u16() {
  uint16_t lo = u8();
  uint16_t hi = u8();
  return static_cast<uint16_t>(lo | (hi << 8));
}

uint32_t SwfBitReader::u32() {
  uint32_t lo = u16();
  uint32_t hi = u16();
  return lo | (hi << 16);
}

std::string read_swf_string(SwfBitReader& r) {
  r.align();
  auto body = r.body();
  uint64_t p = r.byte_pos();
  uint64_t end = p;
  while (end < body.size() && body[end] != 0) ++end;
  std::string s;
  if (p < body.size()) s = lossy_utf8(body.subspan(p, end - p));
  uint64_t len = p < body.size() ? end - p : 0;
  // Steps over the terminator as well. Without one the position ends one byte past the body, so
  // past_end() tells that the string was cut short.
  r.set_bit_pos((p + len + 1) * 8);
  return s;
}

namespace {
float twips(int32_t v) { return static_cast<float>(v) / 20.0f; }
}  // namespace

SwfRect read_swf_rect(SwfBitReader& r) {
  r.align();
  // A record of zero bits would take five bits, padded to one byte, so this moves the position
  // just as a full read would.
  if (r.byte_pos() >= r.body().size()) {
    r.skip_bytes(1);
    return {};
  }
  uint32_t nbits = r.ub(5);
  // Read in the file's order, which differs from the order of the fields returned below.
  int32_t xmin = r.sb(nbits), xmax = r.sb(nbits), ymin = r.sb(nbits), ymax = r.sb(nbits);
  r.align();
  return {twips(xmin), twips(ymin), twips(xmax), twips(ymax)};
}

ColorTransform read_color_transform(SwfBitReader& r, bool with_alpha) {
  r.align();
  ColorTransform cx;
  if (r.byte_pos() >= r.body().size()) {
    r.skip_bytes(1);
    return cx;
  }
  bool has_add = r.ub(1) != 0;
  bool has_mult = r.ub(1) != 0;
  uint32_t nbits = r.ub(4);
  // The multiply terms come first although their flag comes second. A stored 256 means 1.0 here,
  // while 255 means 1.0 for the add terms.
  if (has_mult) {
    cx.multiply.r = static_cast<float>(r.sb(nbits)) / 256.0f;
    cx.multiply.g = static_cast<float>(r.sb(nbits)) / 256.0f;
    cx.multiply.b = static_cast<float>(r.sb(nbits)) / 256.0f;
    if (with_alpha) cx.multiply.a = static_cast<float>(r.sb(nbits)) / 256.0f;
  }
  if (has_add) {
    cx.add.r = static_cast<float>(r.sb(nbits)) / 255.0f;
    cx.add.g = static_cast<float>(r.sb(nbits)) / 255.0f;
    cx.add.b = static_cast<float>(r.sb(nbits)) / 255.0f;
    if (with_alpha) cx.add.a = static_cast<float>(r.sb(nbits)) / 255.0f;
  }
  r.align();
  return cx;
}

SwfMatrix read_swf_matrix(SwfBitReader& r) {
  r.align();
  SwfMatrix m;
  if (r.ub(1)) {
    uint32_t n = r.ub(5);
    m.a = r.fb(n);
    m.d = r.fb(n);
  }
  if (r.ub(1)) {
    uint32_t n = r.ub(5);
    m.b = r.fb(n);
    m.c = r.fb(n);
  }
  // The translation has no presence flag: its width is always stored, and a width of 0 gives 0.
  uint32_t n = r.ub(5);
  m.tx = twips(r.sb(n));
  m.ty = twips(r.sb(n));
  r.align();
  return m;
}

namespace {

Rgba read_colour(SwfBitReader& r, bool alpha) {
  Rgba c;
  c.r = static_cast<float>(r.u8()) / 255.0f;
  c.g = static_cast<float>(r.u8()) / 255.0f;
  c.b = static_cast<float>(r.u8()) / 255.0f;
  c.a = alpha ? static_cast<float>(r.u8()) / 255.0f : 1.0f;
  return c;
}

}  // namespace

FillStyle read_fill_style(SwfBitReader& r, int version) {
  bool alpha = version >= 3;
  uint8_t type = r.u8();
  switch (type) {
    case 0x00:
      return SolidFill{read_colour(r, alpha)};
    case 0x10:
    case 0x12:
    case 0x13: {
      // The matrix is unused by a flat colour but must be consumed to reach the records.
      read_swf_matrix(r);
      uint32_t count = r.u8() & 0x0Fu;
      Rgba colour{0, 0, 0, 1};
      if (count > 0) {
        r.u8();  // ratio
        colour = read_colour(r, alpha);
        // Each remaining record is a ratio byte plus a colour: 3 records with alpha leave 2 * 5 =
        // 10 bytes to skip.
        r.skip_bytes(uint64_t{count - 1} * (alpha ? 5 : 4));
      }
      if (type == 0x13) r.skip_bytes(2);
      return GradientFill{colour};
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43: {
      BitmapFill fill;
      fill.bitmap_id = r.u16();
      fill.matrix = read_swf_matrix(r);
      // The file's matrix maps to twips, so a stored scale of 20 becomes 1. The translation was
      // already converted by read_swf_matrix.
      fill.matrix.a /= 20.0f;
      fill.matrix.b /= 20.0f;
      fill.matrix.c /= 20.0f;
      fill.matrix.d /= 20.0f;
      fill.repeat = type == 0x40 || type == 0x42;
      return fill;
    }
    default:
      // An unknown type still yields an entry, which keeps the indices of the styles after it.
      // Only its type byte is consumed.
      return SolidFill{Rgba{0, 0, 0, 0}};
  }
}

void read_style_arrays(SwfBitReader& r, int version, std::vector<FillStyle>& fills,
                       std::vector<LineStyle>& lines) {
  uint32_t fill_count = r.u8();
  // 0xFF announces a 16-bit count; in version 1 it is a plain count of 255 fills.
  if (version >= 2 && fill_count == 0xFF) fill_count = r.u16();
  for (uint32_t i = 0; i < fill_count; ++i) fills.push_back(read_fill_style(r, version));

  uint32_t line_count = r.u8();
  if (line_count == 0xFF) line_count = r.u16();
  for (uint32_t i = 0; i < line_count; ++i) {
    LineStyle line;
    float width = static_cast<float>(r.u16()) / 20.0f;
    // Thin lines are widened to one pixel: 5 twips would be 0.25 and become 1.
    line.width = std::max(width, 1.0f);
    if (version <= 3) {
      line.colour = read_colour(r, version == 3);
    } else {
      uint8_t flags1 = r.u8();
      r.u8();
      // With flags 0x28 the join is 2, so a two-byte miter limit follows, and bit 0x08 says that a
      // fill style replaces the colour.
      uint32_t join = (flags1 >> 4) & 3u;
      bool has_fill = (flags1 & 0x08) != 0;
      if (join == 2) r.skip_bytes(2);
      if (has_fill) {
        FillStyle fill = read_fill_style(r, 4);
        // A line has a single colour, so a gradient gives its first one and a bitmap gives white.
        if (auto* s = std::get_if<SolidFill>(&fill)) line.colour = s->colour;
        else if (auto* g = std::get_if<GradientFill>(&fill)) line.colour = g->colour;
        else line.colour = Rgba{1, 1, 1, 1};
      } else {
        line.colour = read_colour(r, true);
      }
    }
    lines.push_back(line);
  }
}

void debug_fmt(DebugFormatter& f, const Point& v) { f.tuple("").field(v.x).field(v.y).finish(); }
void debug_fmt(DebugFormatter& f, const Rgba& v) {
  f.record("Rgba").field("r", v.r).field("g", v.g).field("b", v.b).field("a", v.a).finish();
}
void debug_fmt(DebugFormatter& f, const SwfRect& v) {
  f.record("SwfRect")
      .field("xmin", v.xmin)
      .field("ymin", v.ymin)
      .field("xmax", v.xmax)
      .field("ymax", v.ymax)
      .finish();
}
void debug_fmt(DebugFormatter& f, const SwfMatrix& v) {
  f.record("SwfMatrix")
      .field("a", v.a)
      .field("b", v.b)
      .field("c", v.c)
      .field("d", v.d)
      .field("tx", v.tx)
      .field("ty", v.ty)
      .finish();
}
void debug_fmt(DebugFormatter& f, const ColorTransform& v) {
  f.record("ColorTransform").field("multiply", v.multiply).field("add", v.add).finish();
}
void debug_fmt(DebugFormatter& f, const SolidFill& v) {
  f.tuple("Solid").field(v.colour).finish();
}
void debug_fmt(DebugFormatter& f, const GradientFill& v) {
  f.tuple("Gradient").field(v.colour).finish();
}
void debug_fmt(DebugFormatter& f, const BitmapFill& v) {
  f.record("Bitmap")
      .field("bitmap_id", v.bitmap_id)
      .field("repeat", v.repeat)
      .field("matrix", v.matrix)
      .finish();
}
void debug_fmt(DebugFormatter& f, const FillStyle& v) {
  // Each alternative needs its own overload: one without it would convert back to FillStyle and
  // call this function again without end.
  std::visit([&](const auto& x) { debug_fmt(f, x); }, v);
}
void debug_fmt(DebugFormatter& f, const LineStyle& v) {
  f.record("LineStyle").field("colour", v.colour).field("width", v.width).finish();
}

}  // namespace kq::assets::flash
