#pragma once
// Two more list steps of collision and body building: the strip ranges of a PHY2 compound,
// and the body parts of an animated figure's nodes relative to its root.
#include <cstdint>
#include <span>
#include <vector>

#include "kq-engine/physics/physics_math.hpp"

namespace kq::engine {

// A primitive group as the PHY2 compound build reads it.
struct Phy2PrimitiveGroup {
  std::uint32_t geometry = 0;  // index into the geometry records
  std::uint32_t first = 0;
  std::uint16_t count = 0;  // primitives of the strip; it uses count + 2 indices
};
struct Phy2StripRange {
  std::uint32_t first = 0, length = 0, geometry = 0;
  friend bool operator==(const Phy2StripRange&, const Phy2StripRange&) = default;
};
inline constexpr std::uint8_t kPhy2SkippedGeometryFlag = 8;

// The strips that fit the index buffer and whose geometry (when it exists) lacks flag 8.
std::vector<Phy2StripRange> phy2_compound_step(std::span<const Phy2PrimitiveGroup> groups,
                                               std::uint32_t index_count,
                                               std::span<const std::uint8_t> geometry_flags);

struct BodyNodeEntry {
  bool flag = false;
  std::uint32_t value = 0;
};
struct BodyLinkEntry {
  std::uint32_t tag = 0;
  std::uint32_t value = 0;
};
struct BodyPart {
  std::uint32_t node = 0;
  std::uint32_t owner = 0;
  Mat4 matrix{1.0f};
  friend bool operator==(const BodyPart&, const BodyPart&) = default;
};

// Over nodes [first, end): skips a node whose entry is flagged with a value below `count`,
// or whose link has tag 1; every other gives (node, owner, inverse(root) x its matrix).
std::vector<BodyPart> object_body_part_step(std::span<const BodyNodeEntry> node_table,
                                            std::uint32_t count,
                                            std::span<const BodyLinkEntry> link_table,
                                            std::uint32_t first, std::uint32_t end,
                                            std::uint32_t owner, const Mat4& root,
                                            std::span<const Mat4> node_matrices);

}  // namespace kq::engine
