/*
 * Flattens clip, sound and cue tables into plain lists and keeps no state between calls.
 * next_weighted_cue_sound works as a cursor instead: the caller holds one span and calls again
 * until nullopt to walk a whole cue.
 */
#include "kq-alpha/figure/scene_lists.hpp"

#include <algorithm>

#include "kq-core/text.hpp"

namespace kq::alpha::scene {

std::vector<std::uint32_t> gait_clip_indices(const engine::GaitClips& table) {
  std::vector<std::uint32_t> out;
  out.reserve(table.clips.size());
  for (const auto& [gait, clip] : table.clips) out.push_back(clip);
  // std::unique drops only adjacent repeats, so the sort has to come first: {7, 3, 7} becomes {3,
  // 7}.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> turning_clip_labels(const std::map<TurningClipKey, std::uint32_t>& clips) {
  std::vector<std::string> out;
  out.reserve(clips.size());
  for (const auto& [key, hash] : clips) {
    out.push_back(kq::format("{} {} {:08x}", key.left ? "left" : "right", key.run ? "run" : "idle",
                             hash));
  }
  return out;
}

std::vector<std::uint32_t> other_bank_hashes(std::span<const assets::SoundSlot> entries,
                                             std::uint32_t own_bank) {
  std::vector<std::uint32_t> out;
  for (const auto& entry : entries) {
    for (const auto& record : entry.triples) {
      // Repeats stay: a foreign bank named by two records is listed twice.
      if (record[0] != own_bank) out.push_back(record[0]);
    }
  }
  return out;
}

std::optional<engine::WeightedSound> next_weighted_cue_sound(std::span<const WeightedCueItem>& items,
                                                     std::span<const engine::SoundBank> banks) {
  while (!items.empty()) {
    const WeightedCueItem item = items.front();
    // Taken off before it is checked, so a rejected item is not met again and the loop must end.
    items = items.subspan(1);
    const engine::SoundBank* bank = engine::find_bank(banks, item.bank);
    if (!bank || item.sound >= bank->sounds.size()) continue;
    const engine::PcmSound& sound = bank->sounds[item.sound];
    if (engine::sound_frame_count(sound) == 0) continue;
    // A NaN weight fails the comparison too and becomes 0.
    return engine::WeightedSound{sound, item.weight > 0.0f ? item.weight : 0.0f};
  }
  return std::nullopt;
}

}  // namespace kq::alpha::scene
