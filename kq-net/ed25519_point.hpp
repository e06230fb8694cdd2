#pragma once
// Whether 32 bytes are the compressed form of a point on the Ed25519 curve: the check the
// peer layer makes before it accepts bytes as an endpoint's public key.
#include <array>
#include <cstdint>

namespace kq::net {

bool is_ed25519_point(const std::array<uint8_t, 32>& bytes);
// Whether a point on the curve lies in its small torsion subgroup (the identity among them):
// such a key is no one's public key, and every signature would check against it.
bool has_small_order(const std::array<uint8_t, 32>& bytes);

}  // namespace kq::net
