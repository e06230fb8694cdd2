#pragma once
// Builds texture files for tests: the 34-byte INFO header, the resident BODY and an optional
// NAME, and the BODY-only files that hold a streamed tier.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kq::assets::testing {

inline constexpr std::uint32_t kTextureA8R8G8B8 = 21;
inline constexpr std::uint32_t kTextureDxt1 = 0x31545844;

struct TextureSpec {
  std::uint16_t width = 4, height = 4, depth = 1, mips = 1;
  std::uint16_t kind = 1;  // two-dimensional
  std::uint32_t format = kTextureA8R8G8B8;
  // Mip masks of tiers 0, 1, 2 and 3 (0xFFFF in tier 3: every mip not streamed).
  std::array<std::uint16_t, 4> tiers = {0, 0, 0, 0xFFFF};
  std::optional<std::string> name;
};

// The bytes of the mips whose bits are set in `mask`, one face.
std::uint64_t texture_mask_bytes(const TextureSpec& spec, std::uint16_t mask);
// The whole chain's size, as the INFO header states it.
std::uint32_t texture_chain_bytes(const TextureSpec& spec);

// The header file: INFO and the resident mips' bytes as BODY (`resident`, which must be
// tier 3's size), and NAME when the description names one.
std::vector<std::uint8_t> build_texture_file(const TextureSpec& spec, const std::vector<std::uint8_t>& resident);
// A tier file: a UCFX tree with one BODY.
std::vector<std::uint8_t> build_texture_tier(const std::vector<std::uint8_t>& body);

// A8R8G8B8 pixels stored as B, G, R, A: `count` pixels of the given colour.
std::vector<std::uint8_t> argb_pixels(std::size_t count, std::uint8_t r, std::uint8_t g,
                                      std::uint8_t b, std::uint8_t a);

}  // namespace kq::assets::testing
