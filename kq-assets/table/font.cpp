/*
 * Reads a bitmap font from a UCFX container and answers glyph lookups by character code. The INFO
 * section supplies the material and glyph counts, and the MTRL and CHAR sections must have exactly
 * the lengths that those counts imply before anything is copied out of them. Glyphs keep their
 * file order, and an index from code to position serves the lookups.
 */
#include "kq-assets/table/font.hpp"

#include "kq-assets/archive/shared_fault.hpp"

#include <algorithm>

namespace kq::assets {

namespace {

std::unexpected<FontError> fail(FontError::Kind k) {
  return std::unexpected(FontError{std::move(k)});
}

// The exact byte length a section must have, or the largest u32 when it overflows.
std::uint32_t expected_length(std::uint32_t count, std::uint32_t size) {
  // Used only for the error report; the checks in read_font compare in 64 bits.
  return clamp_u32(static_cast<std::uint64_t>(count) * size);
}

}  // namespace

void debug_fmt(kq::DebugFormatter& f, const Glyph& v) {
  f.record("Glyph")
      .field("coords", v.coords)
      .field("code", v.code)
      .field("advance", v.advance)
      .field("width", v.width)
      .field("x_offset", v.x_offset)
      .field("material", v.material)
      .finish();
}

void debug_fmt(kq::DebugFormatter& f, const FontError& e) {
  std::visit(
      [&f](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // Faults common to several readers are tested first. The last branch takes whatever
        // remains, so a new kind of error needs its own branch before it, here and in display_fmt.
        if constexpr (kIsSharedFault<T>) {
          debug_shared_fault(f, v);
        } else if constexpr (std::is_same_v<T, FontError::Missing>) {
          f.tuple("Missing").field(v.tag).finish();
        } else if constexpr (std::is_same_v<T, FontError::SectionLength>) {
          f.record("SectionLength")
              .field("section", v.section)
              .field("len", v.len)
              .field("expected", v.expected)
              .finish();
        } else {
          f.record("GlyphMaterial")
              .field("count", v.count)
              .field("code", v.code)
              .field("material", v.material)
              .finish();
        }
      },
      e.kind);
}

void display_fmt(std::string& out, const FontError& e) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (kIsSharedFault<T>) {
          display_shared_fault(out, v);
        } else if constexpr (std::is_same_v<T, FontError::Missing>) {
          out += kq::format("no {} section", v.tag);
        } else if constexpr (std::is_same_v<T, FontError::SectionLength>) {
          out += kq::format("{} is {} bytes, expected {}", v.section, v.len, v.expected);
        } else {
          out += kq::format("glyph 0x{:04x} uses material {} of {}", v.code,
                            static_cast<std::uint32_t>(v.material), v.count);
        }
      },
      e.kind);
}

std::expected<Font, FontError> read_font(Bytes bytes) {
  auto tree = parse_ucfx(bytes);
  if (!tree) return fail(tree.error());
  auto info = find_section(*tree, make_tag("INFO"));
  if (!info) return fail(FontError::Missing{"INFO"});
  auto chars = find_section(*tree, make_tag("CHAR"));
  if (!chars) return fail(FontError::Missing{"CHAR"});
  auto mtrl = find_section(*tree, make_tag("MTRL"));
  if (!mtrl) return fail(FontError::Missing{"MTRL"});

  Font font;
  ByteCursor ic(*info);
  // The cursor moves on with each read, so these reads must stay in the order of the fields in
  // INFO: two 32-bit values, two 16-bit values, then the glyph count.
  auto materials = ic.u32();
  if (!materials) return fail(materials.error());
  auto info_word = ic.u32();
  if (!info_word) return fail(info_word.error());
  auto height = ic.u16();
  if (!height) return fail(height.error());
  auto info_short = ic.u16();
  if (!info_short) return fail(info_short.error());
  auto glyphs = ic.u32();
  if (!glyphs) return fail(glyphs.error());
  font.info_word = *info_word;
  font.height = *height;
  font.info_short = *info_short;

  const std::uint32_t m = *materials;
  const std::uint32_t g = *glyphs;
  // Each glyph takes 14 bytes, a 2-byte code and a 12-byte record. Comparing before the vectors
  // are sized ties both counts to bytes that are really present, and lets the loops below read
  // without further bounds checks.
  if (chars->size() != static_cast<std::uint64_t>(g) * 14) {
    return fail(FontError::SectionLength{"CHAR", static_cast<std::uint32_t>(chars->size()),
                                         expected_length(g, 14)});
  }
  if (mtrl->size() != static_cast<std::uint64_t>(m) * kFontMaterialBytes) {
    return fail(FontError::SectionLength{"MTRL", static_cast<std::uint32_t>(mtrl->size()),
                                         expected_length(m, kFontMaterialBytes)});
  }

  font.materials.resize(m);
  for (std::uint32_t i = 0; i < m; ++i) {
    std::copy_n(mtrl->data() + static_cast<std::size_t>(i) * kFontMaterialBytes,
                kFontMaterialBytes, font.materials[i].begin());
  }

  font.glyphs.reserve(g);
  font.glyph_index.reserve(g);
  const std::uint8_t* c = chars->data();
  for (std::uint32_t i = 0; i < g; ++i) {
    const std::uint8_t* code_at = c + 2 * static_cast<std::size_t>(i);
    // All the codes come first and the records follow. With 100 glyphs, glyph 5 has its code at
    // byte 10 and its record at 200 + 60 = 260.
    const std::uint8_t* rec = c + 2 * static_cast<std::size_t>(g) + 12 * static_cast<std::size_t>(i);
    Glyph glyph;
    glyph.code = load_le16(code_at);
    glyph.advance = rec[8];
    glyph.width = rec[9];
    glyph.x_offset = rec[10];
    glyph.material = rec[11];
    // Ensures that a glyph's material can index font.materials; a font without materials can
    // therefore have no glyphs.
    if (glyph.material >= m) return fail(FontError::GlyphMaterial{m, glyph.code, glyph.material});
    auto coord = [&](int k) {
      // Maps 16 bits to a fraction below 1, so 0x8000 becomes 0.5.
      return static_cast<float>(load_le16(rec + 2 * k)) / 65536.0f;
    };
    // The second and third stored values change places.
    glyph.coords = {coord(0), coord(2), coord(1), coord(3)};
    font.glyphs.push_back(glyph);
    // With a repeated code the first glyph keeps the index entry; later ones stay in the glyph
    // list but are not found by code.
    font.glyph_index.try_emplace(glyph.code, i);
  }
  return font;
}

// The pointer leads into the font's glyph vector, so it lasts only as long as that vector is left
// unchanged.
const Glyph* glyph_for_char(const Font& font, std::uint16_t code) {
  auto it = font.glyph_index.find(code);
  if (it == font.glyph_index.end()) return nullptr;
  return &font.glyphs[it->second];
}

float glyph_advance(const Font& font, std::uint16_t code) {
  if (const Glyph* g = glyph_for_char(font, code)) return static_cast<float>(g->advance);
  // A space without a glyph of its own still advances by a third of the height, so height 24 gives
  // 8. Other unknown codes take no room.
  if (code == 32) return static_cast<float>(font.height) / 3.0f;
  return 0.0f;
}

}  // namespace kq::assets
