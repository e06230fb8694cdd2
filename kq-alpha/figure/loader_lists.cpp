/*
 * Builds flat lists for the loaders by resolving hashes and indices against sound banks, archive
 * tables and name maps. The three cue sound builders share item_sound, which rests on
 * find_bank_sound, so they agree on which sounds are usable. References that cannot be resolved
 * are skipped without an error, so a result may be shorter than its input and positions need not
 * match. The sound lists hold copies, while find_bank_sound and name_for_hash return pointers into
 * the caller's data, valid only as long as that data stays in place.
 */
#include "kq-alpha/figure/loader_lists.hpp"

#include <bit>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-core/ascii.hpp"

#include "kq-engine/world/builtin_templates.hpp"

namespace kq::alpha::scene {

// Walks backwards so that, among banks with the same hash, the one added last wins. That bank
// alone is consulted: if it lacks an index, an earlier bank with the same hash is not tried.
const std::vector<engine::PcmSound>* find_bank_sound(std::span<const LoadedWavebank> banks, std::uint32_t hash) {
  for (auto it = banks.rbegin(); it != banks.rend(); ++it) {
    if (it->hash == hash) return &it->sounds;
  }
  return nullptr;
}

namespace {

// The sound an item names, when its bank is loaded, the index in range and it holds a frame.
const engine::PcmSound* item_sound(const CueSoundRef& item, std::span<const LoadedWavebank> banks) {
  const auto* sounds = find_bank_sound(banks, item.bank);
  if (!sounds || item.index >= sounds->size()) return nullptr;
  const engine::PcmSound& s = (*sounds)[item.index];
  // A sound without frames is treated like a missing one, so callers need only the null check.
  return engine::sound_frame_count(s) == 0 ? nullptr : &s;
}

}  // namespace

std::vector<engine::PcmSound> cue_entry_sounds(std::span<const CueSoundRef> items,
                                               std::span<const LoadedWavebank> banks) {
  std::vector<engine::PcmSound> out;
  for (const CueSoundRef& item : items) {
    if (const auto* s = item_sound(item, banks)) out.push_back(*s);
  }
  return out;
}

// Items keep their own first and second values even when several point at the same group; the
// sounds are then copied for each.
std::vector<CueGroupSounds> cue_group_sounds(std::span<const CueGroupItem> items,
                                             std::span<const LoadedWavebank> banks) {
  std::vector<CueGroupSounds> out;
  for (const CueGroupItem& item : items) {
    // An item may carry no group; it is skipped before the pointer is followed.
    if (!item.group) continue;
    auto sounds = cue_entry_sounds(item.group->items, banks);
    if (sounds.empty()) continue;
    // A scale of zero, below zero or NaN counts as 1. An item's second value of 0.5 becomes 1.0
    // under scale 2 and stays 0.5 under scale 0.
    const float scale = item.group->scale > 0 ? item.group->scale : 1.0f;
    out.push_back(CueGroupSounds{std::move(sounds), item.first, item.second * scale});
  }
  return out;
}

std::vector<engine::WeightedSound> weighted_cue_sounds(std::span<const CueSoundRef> items,
                                                       std::span<const LoadedWavebank> banks) {
  std::vector<engine::WeightedSound> out;
  for (const CueSoundRef& item : items) {
    const auto* s = item_sound(item, banks);
    if (!s) continue;
    // The integer's bits are reinterpreted, not converted: 0x3f800000 reads as 1.0. Negative and
    // NaN weights become 0, but the sound stays in the list.
    const float w = std::bit_cast<float>(item.third);
    out.push_back(engine::WeightedSound{*s, w > 0 ? w : 0.0f});
  }
  return out;
}

// Hashes are taken as they stand, with no check that the bank is loaded or the index valid.
std::vector<std::uint32_t> cue_bank_hashes(std::span<const CueGroup> groups, std::span<const CueSoundRef> extra) {
  std::vector<std::uint32_t> out;
  for (const CueGroup& g : groups) {
    for (const CueSoundRef& item : g.items) out.push_back(item.bank);
  }
  for (const CueSoundRef& item : extra) out.push_back(item.bank);
  return out;
}

// One name per block, none skipped, so position i here is the same path index that
// animation_entries_matching returns.
std::vector<std::string> lowercase_path_names(const assets::WadTables& archive) {
  std::vector<std::string> out;
  out.reserve(archive.blocks.size());
  for (const assets::WadBlock& b : archive.blocks) {
    out.push_back(kq::ascii_lower(b.path));
  }
  return out;
}

std::vector<std::uint32_t> animation_entries_matching(std::span<const assets::WadAsset> entries,
                                                      const assets::WadTables& archive,
                                                      std::span<const std::string> patterns) {
  std::vector<std::uint32_t> out;
  for (const assets::WadAsset& e : entries) {
    // Indices come from the file: one past its tables names nothing.
    if (e.type_index >= archive.types.size() || archive.types[e.type_index] != kAnimationType) continue;
    if (e.primary >= archive.blocks.size()) continue;
    const std::string& path = archive.blocks[e.primary].path;
    // Matching is case-sensitive against the path as stored. The break adds an entry once even if
    // several patterns match, but two entries sharing a path still yield its index twice.
    for (const std::string& p : patterns) {
      if (path.find(p) != std::string::npos) {
        out.push_back(e.primary);
        break;
      }
    }
  }
  return out;
}

// Unknown hashes leave no gap, so names cannot be paired with hashes by position.
std::vector<std::string> names_of_hashes(std::span<const std::uint32_t> hashes,
                                         const std::map<std::uint32_t, std::string>& names) {
  std::vector<std::string> out;
  for (std::uint32_t h : hashes) {
    if (auto it = names.find(h); it != names.end()) out.push_back(it->second);
  }
  return out;
}

// Example: templates {1, 2} and {2} with extra {3} give 1, 2, 2, 3.
std::vector<std::uint32_t> template_model_hashes(std::span<const std::vector<std::uint32_t>> template_models,
                                                 std::span<const std::uint32_t> extra) {
  std::vector<std::uint32_t> out;
  for (const auto& models : template_models) out.insert(out.end(), models.begin(), models.end());
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

const std::string* name_for_hash(const std::map<std::uint32_t, std::string>& names, std::uint32_t hash) {
  if (auto it = names.find(hash); it != names.end()) return &it->second;
  // Example: 0x12345678 is tried again as 0x92345678. The exact hash comes first, so it wins when
  // the map holds both.
  if (auto it = names.find(hash | 0x80000000u); it != names.end()) return &it->second;
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> seat_link_names(std::span<const SeatLink> links,
                                                                 const std::map<std::uint32_t, std::string>& names) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const SeatLink& link : links) {
    const std::string* object = name_for_hash(names, link.object);
    if (!object) continue;
    // Only the object's name decides whether a link is kept; the seat's name comes from the
    // engine's own lookup, not from the map.
    out.emplace_back(engine::seat_name_of_hash(link.seat), *object);
  }
  return out;
}

}  // namespace kq::alpha::scene
