/*
 * Expands images stored as compressed 4x4 blocks into plain RGBA rows, and gives the format and
 * error types their text forms. decode_dxt checks the sizes first, then takes the blocks left to
 * right and top to bottom. Each is decoded into one scratch array of 16 texels, colours before
 * alpha, and the part that lies inside the image is copied out. The block helpers check no lengths
 * and rely on the checks made there.
 */
#include "kq-assets/model/dxt.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "kq-assets/archive/byte_cursor.hpp"

namespace kq::assets {

namespace {

const char* format_name(DxtFormat f) {
  switch (f) {
    case DxtFormat::Dxt1: return "Dxt1";
    case DxtFormat::Dxt3: return "Dxt3";
    case DxtFormat::Dxt5: return "Dxt5";
  }
  return "Unknown";
}

using Texels = std::array<std::array<std::uint8_t, 4>, 16>;


// A 5:6:5 colour widened to 8 bits a channel by repeating the top bits.
std::array<std::uint32_t, 3> widen565(std::uint16_t c) {
  // Repeating the top bits maps the full range onto itself: a 5-bit 31 becomes 255, 16 becomes 132
  // and 0 stays 0.
  const std::uint32_t r5 = c >> 11, g6 = (c >> 5) & 0x3F, b5 = c & 0x1F;
  return {r5 << 3 | r5 >> 2, g6 << 2 | g6 >> 4, b5 << 3 | b5 >> 2};
}

// The colour half of a block (8 bytes). `three_colour_mode` is allowed only for DXT1.
void decode_colours(const std::uint8_t* b, bool dxt1, Texels& out) {
  const std::uint16_t c0 = load_le16(b), c1 = load_le16(b + 2);
  const auto e0 = widen565(c0), e1 = widen565(c1);
  std::array<std::array<std::uint8_t, 4>, 4> palette{};
  for (int ch = 0; ch < 3; ++ch) {
    palette[0][ch] = static_cast<std::uint8_t>(e0[ch]);
    palette[1][ch] = static_cast<std::uint8_t>(e1[ch]);
  }
  palette[0][3] = palette[1][3] = 255;
  // The order of the two raw 16-bit values chooses the mode. If the first is not larger, a Dxt1
  // block has one midpoint and a transparent black entry; otherwise there are two blends at
  // thirds. Other formats use the thirds whatever the order.
  if (dxt1 && c0 <= c1) {
    for (int ch = 0; ch < 3; ++ch) palette[2][ch] = static_cast<std::uint8_t>((e0[ch] + e1[ch]) / 2);
    palette[2][3] = 255;
    palette[3] = {0, 0, 0, 0};
  } else {
    for (int ch = 0; ch < 3; ++ch) {
      palette[2][ch] = static_cast<std::uint8_t>((2 * e0[ch] + e1[ch]) / 3);
      palette[3][ch] = static_cast<std::uint8_t>((e0[ch] + 2 * e1[ch]) / 3);
    }
    palette[2][3] = palette[3][3] = 255;
  }
  const std::uint32_t indices = load_le32(b + 4);
  // Two bits a texel, the first texel in the lowest bits. This writes alpha as well as colour.
  for (int t = 0; t < 16; ++t) out[t] = palette[(indices >> (2 * t)) & 3];
}

void decode_explicit_alpha(const std::uint8_t* b, Texels& out) {
  for (int t = 0; t < 16; ++t) {
    // The low half of each byte belongs to the earlier texel. Multiplying by 17 spreads 0 to 15
    // over 0 to 255, so 8 becomes 136.
    const std::uint32_t nibble = (b[t / 2] >> (4 * (t % 2))) & 0xF;
    out[t][3] = static_cast<std::uint8_t>(nibble * 17);
  }
}

void decode_interpolated_alpha(const std::uint8_t* b, Texels& out) {
  const std::uint32_t a0 = b[0], a1 = b[1];
  std::array<std::uint8_t, 8> alphas{static_cast<std::uint8_t>(a0), static_cast<std::uint8_t>(a1)};
  // The order of the end values chooses the table. 210 and 0 give six steps between them: 180,
  // 150, 120, 90, 60, 30. 0 and 100 give four, 20, 40, 60, 80, and the last two entries are fixed
  // at 0 and 255.
  if (a0 > a1) {
    for (std::uint32_t k = 1; k <= 6; ++k) {
      alphas[k + 1] = static_cast<std::uint8_t>(((7 - k) * a0 + k * a1) / 7);
    }
  } else {
    for (std::uint32_t k = 1; k <= 4; ++k) {
      alphas[k + 1] = static_cast<std::uint8_t>(((5 - k) * a0 + k * a1) / 5);
    }
    alphas[6] = 0;
    alphas[7] = 255;
  }
  std::uint64_t bits = 0;
  // Sixteen 3-bit indices fill exactly these 48 bits, and some straddle bytes, so they are joined
  // into one number first.
  for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(b[2 + i]) << (8 * i);
  for (int t = 0; t < 16; ++t) out[t][3] = alphas[(bits >> (3 * t)) & 7];
}

}  // namespace

void debug_fmt(DebugFormatter& f, DxtFormat v) { f.unit(format_name(v)); }
void display_fmt(std::string& out, DxtFormat v) { out += format_name(v); }

void display_fmt(std::string& out, const DxtError& e) {
  if (const auto* v = e.as<DxtError::WrongLength>()) {
    out += kq::format("{} image of {}x{} needs {:#x} bytes, got {:#x}", v->format, v->width,
                      v->height, v->needed, v->got);
  } else if (const auto* v = e.as<DxtError::TooLarge>()) {
    out += kq::format("{}x{} image is too large to decode", v->width, v->height);
  }
}

void debug_fmt(DebugFormatter& f, const DxtError& e) {
  if (const auto* v = e.as<DxtError::WrongLength>()) {
    f.record("WrongLength")
        .field("format", v->format)
        .field("width", v->width)
        .field("height", v->height)
        .field("needed", v->needed)
        .field("got", v->got)
        .finish();
  } else if (const auto* v = e.as<DxtError::TooLarge>()) {
    f.record("TooLarge").field("width", v->width).field("height", v->height).finish();
  }
}

std::expected<std::vector<std::uint8_t>, DxtError> decode_dxt(DxtFormat format,
                                                              std::uint32_t width,
                                                              std::uint32_t height,
                                                              std::span<const std::uint8_t> blocks) {
  // Rounds up, since a partly used block is stored whole: a width of 5 takes 2 blocks, and 0 takes
  // none.
  const std::uint64_t across = (static_cast<std::uint64_t>(width) + 3) / 4;
  const std::uint64_t down = (static_cast<std::uint64_t>(height) + 3) / 4;
  const std::uint64_t count = across * down;
  const std::uint64_t block_size = dxt_block_size(format);
  const std::uint64_t needed = count * block_size;
  // The block count needs its own test because the product can wrap: two sides of 0xFFFFFFFF give
  // 2^60 blocks, and at 16 bytes each that is 0 in 64 bits.
  if (count > 0xFFFFFFFFu || needed > 0xFFFFFFFFu) return std::unexpected(DxtError::TooLarge{width, height});
  if (blocks.size() != needed) {
    return std::unexpected(DxtError::WrongLength{format, width, height, needed, blocks.size()});
  }
  const std::uint64_t texels = static_cast<std::uint64_t>(width) * height;
  // Keeps the output size, four bytes a texel, within 32 bits.
  if (texels > 0x3FFFFFFFu) return std::unexpected(DxtError::TooLarge{width, height});

  std::vector<std::uint8_t> out(texels * 4);
  const std::uint8_t* src = blocks.data();
  Texels block;
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  for (std::uint64_t by = 0; by < down; ++by) {
    const std::uint32_t y0 = static_cast<std::uint32_t>(by * 4);
    // Blocks on the bottom edge may hang over the image: with a height of 6 the second row of
    // blocks supplies only 2 lines. The columns are cut the same way.
    const std::uint32_t rows = std::min<std::uint32_t>(4, height - y0);
    for (std::uint64_t bx = 0; bx < across; ++bx, src += block_size) {
      switch (format) {
        case DxtFormat::Dxt1: decode_colours(src, true, block); break;
        case DxtFormat::Dxt3:
          // The colours must come first, because they set every texel's alpha to 255 and the alpha
          // half then overwrites it.
          decode_colours(src + 8, false, block);
          decode_explicit_alpha(src, block);
          break;
        case DxtFormat::Dxt5:
          decode_colours(src + 8, false, block);
          decode_interpolated_alpha(src, block);
          break;
      }
      const std::uint32_t x0 = static_cast<std::uint32_t>(bx * 4);
      const std::uint32_t cols = std::min<std::uint32_t>(4, width - x0);
      for (std::uint32_t ty = 0; ty < rows; ++ty) {
        std::uint8_t* dst = out.data() + (y0 + ty) * row_bytes + static_cast<std::size_t>(x0) * 4;
        std::memcpy(dst, block[ty * 4].data(), cols * 4);
      }
    }
  }
  return out;
}

}  // namespace kq::assets
