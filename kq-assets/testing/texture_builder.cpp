/*
 * Computes mip sizes and writes texture files from a `TextureSpec`. `mip_bytes` sizes one level,
 * `texture_mask_bytes` sums the levels a mask picks, and `texture_chain_bytes` asks for all of
 * them to fill the INFO header. Pixel bytes come from the caller and are stored without a size
 * check.
 */
#include "kq-assets/testing/texture_builder.hpp"

#include <algorithm>

#include "kq-assets/testing/byte_writer.hpp"
#include "kq-assets/testing/ucfx_builder.hpp"

namespace kq::assets::testing {

namespace {

std::uint64_t mip_bytes(const TextureSpec& s, std::uint32_t mip) {
  const std::uint64_t w = std::max<std::uint32_t>(s.width >> mip, 1);
  const std::uint64_t h = std::max<std::uint32_t>(s.height >> mip, 1);
  if (s.format == kTextureA8R8G8B8) return w * h * 4;
  // Compressed levels are counted in whole 4x4 blocks, so a 1x1 level still takes one: 8 bytes in
  // DXT1, 16 in a format other than the two named ones.
  const std::uint64_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
  return blocks * (s.format == kTextureDxt1 ? 8 : 16);
}

}  // namespace

std::uint64_t texture_mask_bytes(const TextureSpec& spec, std::uint16_t mask) {
  std::uint64_t sum = 0;
  for (std::uint32_t mip = 0; mip < spec.mips; ++mip) {
    // Mask bits past the last mip are ignored, so 0xFFFF means the whole chain whatever its
    // length.
    if (mask >> mip & 1u) sum += mip_bytes(spec, mip);
  }
  return sum;
}

std::uint32_t texture_chain_bytes(const TextureSpec& spec) {
  // Three mips give the mask 7; a 4x4 A8R8G8B8 texture then has 64 + 16 + 4 = 84 bytes.
  return static_cast<std::uint32_t>(texture_mask_bytes(spec, static_cast<std::uint16_t>((1u << spec.mips) - 1)));
}

std::vector<std::uint8_t> build_texture_file(const TextureSpec& spec, const std::vector<std::uint8_t>& resident) {
  ByteWriter w;
  w.u16(spec.width).u16(spec.height).u16(spec.depth).u16(spec.mips).u16(0).u16(spec.kind).u16(0);
  w.u32(spec.format).u32(0).u32(texture_chain_bytes(spec));
  for (auto t : spec.tiers) w.u16(t);
  std::vector<UcfxNode> top = {ucfx_leaf("INFO", w.take()), ucfx_leaf("BODY", resident)};
  if (spec.name) top.push_back(ucfx_leaf_text("NAME", *spec.name));
  return build_ucfx(top);
}

std::vector<std::uint8_t> build_texture_tier(const std::vector<std::uint8_t>& body) {
  return build_ucfx({ucfx_leaf("BODY", body)});
}

std::vector<std::uint8_t> argb_pixels(std::size_t count, std::uint8_t r, std::uint8_t g,
                                      std::uint8_t b, std::uint8_t a) {
  std::vector<std::uint8_t> out;
  out.reserve(count * 4);
  for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), {b, g, r, a});
  return out;
}

}  // namespace kq::assets::testing
