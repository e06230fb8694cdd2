#pragma once
// The members of a batch model whose geometry is drawn (it names its own textures, or its
// material is not marked undrawn), each with its key and whether a key set holds it.
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

namespace kq::engine {

struct BatchMember {
  std::uint64_t value = 0;  // carried as it is
  std::uint32_t geometry = 0;
};
// What the step reads of a model's geometry record.
struct MemberGeometry {
  std::uint32_t first = 0;  // 0xFFFFFFFF: the geometry names its textures in its own fields
  std::uint32_t material = 0;
  std::uint16_t flags = 0;
};
struct UnloadedMember {
  std::uint64_t value = 0;
  std::uint32_t key = 0;
  bool in_set = false;
  friend bool operator==(const UnloadedMember&, const UnloadedMember&) = default;
};

// Every member's geometry index lies below both the geometry count and the key list's length.
std::vector<UnloadedMember> unloaded_batch_members(std::span<const BatchMember> members,
                                                   std::span<const MemberGeometry> geometries,
                                                   std::span<const std::uint32_t> keys,
                                                   const std::unordered_set<std::uint32_t>& key_set);

}  // namespace kq::engine
