/*
 * Checks decode_dxt, which expands DXT1, DXT3 and DXT5 blocks to RGBA bytes, first on blocks made
 * by hand and then on whole pictures from disk. The helpers pack endpoints and texel indices into
 * the bytes of a 4 x 4 block, the decoder expands them, and pixel picks single texels out of the
 * result. The colour blocks share one index pattern in which a texel's column is its palette
 * index, so reading along row 0 reads the palette. The error cases also fix the order in which
 * size and length are checked.
 */
#include "kq-assets/model/dxt.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kq::assets {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Rows follow one another without padding, four bytes a texel: at width 5, texel (4, 1) starts at
// (1 * 5 + 4) * 4 = 36. Nothing is checked here, so the caller must first know that the decode
// succeeded and that the texel lies inside the picture.
Pixel pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t x,
            std::uint32_t y) {
  const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

// A colour block: endpoints and sixteen 2-bit indices, texel 0 first.
std::vector<std::uint8_t> colour_block(std::uint16_t c0, std::uint16_t c1,
                                       const std::array<int, 16>& idx) {
  // Texel t takes bits 2t and 2t + 1, so each index must be 0 to 3 or it would spill into the next
  // texel. The row 0, 1, 2, 3 packs to 0xE4.
  std::uint32_t bits = 0;
  for (int t = 0; t < 16; ++t) bits |= static_cast<std::uint32_t>(idx[t]) << (2 * t);
  // Each value goes out low byte first, so the endpoint 0x1234 becomes 0x34, 0x12.
  return {static_cast<std::uint8_t>(c0), static_cast<std::uint8_t>(c0 >> 8),
          static_cast<std::uint8_t>(c1), static_cast<std::uint8_t>(c1 >> 8),
          static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
          static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// Each row holds 0, 1, 2, 3, so the texel at column x shows palette entry x whatever the row.
constexpr std::array<int, 16> kRamp = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};

TEST(DecodeDxt, Dxt1FourColourRounding) {
  // c0 = (31, 0, 0) -> (255, 0, 0); c1 = (0, 21, 10) -> (0, 85, 82): g6 21 = 0b010101 widens
  // to 0b01010101, b5 10 = 0b01010 to 0b01010010.
  const std::uint16_t c0 = 31 << 11, c1 = 21 << 5 | 10;
  // As numbers the endpoints are 0xF800 and 0x02AA. The first is larger, which in DXT1 selects the
  // mode with four opaque colours.
  auto r = decode_dxt(DxtFormat::Dxt1, 4, 4, colour_block(c0, c1, kRamp));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(pixel(*r, 4, 0, 0), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(pixel(*r, 4, 1, 0), (Pixel{0, 85, 82, 255}));
  // (2 * 255 + 0) / 3 = 170, (2 * 0 + 85) / 3 = 28.33 -> 28, 82 / 3 = 27.33 -> 27.
  EXPECT_EQ(pixel(*r, 4, 2, 0), (Pixel{170, 28, 27, 255}));
  // (255 + 2 * 0) / 3 = 85, 170 / 3 = 56.67 -> 56, 164 / 3 = 54.67 -> 54: truncated, not rounded.
  EXPECT_EQ(pixel(*r, 4, 3, 0), (Pixel{85, 56, 54, 255}));
}

TEST(DecodeDxt, Dxt1ThreeColourModeWhenEndpointsDoNotDescend) {
  // Equal endpoints select the three-colour mode: index 3 is transparent black.
  const std::uint16_t c = 0x1234;
  auto r = decode_dxt(DxtFormat::Dxt1, 4, 4, colour_block(c, c, kRamp));
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(pixel(*r, 4, 3, 0), (Pixel{0, 0, 0, 0}));
  // c0 < c1: index 2 is the truncated midpoint. (0,0,0) and (255, 255, 255) give 127.
  auto m = decode_dxt(DxtFormat::Dxt1, 4, 4, colour_block(0x0000, 0xFFFF, kRamp));
  ASSERT_TRUE(m.has_value());
  // 255 / 2 is 127.5 and the fraction is dropped. Alpha stays 255, as only index 3 is transparent
  // in this mode.
  EXPECT_EQ(pixel(*m, 4, 2, 0), (Pixel{127, 127, 127, 255}));
  EXPECT_EQ(pixel(*m, 4, 3, 1), (Pixel{0, 0, 0, 0}));
}

TEST(DecodeDxt, Dxt3AndDxt5KeepFourColoursWhateverTheOrder) {
  // In DXT1 this pair would give 127 and transparent black at indices 2 and 3. Here they must be
  // the thirds, 255 / 3 = 85 and 510 / 3 = 170.
  auto colours = colour_block(0x0000, 0xFFFF, kRamp);  // c0 < c1
  // A DXT3 block is eight bytes of alpha, four bits a texel, followed by the colour block. The
  // zeros make the texels not set below fully transparent.
  std::vector<std::uint8_t> dxt3(8, 0x00);
  dxt3.insert(dxt3.end(), colours.begin(), colours.end());
  dxt3[0] = 0xA5;  // texel 0 alpha 5, texel 1 alpha 10
  auto r3 = decode_dxt(DxtFormat::Dxt3, 4, 4, dxt3);
  ASSERT_TRUE(r3.has_value());
  // Four bits widen to eight by repeating them, which is a multiplication by 17: 5 gives 85 and 10
  // gives 170.
  EXPECT_EQ(pixel(*r3, 4, 0, 0), (Pixel{0, 0, 0, 85}));
  EXPECT_EQ(pixel(*r3, 4, 1, 0), (Pixel{255, 255, 255, 170}));
  EXPECT_EQ(pixel(*r3, 4, 2, 0), (Pixel{85, 85, 85, 0}));
  EXPECT_EQ(pixel(*r3, 4, 3, 0), (Pixel{170, 170, 170, 0}));
}

// Alpha block of DXT5 with all sixteen texels on the given 3-bit indices.
std::vector<std::uint8_t> dxt5_block(std::uint8_t a0, std::uint8_t a1,
                                     const std::array<int, 16>& idx) {
  // Sixteen 3-bit indices take 48 bits, more than a 32-bit word holds. They go out below as six
  // bytes, low byte first, after the two alpha endpoints.
  std::uint64_t bits = 0;
  for (int t = 0; t < 16; ++t) bits |= static_cast<std::uint64_t>(idx[t]) << (3 * t);
  std::vector<std::uint8_t> b = {a0, a1};
  for (int i = 0; i < 6; ++i) b.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  auto colours = colour_block(0xFFFF, 0x0000, kRamp);
  b.insert(b.end(), colours.begin(), colours.end());
  return b;
}

TEST(DecodeDxt, Dxt5AlphaTables) {
  // The first two rows walk through all eight entries of the alpha table, so entry t is read back
  // at column t % 4 of row t / 4.
  const std::array<int, 16> idx = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    std::uint8_t a0, a1;
    std::array<std::uint8_t, 8> alphas;
  };
  const Case cases[] = {
      // 8-value mode: (6*200 + 10)/7 = 172.86 -> 172, (5*200+20)/7 = 145.7 -> 145, ...
      {200, 10, {200, 10, 172, 145, 118, 91, 64, 37}},
      // 6-value mode: (4*10 + 200)/5 = 48, (3*10 + 400)/5 = 86, 124, 162, then 0 and 255.
      {10, 200, {10, 200, 48, 86, 124, 162, 0, 255}},
      // Equal alphas are the 6-value mode too.
      {7, 7, {7, 7, 7, 7, 7, 7, 0, 255}},
  };
  for (const auto& c : cases) {
    auto r = decode_dxt(DxtFormat::Dxt5, 4, 4, dxt5_block(c.a0, c.a1, idx));
    ASSERT_TRUE(r.has_value());
    for (int t = 0; t < 8; ++t) {
      // The cast makes a failure print the endpoint as a number, since a uint8_t would be streamed
      // as a character.
      EXPECT_EQ(pixel(*r, 4, t % 4, t / 4)[3], c.alphas[t]) << int(c.a0) << " " << t;
    }
  }
}

TEST(DecodeDxt, EdgeBlocksDropOutsideTexels) {
  // 5 x 3 DXT5: 2 x 1 blocks, 32 bytes, 60 bytes out. The second block's texel (0, 0) lands
  // at x = 4.
  std::vector<std::uint8_t> data = dxt5_block(255, 0, {});
  // The short list sets texel 0 to index 1 and leaves the others at 0. With a0 = 0 and a1 = 255,
  // only the first texel of this block is opaque.
  auto second = dxt5_block(0, 255, {1});
  data.insert(data.end(), second.begin(), second.end());
  auto r = decode_dxt(DxtFormat::Dxt5, 5, 3, data);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 60u);
  EXPECT_EQ(pixel(*r, 5, 0, 0)[3], 255);
  EXPECT_EQ(pixel(*r, 5, 4, 0)[3], 255);  // index 1 of the second block is a1 = 255
  // This is texel (0, 1) of the second block, with index 0 and so a0 = 0. A decoder that carried
  // on with the first block would give 255.
  EXPECT_EQ(pixel(*r, 5, 4, 1)[3], 0);
}

TEST(DecodeDxt, Errors) {
  // No error means that the decode must succeed, and a null text means that only the error value
  // is compared.
  struct Case {
    DxtFormat format;
    std::uint32_t width, height;
    std::size_t len;
    std::optional<DxtError> error;
    const char* text;
  };
  // Sizes round up to whole blocks: 5 x 3 is 2 x 1 blocks, 32 bytes in DXT3, and 1 x 1 still takes
  // a full 16-byte block. A width of 0 needs no bytes and gives an empty picture.
  const Case cases[] = {
      {DxtFormat::Dxt1, 4, 4, 7, DxtError::WrongLength{DxtFormat::Dxt1, 4, 4, 8, 7},
       "Dxt1 image of 4x4 needs 0x8 bytes, got 0x7"},
      {DxtFormat::Dxt3, 5, 3, 16, DxtError::WrongLength{DxtFormat::Dxt3, 5, 3, 32, 16},
       "Dxt3 image of 5x3 needs 0x20 bytes, got 0x10"},
      {DxtFormat::Dxt5, 1, 1, 16, std::nullopt, nullptr},
      {DxtFormat::Dxt1, 0, 7, 0, std::nullopt, nullptr},
      // 65536 x 65536 blocks of 16 bytes overflow 32 bits before the length is looked at.
      {DxtFormat::Dxt5, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, DxtError::TooLarge{0xFFFFFFFFu, 0xFFFFFFFFu},
       "4294967295x4294967295 image is too large to decode"},
      {DxtFormat::Dxt1, 0x40000, 0x40000, 0, DxtError::TooLarge{0x40000, 0x40000}, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> data(c.len, 0);
    auto r = decode_dxt(c.format, c.width, c.height, data);
    if (!c.error) {
      ASSERT_TRUE(r.has_value()) << kq::display(r.error());
      // The output has the size of the picture, not of its blocks: 1 x 1 gives 4 bytes although
      // the block covers sixteen texels.
      EXPECT_EQ(r->size(), std::size_t{c.width} * c.height * 4);
      continue;
    }
    ASSERT_FALSE(r.has_value()) << c.width;
    EXPECT_EQ(r.error(), *c.error) << kq::debug(r.error());
    if (c.text) {
      EXPECT_EQ(kq::display(r.error()), c.text);
    }
  }
  EXPECT_EQ(kq::debug(DxtError{DxtError::TooLarge{1, 2}}), "TooLarge { width: 1, height: 2 }");
}

// The limit is passed by one texel, since 0x8000 squared is 0x40000000. The byte count, 0x2000 x
// 0x2000 blocks of 8, is 0x20000000 and fits 32 bits, so the overflow check does not answer first.
TEST(DecodeDxt, TheLengthCheckComesBeforeTheTexelLimit) {
  // 0x8000 x 0x8000 texels is past 0x3FFFFFFF, but a short buffer is reported first.
  auto r = decode_dxt(DxtFormat::Dxt1, 0x8000, 0x8000, std::vector<std::uint8_t>(8));
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().as<DxtError::WrongLength>(), nullptr);
}

// A file that cannot be opened gives an empty vector, which the size checks of the caller then
// report.
std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Pictures encoded by ImageMagick and decoded by ImageMagick (see data/make_dxt_reference.sh):
// the decoder must give the same bytes.
TEST(DecodeDxt, MatchesImageMagickBitForBit) {
  const auto dir = std::filesystem::path(KQ_SOURCE_DIR) / "kq-assets/tests/model/data";
  const struct {
    const char* name;
    DxtFormat format;
  } files[] = {{"rose_dxt1", DxtFormat::Dxt1},
               {"rose_dxt1_three", DxtFormat::Dxt1},
               {"rose_dxt3", DxtFormat::Dxt3},
               {"rose_dxt5", DxtFormat::Dxt5}};
  for (const auto& f : files) {
    const auto dds = read_file(dir / (std::string(f.name) + ".dds"));
    const auto expected = read_file(dir / (std::string(f.name) + ".rgba"));
    // A DDS file starts with a 4-byte magic and a 124-byte header. The check must come before
    // u32_at and subspan, which both rely on those 128 bytes being there.
    ASSERT_GT(dds.size(), 128u) << f.name;
    const auto u32_at = [&](std::size_t at) {
      return static_cast<std::uint32_t>(dds[at] | dds[at + 1] << 8 | dds[at + 2] << 16 |
                                        dds[at + 3] << 24);
    };
    // The DDS header stores the height before the width.
    const std::uint32_t height = u32_at(12), width = u32_at(16);
    ASSERT_EQ(expected.size(), std::size_t{width} * height * 4) << f.name;
    auto r = decode_dxt(f.format, width, height,
                        std::span<const std::uint8_t>(dds).subspan(128));
    ASSERT_TRUE(r.has_value()) << f.name << ": " << kq::display(r.error());
    // Differences are counted, so a wrong picture gives one failure with a total instead of one
    // for each byte.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) differing += (*r)[i] != expected[i];
    EXPECT_EQ(differing, 0u) << f.name;
  }
}

}  // namespace
}  // namespace kq::assets
