#pragma once
// The bit-packed records of Flash tag bodies. Every reader here is lenient: bytes at or past the
// end of the body read as zero, no reader fails, and each leaves the position after the record
// as if the missing bytes had been there. Coordinates leave in pixels (twips / 20), colours as
// f32 in 0..1.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kq-core/text.hpp"

namespace kq::assets::flash {

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rgba {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 0;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Minima first, unlike the file's Xmin, Xmax, Ymin, Ymax.
struct SwfRect {
  float xmin = 0;
  float ymin = 0;
  float xmax = 0;
  float ymax = 0;
  friend bool operator==(const SwfRect&, const SwfRect&) = default;
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct SwfMatrix {
  float a = 1;
  float b = 0;
  float c = 0;
  float d = 1;
  float tx = 0;
  float ty = 0;
  friend bool operator==(const SwfMatrix&, const SwfMatrix&) = default;

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
};

// `outer × inner`: the inner transform is applied first.
SwfMatrix compose(const SwfMatrix& outer, const SwfMatrix& inner);

// Applied as clamp(colour × multiply + add, 0, 1); add terms are in 0..1 units.
struct ColorTransform {
  Rgba multiply{1, 1, 1, 1};
  Rgba add{0, 0, 0, 0};
  friend bool operator==(const ColorTransform&, const ColorTransform&) = default;

  Rgba apply(Rgba c) const;
};

// `outer` applied after `inner`: the world transform of a child under its parent.
ColorTransform compose(const ColorTransform& outer, const ColorTransform& inner);

struct SolidFill {
  Rgba colour;
  friend bool operator==(const SolidFill&, const SolidFill&) = default;
};
// A gradient is drawn as its first record's flat colour.
struct GradientFill {
  Rgba colour;
  friend bool operator==(const GradientFill&, const GradientFill&) = default;
};
// The matrix maps bitmap pixels to shape pixels.
struct BitmapFill {
  uint16_t bitmap_id = 0;
  bool repeat = false;
  SwfMatrix matrix;
  friend bool operator==(const BitmapFill&, const BitmapFill&) = default;
};
using FillStyle = std::variant<SolidFill, GradientFill, BitmapFill>;

struct LineStyle {
  Rgba colour;
  float width = 0;
  friend bool operator==(const LineStyle&, const LineStyle&) = default;
};

// A bit reader over one tag body, most significant bit first.
class SwfBitReader {
 public:
  explicit SwfBitReader(std::span<const uint8_t> body, uint64_t bit_pos = 0)
      : body_(body), pos_(bit_pos) {}

  uint32_t ub(uint32_t n);
  int32_t sb(uint32_t n);
  float fb(uint32_t n) { return static_cast<float>(sb(n)) / 65536.0f; }
  void align() { pos_ = (pos_ + 7) & ~uint64_t{7}; }
  // Whole bytes at an aligned position, little-endian.
  uint8_t u8();
  uint16_t u16();
  int16_t i16() { return static_cast<int16_t>(u16()); }
  uint32_t u32();
  void skip_bytes(uint64_t n) {
    align();
    pos_ += n * 8;
  }

  uint64_t bit_pos() const { return pos_; }
  uint64_t byte_pos() const { return pos_ >> 3; }
  void set_bit_pos(uint64_t p) { pos_ = p; }
  // True once a read has gone past the last bit of the body.
  bool past_end() const { return pos_ > uint64_t{body_.size()} * 8; }
  bool at_end() const { return pos_ >= uint64_t{body_.size()} * 8; }
  std::span<const uint8_t> body() const { return body_; }

 private:
  uint8_t byte_at(uint64_t i) const { return i < body_.size() ? body_[i] : 0; }
  std::span<const uint8_t> body_;
  uint64_t pos_;
};

std::string read_swf_string(SwfBitReader& r);
SwfRect read_swf_rect(SwfBitReader& r);
ColorTransform read_color_transform(SwfBitReader& r, bool with_alpha);
SwfMatrix read_swf_matrix(SwfBitReader& r);
// `version` is the shape version 1 to 4: below 3 colours are RGB with alpha 1.
FillStyle read_fill_style(SwfBitReader& r, int version);
void read_style_arrays(SwfBitReader& r, int version, std::vector<FillStyle>& fills,
                       std::vector<LineStyle>& lines);

void debug_fmt(DebugFormatter& f, const Point& v);
void debug_fmt(DebugFormatter& f, const Rgba& v);
void debug_fmt(DebugFormatter& f, const SwfRect& v);
void debug_fmt(DebugFormatter& f, const SwfMatrix& v);
void debug_fmt(DebugFormatter& f, const ColorTransform& v);
void debug_fmt(DebugFormatter& f, const SolidFill& v);
void debug_fmt(DebugFormatter& f, const GradientFill& v);
void debug_fmt(DebugFormatter& f, const BitmapFill& v);
void debug_fmt(DebugFormatter& f, const FillStyle& v);
void debug_fmt(DebugFormatter& f, const LineStyle& v);

}  // namespace kq::assets::flash
