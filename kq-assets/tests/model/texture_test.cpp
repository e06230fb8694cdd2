/*
 * Tests reading a texture from its INFO, BODY and optional NAME sections, joining streamed tiers
 * to the resident ones, cutting the bytes into mips and converting a mip to RGBA. INFO gives the
 * size, format and four masks that assign mips to tiers; tier 3 is the part stored in BODY, while
 * tiers 0 to 2 arrive as separate chunks. The default Info describes a valid texture, and the
 * error cases change a field or two of it.
 */
#include "kq-assets/model/texture.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets {
namespace {

using testing::ByteWriter;
using testing::build_ucfx;
using testing::ucfx_leaf;
using E = TextureError;

// Character codes with the first letter in the lowest byte, so DXT1 and DXT3 differ only in the
// top byte.
constexpr std::uint32_t kDxt1 = 0x31545844, kDxt3 = 0x33545844, kDxt5 = 0x35545844;

// Defaults to a 256 x 256 DXT1 texture with its full chain of 9 mips, from 256 down to 1, all in
// tier 3.
struct Info {
  std::uint16_t width = 256, height = 256, depth = 1, mips = 9, kind = 1;
  std::uint32_t format = kDxt1;
  std::uint32_t chain = 43704;
  // Bit m of a mask puts mip m in that tier. Bits past the mip count are dropped on reading, so
  // 0xFFFF becomes 0x01FF for 9 mips.
  std::array<std::uint16_t, 4> tiers = {0, 0, 0, 0xFFFF};
};

// Writes the 34-byte record: seven 16-bit fields, three 32-bit ones and four masks, 14 + 12 + 8.
// The constants 7, 9 and 0xABCD fall at offsets 8, 12 and 18, where FullyResident looks for them
// as value8, value12 and value18.
std::vector<std::uint8_t> info_bytes(const Info& i) {
  ByteWriter w;
  w.u16(i.width).u16(i.height).u16(i.depth).u16(i.mips).u16(7).u16(i.kind).u16(9).u32(i.format);
  w.u32(0xABCD).u32(i.chain);
  for (auto t : i.tiers) w.u16(t);
  return w.take();
}

// The body is filled with 0x5A so that resident bytes can be told from streamed ones. A null name
// leaves the NAME section out.
std::vector<std::uint8_t> texture_file(const Info& i, std::size_t body_len,
                                       const char* name = nullptr) {
  std::vector<testing::UcfxNode> top = {ucfx_leaf("INFO", info_bytes(i)),
                                        ucfx_leaf("BODY", std::vector<std::uint8_t>(body_len, 0x5A))};
  if (name) top.push_back(testing::ucfx_leaf_text("NAME", name));
  return build_ucfx(top);
}

TEST(ReadTexture, FullyResident) {
  const auto file = texture_file({}, 43704, "rock");
  auto t = read_texture(file);
  ASSERT_TRUE(t.has_value()) << kq::display(t.error());
  EXPECT_EQ(t->name, "rock");
  EXPECT_EQ(t->info.tiers, (std::array<std::uint16_t, 4>{0, 0, 0, 0x01FF}));
  EXPECT_EQ(t->info.format, PixelFormat::Dxt1);
  EXPECT_EQ(t->info.value8, 7);
  EXPECT_EQ(t->info.value12, 9);
  EXPECT_EQ(t->info.value18, 0xABCDu);
  // 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8: mips below 4 x 4 take a whole block.
  EXPECT_EQ(mask_byte_size(t->info, 0x1FF), 43704u);
  const auto mips = resident_mips(*t);
  ASSERT_EQ(mips.size(), 9u);
  EXPECT_EQ(mips[8].width, 1u);
  EXPECT_EQ(mips[8].bytes.size(), 8u);
  // Mip 1 starts right after the 32768 bytes of mip 0, inside the texture's own resident bytes.
  EXPECT_EQ(mips[1].bytes.data(), t->resident.data() + 32768);
}

// Checks the rules on INFO's fields; every row expects an error about a field, not about the
// body's length.
TEST(ReadTexture, InfoChecks) {
  struct Case {
    const char* name;
    Info info;
    E error;
    const char* text;
  };
  // Applies a change to a default Info, so a row shows only what differs from the valid texture.
  auto with = [](auto f) {
    Info i;
    f(i);
    return i;
  };
  // Together the masks must cover each mip once, in order from tier 0 to tier 3, with no gaps.
  // Masks 0x0003 and 0x0008 skip mip 2, 0x0005 has a hole at mip 1, and 0x00FF leaves out mip 8.
  // The masks in the error are the ones already cut to the mip count. Kind 2 has six faces and may
  // not stream any mips, even when its masks are in order.
  const Case cases[] = {
      {"empty", with([](Info& i) { i.depth = 0; }), E::Empty{256, 256, 0},
       "256x256x0 texture is empty"},
      {"mips past the chain", with([](Info& i) { i.mips = 10; }), E::MipCount{10},
       "mip count 10 is outside 1..=16"},
      {"no mips", with([](Info& i) { i.mips = 0; }), E::MipCount{0}, nullptr},
      {"17 mips", with([](Info& i) { i.mips = 17; i.width = 0xFFFF; }), E::MipCount{17}, nullptr},
      {"kind", with([](Info& i) { i.kind = 3; }), E::UnsupportedKind{3},
       "unsupported texture kind 3"},
      {"DXT2", with([](Info& i) { i.format = 0x32545844; }), E::UnsupportedFormat{0x32545844},
       "unsupported pixel format 0x32545844"},
      {"format 20", with([](Info& i) { i.format = 20; }), E::UnsupportedFormat{20},
       "unsupported pixel format 0x00000014"},
      {"tier 3 restarts at mip 0", with([](Info& i) { i.tiers = {0x000F, 0, 0, 0xFFFF}; }),
       E::BadTiers{{0x000F, 0, 0, 0x01FF}},
       "tier masks [0x000f, 0x0000, 0x0000, 0x01ff] do not split the chain into whole runs of "
       "mips"},
      {"mip skipped", with([](Info& i) { i.tiers = {0x0003, 0x0008, 0, 0x01F0}; }),
       E::BadTiers{{0x0003, 0x0008, 0, 0x01F0}}, nullptr},
      {"run with a hole", with([](Info& i) { i.tiers = {0x0005, 0, 0, 0x01F8}; }),
       E::BadTiers{{0x0005, 0, 0, 0x01F8}}, nullptr},
      {"short of the mip count", with([](Info& i) { i.tiers = {0, 0, 0, 0x00FF}; }),
       E::BadTiers{{0, 0, 0, 0x00FF}}, nullptr},
      {"chain size", with([](Info& i) { i.chain = 43703; }), E::ChainLength{43703, 43704},
       "chain size field says 0xaab7 bytes, the layout needs 0xaab8"},
      {"streamed cube", with([](Info& i) { i.kind = 2; i.chain = 6 * 43704; i.tiers = {0xFF, 0, 0, 1 << 8}; }),
       E::StreamedFaces{6}, "streamed mips on a texture with 6 faces"},
  };
  for (const auto& c : cases) {
    auto t = read_texture(texture_file(c.info, 43704));
    ASSERT_FALSE(t.has_value()) << c.name;
    EXPECT_EQ(t.error(), c.error) << c.name << ": " << kq::debug(t.error());
    if (c.text) {
      EXPECT_EQ(kq::display(t.error()), c.text) << c.name;
    }
  }
}

TEST(ReadTexture, SectionsAndLengths) {
  auto no_body = read_texture(build_ucfx({ucfx_leaf("INFO", info_bytes({}))}));
  EXPECT_EQ(no_body.error(), E{E::MissingSection{make_tag("BODY")}});
  EXPECT_EQ(kq::display(no_body.error()), "texture has no BODY section");
  // With both sections missing, INFO is the one reported.
  EXPECT_EQ(read_texture(build_ucfx({})).error(), E{E::MissingSection{make_tag("INFO")}});

  auto info33 = info_bytes({});
  info33.pop_back();
  // There is no BODY here either, so this also shows that INFO's length is checked before BODY is
  // looked for.
  auto short_info = read_texture(build_ucfx({ucfx_leaf("INFO", info33)}));
  EXPECT_EQ(short_info.error(), E{E::InfoLength{33}});
  EXPECT_EQ(kq::display(short_info.error()), "INFO section is 0x21 bytes, expected 0x22");

  // The chain size in INFO is right, so the missing byte is only noticed when tier 3 is measured
  // against the body.
  auto body = read_texture(texture_file({}, 43703));
  EXPECT_EQ(body.error(), (E{E::TierLength{3, 43704, 43703}}));
  EXPECT_EQ(kq::display(body.error()), "tier Q3 needs 0xaab8 bytes, got 0xaab7");

  auto bad = read_texture(std::vector<std::uint8_t>{'U', 'C', 'F'});
  ASSERT_NE(bad.error().as<UcfxError>(), nullptr);
  // The alternate form appends the cause to the message. The outer message already quotes that
  // cause, so the text appears twice.
  EXPECT_EQ(kq::format("{:#}", bad.error()),
            "container: container truncated: needed 4 bytes at offset 0x0: container truncated: "
            "needed 4 bytes at offset 0x0");

  // A NAME that is not UTF-8 leaves the texture without a name.
  auto t = read_texture(build_ucfx({ucfx_leaf("INFO", info_bytes({})),
                                    ucfx_leaf("BODY", std::vector<std::uint8_t>(43704)),
                                    ucfx_leaf("NAME", {0xFF, 0x41})}));
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->name, std::nullopt);
}

