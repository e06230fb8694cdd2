/*
 * Turns a MIXR container into bones, a matrix and profiles, then derives masks from them. Reading
 * checks the section sizes against two stored counts before indexing, so the loops afterwards need
 * no bounds tests, and it ties bones to model nodes by name hash. One mask function answers per
 * bone; the other uses those ties to answer per node, climbing from the node through its parents.
 */
#include "kq-assets/model/mixer.hpp"

#include <algorithm>

namespace kq::assets {

namespace {

constexpr std::uint32_t T_INFO = make_tag("INFO"), T_NAME = make_tag("NAME"),
                        T_EXMX = make_tag("EXMX"), T_PROF = make_tag("PROF");


}  // namespace

std::optional<MixerData> read_mixer_data(const UcfxTree& tree, std::uint32_t mixr,
                                         std::span<const ModelNode> nodes) {
  // The last leaf child of each tag; a child with children counts as absent.
  std::optional<Bytes> info, name, exmx, prof;
  for (std::uint32_t c : ucfx_children(tree, mixr)) {
    const auto& s = tree.sections[c];
    std::optional<Bytes>* slot = s.tag == T_INFO   ? &info
                                 : s.tag == T_NAME ? &name
                                 : s.tag == T_EXMX ? &exmx
                                 : s.tag == T_PROF ? &prof
                                                   : nullptr;
    if (!slot) continue;
    if (s.descendants == 0 && s.payload) {
      *slot = *s.payload;
    } else {
      // A later child that has children, or has no payload, clears what an earlier one stored, so
      // the last child of a tag decides.
      slot->reset();
    }
  }
  if (!info || info->size() < 6 || !name || !exmx || !prof) return std::nullopt;
  const std::uint64_t bones = u16_at(*info, 2);
  const std::uint64_t profiles = u16_at(*info, 4);
  // Sizes must match exactly. With 3 bones and 2 profiles, NAME is 12 bytes, EXMX 9 and PROF 14, a
  // profile being a 4-byte key plus 3 mask bytes.
  if (name->size() != 4 * bones || exmx->size() != bones * bones ||
      prof->size() != profiles * (bones + 4)) {
    return std::nullopt;
  }
  MixerData m;
  m.info_value = u16_at(*info, 0);
  m.bones.reserve(bones);
  for (std::size_t b = 0; b < bones; ++b) {
    MixerBone bone;
    bone.name_hash = u32_at(*name, 4 * b);
    // The first node with the hash wins. The search stops after index 65535, the largest bone.node
    // can hold; without a match the bone stays absent but keeps its position.
    for (std::size_t n = 0; n < nodes.size() && n < 65536; ++n) {
      if (nodes[n].name_hash == bone.name_hash) {
        bone.present = true;
        bone.node = static_cast<std::uint16_t>(n);
        break;
      }
    }
    m.bones.push_back(bone);
  }
  m.matrix.reserve(exmx->size());
  for (auto v : *exmx) m.matrix.push_back(v != 0 ? 1 : 0);
  m.profiles.reserve(profiles);
  for (std::size_t p = 0; p < profiles; ++p) {
    const std::size_t at = p * (bones + 4);
    MixerProfile profile{u32_at(*prof, at), {}};
    profile.mask.reserve(bones);
    for (std::size_t b = 0; b < bones; ++b) profile.mask.push_back((*prof)[at + 4 + b] != 0 ? 1 : 0);
    m.profiles.push_back(std::move(profile));
  }
  return m;
}

std::vector<std::uint8_t> blend_mask(const MixerData& mixer, std::uint32_t mode, std::uint32_t key) {
  if (mode == 1) {
    for (const auto& p : mixer.profiles) {
      if (p.key == key) return p.mask;
    }
  }
  return std::vector<std::uint8_t>(mixer.bones.size(), 1);
}

std::vector<std::uint8_t> blend_mask_from_roots(const MixerData& mixer, std::uint32_t node_count,
                                                std::span<const std::uint32_t> listed,
                                                std::span<const ModelNode> nodes) {
  std::vector<std::optional<std::uint32_t>> bone_of(node_count);
  for (std::uint32_t b = 0; b < mixer.bones.size(); ++b) {
    const auto& bone = mixer.bones[b];
    // If two bones share a node, the later one replaces the earlier.
    if (bone.present && bone.node < node_count) bone_of[bone.node] = b;
  }
  std::vector<std::uint8_t> out(node_count, 0);
  for (std::uint32_t n = 0; n < node_count; ++n) {
    std::uint32_t j = n;
    std::optional<std::uint32_t> found;
    // The climb starts at n itself, and the step limit ends it even if the parents form a loop.
    for (std::uint32_t steps = 0; steps <= node_count; ++steps) {
      if (bone_of[j]) {
        found = bone_of[j];
        break;
      }
      // The hierarchy may be shorter than the count asked for: a node it lacks has no parent.
      if (j >= nodes.size() || !nodes[j].parent || *nodes[j].parent >= node_count) break;
      j = *nodes[j].parent;
    }
    if (found && std::find(listed.begin(), listed.end(), *found) == listed.end()) out[n] = 1;
  }
  return out;
}

}  // namespace kq::assets
