#pragma once
// IEEE 754 half-precision values as the game's files store them (scatter transforms, vertex
// elements, colour keys).
#include <bit>
#include <cstdint>

namespace kq::assets {

// The exact f32 of a half: subnormals, infinities and NaNs (with their payload bits) are kept.
constexpr float half_to_f32(std::uint16_t h) {
  const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
  const std::uint32_t exponent = (h >> 10) & 0x1Fu;
  const std::uint32_t mantissa = h & 0x3FFu;
  if (exponent == 0) {
    // m x 2^-24 is exact in f32 for every 10-bit m.
    const float magnitude = static_cast<float>(mantissa) * 0x1p-24f;
    return sign ? -magnitude : magnitude;
  }
  if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000u | mantissa << 13);
  return std::bit_cast<float>(sign | (exponent + 112u) << 23 | mantissa << 13);
}

}  // namespace kq::assets
