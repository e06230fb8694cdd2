/*
 * Filters two kinds of input list into flat results, keeping input order. One turns primitive
 * groups into index ranges, the other turns figure nodes into body parts placed relative to the
 * root.
 */
#include "kq-engine/physics/body_steps.hpp"

#include <algorithm>

namespace kq::engine {

std::vector<Phy2StripRange> phy2_compound_step(std::span<const Phy2PrimitiveGroup> groups,
                                               std::uint32_t index_count,
                                               std::span<const std::uint8_t> geometry_flags) {
  std::vector<Phy2StripRange> out;
  for (const auto& g : groups) {
    // In 64 bits, so that a huge first index cannot wrap into range.
    if (std::uint64_t{g.first} + g.count + 2 > index_count) continue;
    if (g.geometry < geometry_flags.size() && (geometry_flags[g.geometry] & kPhy2SkippedGeometryFlag)) continue;
    // A group with first 10 and count 5 uses indices 10 to 16, so it gives length 7 and fits an
    // index count of 17 exactly.
    out.push_back({g.first, static_cast<std::uint32_t>(g.count) + 2, g.geometry});
  }
  return out;
}

std::vector<BodyPart> object_body_part_step(std::span<const BodyNodeEntry> node_table,
                                            std::uint32_t count,
                                            std::span<const BodyLinkEntry> link_table,
                                            std::uint32_t first, std::uint32_t end,
                                            std::uint32_t owner, const Mat4& root,
                                            std::span<const Mat4> node_matrices) {
  std::vector<BodyPart> out;
  // The root must be invertible, since its inverse multiplies every matrix kept.
  const Mat4 inverse_root = glm::inverse(root);
  // A node past the matrix list is the caller's breach; it is not read.
  const auto last = std::min<std::uint64_t>(end, node_matrices.size());
  for (std::uint32_t i = first; i < last; ++i) {
    // The two tables may be shorter than the node range; a node without an entry is not skipped on
    // that table's account.
    if (i < node_table.size() && node_table[i].flag && node_table[i].value < count) continue;
    if (i < link_table.size() && link_table[i].tag == 1) continue;
    out.push_back({i, owner, inverse_root * node_matrices[i]});
  }
  return out;
}

}  // namespace kq::engine
