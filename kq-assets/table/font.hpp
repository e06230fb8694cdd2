#pragma once
// Bitmap fonts: glyphs cut from font textures, with their metrics and materials.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets {

struct Glyph {
  // Texture coordinates (u16 / 65536), in the order a, c, b, d of the file's record.
  std::array<float, 4> coords{};
  std::uint16_t code = 0;  // UTF-16 code unit
  std::uint8_t advance = 0;
  std::uint8_t width = 0;
  std::uint8_t x_offset = 0;
  std::uint8_t material = 0;
  friend bool operator==(const Glyph&, const Glyph&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const Glyph& v);

inline constexpr std::size_t kFontMaterialBytes = 120;
using FontMaterial = std::array<std::uint8_t, kFontMaterialBytes>;

struct Font {
  std::vector<Glyph> glyphs;
  std::unordered_map<std::uint16_t, std::uint32_t> glyph_index;  // the first glyph of a code
  std::vector<FontMaterial> materials;
  std::uint32_t info_word = 0;   // INFO offset 4, kept
  std::uint16_t height = 0;
  std::uint16_t info_short = 0;  // INFO offset 10, kept
};

struct FontError {
  using Truncated = assets::Truncated;
  struct Missing {
    std::string tag;
    friend bool operator==(const Missing&, const Missing&) = default;
  };
  struct SectionLength {
    std::string section;
    std::uint32_t len, expected;
    friend bool operator==(const SectionLength&, const SectionLength&) = default;
  };
  struct GlyphMaterial {
    std::uint32_t count;
    std::uint16_t code;
    std::uint8_t material;
    friend bool operator==(const GlyphMaterial&, const GlyphMaterial&) = default;
  };
  using Kind = std::variant<UcfxError, Truncated, Missing, SectionLength, GlyphMaterial>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const FontError&, const FontError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const FontError& e);
void display_fmt(std::string& out, const FontError& e);

std::expected<Font, FontError> read_font(Bytes bytes);

const Glyph* glyph_for_char(const Font& font, std::uint16_t code);
// The pen's advance for a character; a space without a glyph advances a third of the height.
float glyph_advance(const Font& font, std::uint16_t code);

}  // namespace kq::assets
