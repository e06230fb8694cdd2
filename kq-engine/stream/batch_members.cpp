/*
 * Walks the members once, using each geometry index for both the geometry record and the key, so
 * the two spans must run in parallel; output keeps member order and repeats.
 */
#include "kq-engine/stream/batch_members.hpp"

#include "kq-core/fatal.hpp"

namespace kq::engine {

namespace {
constexpr std::uint32_t kOwnTextures = 0xFFFFFFFF;
constexpr std::uint16_t kUndrawnFlag = 0x800;
}  // namespace

std::vector<UnloadedMember> unloaded_batch_members(std::span<const BatchMember> members,
                                                   std::span<const MemberGeometry> geometries,
                                                   std::span<const std::uint32_t> keys,
                                                   const std::unordered_set<std::uint32_t>& key_set) {
  std::vector<UnloadedMember> out;
  for (const BatchMember& m : members) {
    if (m.geometry >= geometries.size() || m.geometry >= keys.size()) {
      kq::fatal_stop("batch member geometry within the model's geometries and keys");
    }
    const MemberGeometry& g = geometries[m.geometry];
    // With flags 0x800, a first of 5 is skipped while 0xFFFFFFFF is kept; the index check above
    // stops the program even for undrawn members.
    if (g.first != kOwnTextures && (g.flags & kUndrawnFlag) != 0) continue;
    const std::uint32_t key = keys[m.geometry];
    out.push_back({m.value, key, key_set.contains(key)});
  }
  return out;
}

}  // namespace kq::engine
