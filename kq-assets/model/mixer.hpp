#pragma once
// A model's mixer data: its animated bones by name, a bone-by-bone matrix, and named
// profiles masking which bones a partial (layered) animation drives.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-assets/model/model_node.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets {

struct MixerBone {
  bool present = false;
  std::uint16_t node = 0;  // meaningful when present
  std::uint32_t name_hash = 0;
  friend bool operator==(const MixerBone&, const MixerBone&) = default;
};

struct MixerProfile {
  std::uint32_t key = 0;
  std::vector<std::uint8_t> mask;  // one 0 or 1 per bone
  friend bool operator==(const MixerProfile&, const MixerProfile&) = default;
};

struct MixerData {
  std::vector<MixerBone> bones;
  std::vector<std::uint8_t> matrix;  // bones x bones, row by row, each 0 or 1
  std::vector<MixerProfile> profiles;
  std::uint16_t info_value = 0;  // carried
  friend bool operator==(const MixerData&, const MixerData&) = default;
};

// None when the container is incomplete or malformed; never an error.
std::optional<MixerData> read_mixer_data(const UcfxTree& tree, std::uint32_t mixr,
                                         std::span<const ModelNode> nodes);

// With mode 1 and a profile of that key, its mask; otherwise one 1 per bone.
std::vector<std::uint8_t> blend_mask(const MixerData& mixer, std::uint32_t mode,
                                     std::uint32_t key);

// One byte per node: 1 when the nearest bone at or above the node is not among `listed`
// (bone positions), 0 when it is listed or there is none.
std::vector<std::uint8_t> blend_mask_from_roots(const MixerData& mixer, std::uint32_t node_count,
                                                std::span<const std::uint32_t> listed,
                                                std::span<const ModelNode> nodes);

}  // namespace kq::assets
