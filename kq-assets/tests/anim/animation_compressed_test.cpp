/*
 * Checks the decoding of compressed animation clips, both delta and wavelet, against clips built
 * in the tests. Each clip's codes are packed by an encoder, and one helper wraps the clip in a
 * packfile, reads that back and runs the matching decoder. Many results are compared as float bit
 * patterns, so rounding has to match exactly. Two valid base clips also feed a table of faults,
 * where each case changes a fresh clip and names the error or the message it must give.
 */
#include "kq-assets/anim/animation_compressed.hpp"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "kq-assets/testing/clip_builder.hpp"

namespace kq::assets {

// GoogleTest finds this through argument-dependent lookup, so it has to stay outside the unnamed
// namespace below. Failed comparisons then show the error's debug text.
inline void PrintTo(const AnimationError& e, std::ostream* os) { *os << kq::debug(e); }

namespace {

using testing::BitWriter;
using testing::ClipHeader;
using testing::CompressedClip;
using testing::PackfileBuilder;
using testing::WaveletValueCodes;

// Comparing bits tells 0.0 from -0.0, which `==` on floats does not.
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// One packfile section holding the clip object; decoded with the given decoder.
struct Decoded {
  std::vector<uint8_t> bytes;
  std::expected<DecodedFrames, AnimationError> result;
};

// Builds the packfile, reads it back and decodes the clip found at the offset the builder
// returned. The clip's `wavelet` flag picks both the type in the header (3 or 2) and the decoder,
// so the two always agree.
Decoded decode(const CompressedClip& clip, uint32_t tracks) {
  PackfileBuilder b;
  const uint32_t s = b.add_section("__anim__");
  b.class_section();
  ClipHeader header{.type = clip.wavelet ? 3u : 2u, .tracks = tracks};
  const uint32_t at = testing::add_compressed_clip(b, s, header, clip);
  // The result starts as an error, so a packfile that cannot be read leaves the caller with a
  // failed decode as well as the reported test failure.
  Decoded d{b.build(), std::unexpected(AnimationError::MaterialAnimation{})};
  auto pack = read_packfile(d.bytes);
  if (!pack) {
    ADD_FAILURE() << kq::display(pack.error());
    return d;
  }
  d.result = clip.wavelet ? decode_wavelet_clip(pack->sections[s], at, tracks)
                          : decode_delta_clip(pack->sections[s], at, tracks);
  return d;
}

// Components 0 to 2 are translation, 3 to 6 rotation and 7 to 9 scale. The output has one entry
// per transform, so it reads as a plain list of frames only for a clip with one track.
std::vector<uint32_t> component_bits(const DecodedFrames& d, int component) {
  std::vector<uint32_t> out;
  for (const auto& t : d.transforms) {
    float v = component < 3   ? t.translation[component]
              : component < 7 ? t.rotation[component - 3]
                              : t.scale[component - 7];
    out.push_back(bits(v));
  }
  return out;
}

TEST(ClipBits, CodesAreWrittenLowestBitFirst) {
  BitWriter w;
  for (uint32_t c : {1u, 2u, 3u, 4u}) w.put(c, 3);
  // The codes add up to 1 + (2 << 3) + (3 << 6) + (4 << 9) = 0x8D1, stored low byte first.
  EXPECT_EQ(w.bytes(), (std::vector<uint8_t>{0xD1, 0x08}));
}

// Ten frames in blocks of 4, 4 and 2; tx varies, the other nine components are static.
CompressedClip delta_clip_a() {
  CompressedClip c;
  c.frames = 10;
  c.block_size = 4;
  c.masks = {0x0100};
  // In component order without tx: ty and tz, then the four rotation values, then the scale.
  c.static_values = {0.5f, -1.25f, 0, 0, 0, 1, 1, 2, 3};
  // Width, offset and scale: a code c stands for (c + 0.5) * scale / 2^width + offset, so code 1
  // gives 1.5 * 0.1 / 8 + 0.25 = 0.26875.
  c.values = {{3, 0.25f, 0.1f}};
  c.blocks = testing::encode_delta_blocks(c, {{1, 2, 3, 4, 5, 6, 7, 0, 1, 2}});
  return c;
}

TEST(DeltaClip, BlocksRestartTheirRunningSums) {
  CompressedClip c = delta_clip_a();
  ASSERT_EQ(c.blocks.size(), 3u);
  // Four 3-bit codes make 12 bits, rounded up to 2 bytes; the last block's two codes fit in 1.
  EXPECT_EQ(c.blocks[0].size(), 2u);
  EXPECT_EQ(c.blocks[2].size(), 1u);  // the last block has its own size
  auto d = decode(c, 1);
  ASSERT_TRUE(d.result) << kq::display(d.result.error());
  EXPECT_EQ(d.result->frames, 10u);
  // Each frame adds its step to the one before: 0.26875, then + 0.28125 = 0.55. Frame 4 opens the
  // second block and is its own step again, 0.31875, and frames 8 and 9 repeat the first two
  // because their codes are the same.
  EXPECT_EQ(component_bits(*d.result, 0),
            (std::vector<uint32_t>{0x3e89999a, 0x3f0ccccd, 0x3f580000, 0x3f933333, 0x3ea33333,
                                   0x3f266666, 0x3f7e6666, 0x3fa00000, 0x3e89999a,
                                   0x3f0ccccd}));
  const auto& t = d.result->transforms[7];
  EXPECT_EQ(t.translation[1], 0.5f);
  EXPECT_EQ(t.translation[2], -1.25f);
  EXPECT_EQ(t.rotation, (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_EQ(t.scale, (std::array<float, 3>{1, 2, 3}));
}

TEST(DeltaClip, PreservedFramesAreRawFloats) {
  // Track 0: only rw varies (bit 9); track 1 is all identity and consumes nothing.
  CompressedClip c;
  c.frames = 5;
  c.block_size = 3;
  // The first frame of each block is stored as a full 32-bit float instead of a code, here frames
  // 0 and 3.
  c.preserved = 1;
  c.masks = {0x0200, 0x002A};
  c.static_values = {1, 2, 3, 0.1f, 0.2f, 0.3f, 1, 1, 1};
  c.values = {{6, -0.5f, 0.25f}};
  // Frame 1 adds 10.5 / 64 * 0.25 - 0.5 = -0.458984375 to the raw 0.75. Frame 3 starts over from
  // its own raw value, -0.125, whatever the sum had reached.
  c.blocks = testing::encode_delta_blocks(c, {{bits(0.75f), 10, 63, bits(-0.125f), 0}});
  auto d = decode(c, 2);
  ASSERT_TRUE(d.result) << kq::display(d.result.error());
  ASSERT_EQ(d.result->transforms.size(), 10u);
  std::vector<uint32_t> rw;
  for (uint32_t f = 0; f < 5; ++f) {
    // Transforms are stored frame by frame with the tracks side by side, so track t of frame f is
    // at 2 * f + t.
    const auto& t0 = d.result->transforms[2 * f];
    rw.push_back(bits(t0.rotation[3]));
    EXPECT_EQ(t0.rotation[0], 0.1f);
    EXPECT_EQ(t0.rotation[2], 0.3f);
    EXPECT_EQ(t0.translation, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(d.result->transforms[2 * f + 1], TrackTransform{});
  }
  EXPECT_EQ(rw, (std::vector<uint32_t>{0x3f400000, 0x3e950000, 0x3d200000, 0xbe000000,
                                       0xbf1f8000}));
}

TEST(DeltaClip, MasksChooseStaticIdentityAndDynamicComponents) {
  // 0x0002: identity translation, rotation and scale read from the static values.
  // Per-component rotation with only bit 9: rw dynamic, rx, ry, rz static.
  CompressedClip c;
  c.frames = 1;
  c.block_size = 1;
  c.masks = {0x0002, 0x0200 | 0x0001 | 0x0020};
  // One run shared by all tracks: identity groups and varying components take nothing from it, so
  // track 1 starts at the eighth value.
  c.static_values = {0.1f, 0.2f, 0.3f, 0.4f, 5, 6, 7,   // track 0: rotation, scale
                     9, 8, 7, 0.5f, 0.6f, 0.7f};        // track 1: translation, rx..rz
  c.values = {{0, 1.0f, 2.0f}};  // width 0: 0.5 x scale + offset, no bits
  c.blocks = testing::encode_delta_blocks(c, {{0}});
  EXPECT_TRUE(c.blocks[0].empty());
  auto d = decode(c, 2);
  ASSERT_TRUE(d.result) << kq::display(d.result.error());
  const auto& t0 = d.result->transforms[0];
  EXPECT_EQ(t0.translation, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(t0.rotation, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(t0.scale, (std::array<float, 3>{5, 6, 7}));
  const auto& t1 = d.result->transforms[1];
  EXPECT_EQ(t1.translation, (std::array<float, 3>{9, 8, 7}));
  // The varying rw is 0.5 * 2 + 1 = 2, even though its block holds no bytes.
  EXPECT_EQ(t1.rotation, (std::array<float, 4>{0.5f, 0.6f, 0.7f, 2.0f}));
  EXPECT_EQ(t1.scale, (std::array<float, 3>{1, 1, 1}));
}

TEST(DeltaClip, FullWidthCodesRoundAsFloats) {
  // A 32-bit code converts to f32 with rounding: 0xFFFFFFFF + 0.5 is 2^32, times 2^-32.
  CompressedClip c;
  c.frames = 2;
  c.block_size = 2;
  c.masks = {0x0100 | 0x0028};
  c.static_values = {0, 0};
  c.values = {{32, -1.0f, 1.0f}};
  c.blocks = testing::encode_delta_blocks(c, {{0xFFFFFFFFu, 0x80000000u}});
  EXPECT_EQ(c.blocks[0].size(), 8u);
  auto d = decode(c, 1);
  ASSERT_TRUE(d.result) << kq::display(d.result.error());
  // The first code rounds up to exactly 1, and the offset of -1 brings it to 0; without the
  // rounding a tiny negative value would remain. The second code adds 0.5 - 1 to that.
  EXPECT_EQ(d.result->transforms[0].translation[0], 0.0f);
  EXPECT_EQ(d.result->transforms[1].translation[0], -0.5f);
}

TEST(DeltaClip, StaticRotationMarkerIsRepaired) {
  CompressedClip c;
  c.frames = 1;
  c.block_size = 1;
  // Translation and scale identity, rotation all static.
  c.masks = {0x0022, 0x0022, 0x0022};
  // A component of 2 or -2 marks one to be rebuilt from the other three as the square root of 1
  // minus their squares, with the marker's sign.
  c.static_values = {0.6f, 2.0f, 0, 0.8f,      // y rebuilt: 1 - 1.0000001 clamps to 0
                     0.6f, -2.0f, 0.0f, 0.0f,  // y rebuilt as -0.8
                     2.0f, 2.0f, 0, 0};        // only the first marker is repaired
  // No component varies, so the only block is empty.
  c.blocks = {{}};
  auto d = decode(c, 3);
  ASSERT_TRUE(d.result) << kq::display(d.result.error());
  const auto& r = d.result->transforms;
  EXPECT_EQ(bits(r[0].rotation[1]), 0u);
  EXPECT_EQ(r[0].rotation[3], 0.8f);
  EXPECT_EQ(bits(r[1].rotation[1]), 0xbf4ccccdu);
  // The other marker still counts as 2 in the sum, so 1 - 4 is negative and clamps to 0, while y
  // keeps its 2.
  EXPECT_EQ(bits(r[2].rotation[0]), 0u);
  EXPECT_EQ(r[2].rotation[1], 2.0f);
}

TEST(WaveletClip, BlocksOfEightThroughTheInverseTransform) {
  CompressedClip c;
  c.wavelet = true;
  c.frames = 12;
  c.block_size = 8;
  c.masks = {0x0128};  // tx varies, ty and tz static, rotation and scale identity
  c.static_values = {7, -7};
  c.values = {{5, -1.5f, 3.0f}};
  // Each block starts with a mask byte whose set bits stand for coefficients without a code. 0b101
  // sets two of eight, which leaves the six codes listed: 30 bits in 4 bytes, 5 with the mask.
  c.blocks = testing::encode_wavelet_blocks(
      c, {{WaveletValueCodes{0b101, {31, 0, 16, 5, 9, 22}}}, {WaveletValueCodes{0xFF, {}}}});
  EXPECT_EQ(c.blocks[1].size(), 1u);  // a full mask reads no codes
  auto d = decode(c, 1);
  ASSERT_TRUE(d.result) << kq::display(d.result.error());
  EXPECT_EQ(d.result->frames, 12u);
  // The second block yields eight values, but only four are left to fill. They are small rather
  // than 0 because the zero code, 16, decodes to 16.5 / 32 * 3 - 1.5 = 0.046875.
  EXPECT_EQ(component_bits(*d.result, 0),
            (std::vector<uint32_t>{0xbf3a0000, 0xbd900000, 0x3efc0000, 0x3cc00000, 0x3fc30000,
                                   0xbc400000, 0xbea80000, 0x3e900000, 0xbcc00000, 0x3d700000,
                                   0x3d400000, 0x3da80000}));
  EXPECT_EQ(d.result->transforms[11].translation[1], 7.0f);
  EXPECT_EQ(d.result->transforms[11].rotation, (std::array<float, 4>{0, 0, 0, 1}));
}

TEST(WaveletClip, ZeroCoefficientEdges) {
  // Every coefficient is the value's zero: the code 2^w lowered by one, a negative code's low
  // bits, and a non-finite offset giving 0.
  CompressedClip c;
  c.wavelet = true;
  c.frames = 8;
  c.block_size = 8;
  c.masks = {0x01C0 | 0x0028};
  // The zero code is -offset / scale * 2^width. For the first value that is 4, one too many for 2
  // bits, so 3 is used and gives 3.5 / 4 - 1 = -0.125. For the second it is -8, whose low 3 bits
  // are 0, giving 0.5 / 8 + 1 = 1.0625.
  c.values = {{2, -1.0f, 1.0f}, {3, 1.0f, 1.0f}, {4, NAN, 1.0f}};
  c.blocks = testing::encode_wavelet_blocks(c, {{{0xFF, {}}, {0xFF, {}}, {0xFF, {}}}});
  auto d = decode(c, 1);
  ASSERT_TRUE(d.result) << kq::display(d.result.error());
  EXPECT_EQ(component_bits(*d.result, 0),
            (std::vector<uint32_t>{0x3d800000, 0xbe200000, 0xbe000000, 0xbe600000, 0xbd800000,
                                   0xbe800000, 0xbe400000, 0xbea00000}));
  // The inverse transform is linear and both components have eight equal coefficients, so each
  // value here is -8.5 times the one above, as 1.0625 is to -0.125.
  EXPECT_EQ(component_bits(*d.result, 1),
            (std::vector<uint32_t>{0xbf080000, 0x3faa0000, 0x3f880000, 0x3fee0000, 0x3f080000,
                                   0x40080000, 0x3fcc0000, 0x402a0000}));
  EXPECT_EQ(component_bits(*d.result, 2), std::vector<uint32_t>(8, 0));
}

TEST(WaveletClip, InverseOfZerosIsZero) {
  EXPECT_EQ(inverse_wavelet({}), (std::array<float, 8>{}));
}

// The fault cases rely on this clip's exact sizes: two blocks of 5 and 1 bytes, so a change to the
// codes or the width changes the errors they expect.
CompressedClip wavelet_clip_base() {
  CompressedClip c;
  c.wavelet = true;
  c.frames = 12;
  c.block_size = 8;
  c.masks = {0x0128};
  c.static_values = {7, -7};
  c.values = {{5, -1.5f, 3.0f}};
  c.blocks = testing::encode_wavelet_blocks(
      c, {{WaveletValueCodes{0b101, {31, 0, 16, 5, 9, 22}}}, {WaveletValueCodes{0xFF, {}}}});
  return c;
}

// Runs every fault through the same decode as the valid clips, so a case fails if the clip decodes
// or if a different error comes first.
TEST(CompressedClip, FaultsGiveTheirErrors) {
  using E = AnimationError;
  struct Case {
    const char* what;
    bool wavelet;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*change)(CompressedClip&);
    uint32_t tracks;
    std::optional<E> want;  // none: checked by `display` alone
    const char* display;
  };
  // The delta cases cut the buffer at points in this layout: masks at 0, nine static values at 4,
  // the bit width at 40, the offset at 44, the scale at 48 and 5 bytes of blocks at 52. A length
  // of 45 therefore stops inside the offset, and 56 is one byte short of the blocks. In
  // `BlockSize` the fields are the block, its size and the size its values need.
  const Case cases[] = {
      {"delta block length 0", false, [](CompressedClip& c) { c.block_size = 0; }, 1,
       E::BlockLength{0}, "block length 0 frames is not supported"},
      {"wavelet block length 7", true, [](CompressedClip& c) { c.block_size = 7; }, 1,
       E::BlockLength{7}, nullptr},
      {"wavelet preserves values", true, [](CompressedClip& c) { c.preserved = 1; }, 1,
       E::WaveletPreserved{1}, "wavelet clip preserves 1 values per block, expected 0"},
      {"too many frames", false, [](CompressedClip& c) { c.frames = 2097153; }, 2,
       E::TooManyTransforms{2097153, 2},
       "2097153 frames of 2 tracks is more than 4194304 transforms"},
      {"block table size", true, [](CompressedClip& c) { c.block_table_size = 3; }, 1,
       E::BlockCount{3, 2}, "clip has 3 blocks, expected 2"},
      {"group type 3", false, [](CompressedClip& c) { c.masks = {0x0103}; }, 1,
       E::BadStaticMask{0, 0x0103}, "track 0 has static mask 0x0103 with an unknown group type"},
      {"scale group type 3", true, [](CompressedClip& c) { c.masks = {0x0138}; }, 1,
       E::BadStaticMask{0, 0x0138}, nullptr},
      {"masks past the buffer", false, [](CompressedClip& c) { c.buffer_length = 1; }, 1,
       E::Truncated{"static masks", 0, 2}, nullptr},
      {"statics past the buffer", false, [](CompressedClip& c) { c.buffer_length = 8; }, 1,
       E::Truncated{"static values", 8, 4}, "static values truncated: needed 4 bytes at offset 0x8"},
      {"dynamic count", false, [](CompressedClip& c) { c.dynamic_count = 6; }, 1,
       E::DynamicCount{1, 6}, "static masks select 1 dynamic values, the clip says 6"},
      {"bit width 33", false, [](CompressedClip& c) { c.values[0].width = 33; }, 1,
       E::BitWidth{33}, "bit width 33 is over 32"},
      {"bit widths past the buffer", false, [](CompressedClip& c) { c.buffer_length = 40; }, 1,
       E::Truncated{"bit widths", 40, 1}, nullptr},
      {"offsets past the buffer", false, [](CompressedClip& c) { c.buffer_length = 45; }, 1,
       E::Truncated{"offsets", 44, 4}, nullptr},
      {"scales past the buffer", false, [](CompressedClip& c) { c.buffer_length = 51; }, 1,
       E::Truncated{"scales", 48, 4}, nullptr},
      {"quantized blocks past the buffer", false, [](CompressedClip& c) { c.buffer_length = 56; },
       1, E::Truncated{"quantized blocks", 52, 5}, nullptr},
      {"buffer past the section", false, [](CompressedClip& c) { c.buffer_length = 4096; }, 1,
       std::nullopt, "clip data truncated: needed 4096 bytes at offset 0x"},
      {"no pointer fixup", false, [](CompressedClip& c) { c.pointer = false; }, 1, std::nullopt,
       "pointer field at 0x"},
      {"delta block past the data", false, [](CompressedClip& c) { c.full_block_size = 3; }, 1,
       E::Truncated{"delta block", 3, 3}, nullptr},
      {"delta block one byte long", false, [](CompressedClip& c) { c.blocks[2].push_back(0); c.last_block_size = 2; }, 1,
       E::BlockSize{2, 2, 1}, "block 2 is 0x2 bytes, but its values need 0x1"},
      {"delta stream runs out", false, [](CompressedClip& c) { c.blocks[0].pop_back(); c.blocks[1].pop_back(); c.blocks[2].clear(); }, 1,
       E::BlockSize{0, 1, 2}, nullptr},
      {"delta bytes with no values", false,
       [](CompressedClip& c) { c.masks = {0x0028}; c.values.clear(); c.static_values = {1, 2, 3}; }, 1,
       E::BlockSize{0, 2, 0}, nullptr},
      {"wavelet block before its start", true, [](CompressedClip& c) { c.block_table = {{5, 2}}; }, 1,
       E::Truncated{"wavelet block", 5, 0}, nullptr},
      {"wavelet block past the data", true, [](CompressedClip& c) { c.block_table = {{0, 9}}; }, 1,
       E::Truncated{"wavelet block", 0, 9}, nullptr},
      {"wavelet block table past the buffer", true, [](CompressedClip& c) { c.block_table_index = 60; }, 1,
       E::Truncated{"block table", 60, 8}, nullptr},
      {"wavelet block one byte long", true, [](CompressedClip& c) { c.blocks[1].push_back(0); }, 1,
       E::BlockSize{1, 2, 1}, nullptr},
      {"wavelet stream runs out", true, [](CompressedClip& c) { c.blocks[0].pop_back(); }, 1,
       E::BlockSize{0, 4, 5}, nullptr},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so no change carries over to the next one.
    CompressedClip clip = c.wavelet ? wavelet_clip_base() : delta_clip_a();
    c.change(clip);
    auto d = decode(clip, c.tracks);
    ASSERT_FALSE(d.result) << c.what;
    if (c.want) {
      EXPECT_EQ(d.result.error(), *c.want) << c.what << ": " << kq::debug(d.result.error());
    }
    if (c.display) {
      // Matches only the start of the message, so a case can stop at "0x" where the offset that
      // follows depends on the packfile's layout.
      EXPECT_EQ(kq::display(d.result.error()).rfind(c.display, 0), 0u)
          << c.what << ": " << kq::display(d.result.error());
    }
  }
}

}  // namespace
}  // namespace kq::assets