TEST(AssembleTextureTiers, JoinsStreamedTiersBeforeTheResidentOnes) {
  // 16 x 16 DXT5, 5 mips: 256 + 64 + 16 + 16 + 16 bytes. Tier 0 mip 0, tier 1 mip 1, tier 3
  // the rest.
  Info i{.width = 16, .height = 16, .depth = 1, .mips = 5, .kind = 1, .format = kDxt5,
         .chain = 368, .tiers = {0x1, 0x2, 0, 0x1C}};
  // The body holds only mips 2 to 4, 3 * 16 = 48 bytes.
  auto file = texture_file(i, 48);
  auto t = read_texture(file);
  ASSERT_TRUE(t.has_value()) << kq::display(t.error());
  std::vector<std::uint8_t> q0(256, 1), q1(64, 2);
  // A chunk's place in the array is its tier number. A tier with a mask needs a chunk of exactly
  // its size, and a tier with an empty mask must get none.
  auto chain = assemble_texture_tiers(*t, {Bytes(q0), Bytes(q1), std::nullopt});
  ASSERT_TRUE(chain.has_value()) << kq::display(chain.error());
  ASSERT_EQ(chain->size(), 368u);
  EXPECT_EQ((*chain)[255], 1);
  EXPECT_EQ((*chain)[256], 2);
  // Tiers 0 and 1 take 256 + 64 = 320 bytes, so the resident fill starts here.
  EXPECT_EQ((*chain)[320], 0x5A);
  auto mips = chain_mips(*t, *chain);
  ASSERT_TRUE(mips.has_value());
  ASSERT_EQ(mips->size(), 5u);
  EXPECT_EQ((*mips)[1].width, 8u);
  EXPECT_EQ((*mips)[1].bytes[0], 2);
  EXPECT_EQ(resident_mips(*t).size(), 3u);
  // A resident mip keeps its number in the full chain and does not restart at 0.
  EXPECT_EQ(resident_mips(*t)[0].mip, 2u);

  // Cutting a chain into mips needs the whole chain; tier 0 alone gives 256 of 368 bytes.
  EXPECT_EQ(chain_mips(*t, Bytes(q0)).error(), (E{E::ChainLength{368, 256}}));
  EXPECT_EQ(assemble_texture_tiers(*t, {Bytes(q0), std::nullopt, std::nullopt}).error(),
            E{E::MissingTier{1}});
  EXPECT_EQ(kq::display(E{E::MissingTier{1}}), "tier Q1 is streamed but no chunk was given for it");
  EXPECT_EQ(assemble_texture_tiers(*t, {Bytes(q0), Bytes(q1), Bytes(q1)}).error(),
            E{E::UnexpectedTier{2}});
  EXPECT_EQ(kq::display(E{E::UnexpectedTier{2}}), "tier Q2 is empty but a chunk was given for it");
  EXPECT_EQ(assemble_texture_tiers(*t, {Bytes(q1), Bytes(q1), std::nullopt}).error(),
            (E{E::TierLength{0, 256, 64}}));
}

