#pragma once
// One emitter entry of a game effect turned into a flat emitter record: the emission curves
// copied whole, single values taken at time 0, the angles turned into a direction and the
// sprite frames resolved through the caller's atlas.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kq-assets/table/effect.hpp"

namespace kq::engine {

using AtlasTable = std::unordered_map<std::uint32_t, std::array<float, 4>>;  // u, v, width, height

struct EmitterRecord {
  std::array<assets::Curve, 5> curves;  // size, life, rate, speed, spread
  std::vector<std::array<float, 4>> frames;  // (u, 1 - v - height, width, height)
  std::uint32_t frame_count = 0;
  std::vector<std::array<std::uint8_t, 12>> particles;  // the entry's 12-byte colour keys
  std::array<float, 3> origin{0, 0, 0};
  std::array<float, 3> direction{0, 1, 0};
  std::array<float, 5> variations{};
  std::array<float, 4> forces{};
  std::array<std::uint32_t, 2> carried{};
};

inline constexpr std::array<std::uint32_t, 5> kEmissionCurveKeys = {0x8c3654c2, 0xd3ae67af, 0x062f0d37,
                                                                    0x15ba509e, 0x437f66ec};
inline constexpr std::array<std::uint32_t, 5> kVariationKeys = {0xc1008e25, 0xc7cfe6aa, 0x70653182,
                                                                0x9be62e41, 0xb8a95de3};
inline constexpr std::array<std::uint32_t, 4> kForceKeys = {0xc558c9d8, 0x6cf0be14, 0x1b878602, 0x35acbab7};
inline constexpr std::array<std::uint32_t, 3> kOriginKeys = {0x7d1117eb, 0x9b0f088e, 0xfd165e99};
inline constexpr std::array<std::uint32_t, 3> kAngleKeys = {0xf6b55f38, 0x20b7dfed, 0x9eb05782};  // x, y, z

EmitterRecord build_emitter(const assets::Emitter& entry, const AtlasTable& atlas);
// (0, 1, 0) turned by Ry(y) Rx(x) Rz(z), the angles in degrees.
std::array<float, 3> emission_direction(float x_deg, float y_deg, float z_deg);

}  // namespace kq::engine