// Faces are stored one after another, each with all its mips. A face takes 64 + 16 + 4 = 84 bytes,
// so entry 3 is mip 0 of face 1, and entry 5, its last mip, starts at 84 + 80.
TEST(ReadTexture, CubeFacesAreCutInTurn) {
  Info i{.width = 4, .height = 4, .depth = 1, .mips = 3, .kind = 2, .format = kFormatA8R8G8B8,
         .chain = 6 * (64 + 16 + 4), .tiers = {0, 0, 0, 0xFFFF}};
  auto file = texture_file(i, 6 * 84);
  auto t = read_texture(file);
  ASSERT_TRUE(t.has_value()) << kq::display(t.error());
  auto mips = resident_mips(*t);
  ASSERT_EQ(mips.size(), 18u);
  EXPECT_EQ(mips[3].face, 1u);
  EXPECT_EQ(mips[3].mip, 0u);
  EXPECT_EQ(mips[5].bytes.size(), 4u);  // a 1 x 1 A8R8G8B8 mip
  EXPECT_EQ(mips[5].bytes.data(), t->resident.data() + 84 + 80);
}

// The bytes lie in memory as blue, green, red, alpha, so 1 2 3 4 comes out as 3 2 1 4. The last
// two values of a mip are its width and height, and 2 x 2 needs 16 bytes where only 8 are given.
TEST(MipToRgba8, A8R8G8B8SwapsToRgba) {
  const std::vector<std::uint8_t> bgra = {1, 2, 3, 4, 5, 6, 7, 8};
  auto r = mip_to_rgba8({bgra, 0, 0, 2, 1}, PixelFormat::A8R8G8B8);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, (std::vector<std::uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
  auto bad = mip_to_rgba8({bgra, 0, 0, 2, 2}, PixelFormat::A8R8G8B8);
  EXPECT_EQ(bad.error(), (E{E::PixelLength{2, 2, 16, 8}}));
  EXPECT_EQ(kq::display(bad.error()), "A8R8G8B8 mip of 2x2 needs 0x10 bytes, got 0x8");
  auto dxt = mip_to_rgba8({bgra, 0, 0, 4, 4}, PixelFormat::Dxt3);
  EXPECT_EQ(dxt.error(), (E{DxtError::WrongLength{DxtFormat::Dxt3, 4, 4, 16, 8}}));
  EXPECT_EQ(kq::debug(dxt.error()),
            "Dxt(WrongLength { format: Dxt3, width: 4, height: 4, needed: 16, got: 8 })");
}

TEST(MipToRgba8, DecodesDxt) {
  // One DXT3 block: every alpha 0xF, colours 0 and 1 white and black, all texels index 1.
  std::vector<std::uint8_t> block(8, 0xFF);
  // After the 8 alpha bytes come the two colours and the indices. 0x55 is 01 01 01 01 in binary,
  // which gives index 1 to each texel.
  block.insert(block.end(), {0xFF, 0xFF, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55});
  // The block covers 4 x 4 texels but the mip is 2 x 2, so only four of them are written.
  auto r = mip_to_rgba8({block, 0, 0, 2, 2}, PixelFormat::Dxt3);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
  (void)kDxt3;
}

}  // namespace
}  // namespace kq::assets
