#pragma once
// Small list builders over the scene's and the loaders' own tables: one pass each, keeping the
// input's order.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kq-assets/sound/voice.hpp"
#include "kq-engine/anim/gait_clips.hpp"
#include "kq-engine/audio/banks.hpp"
#include "kq-engine/audio/decode.hpp"

namespace kq::alpha::scene {

// The clip indices a gait table uses, ascending, without repeats (the clips a rebind keeps).
std::vector<std::uint32_t> gait_clip_indices(const engine::GaitClips& table);

struct TurningClipKey {
  bool left = false;  // else right
  bool run = false;   // else idle
  std::uint32_t clip = 0;
  auto operator<=>(const TurningClipKey&) const = default;
};
// "left"/"right", "run"/"idle" and the clip's name hash, for each entry in the map's order.
std::vector<std::string> turning_clip_labels(const std::map<TurningClipKey, std::uint32_t>& clips);

// The wave bank of every record of every entry, in order, leaving out the table's own bank.
std::vector<std::uint32_t> other_bank_hashes(std::span<const assets::SoundSlot> entries,
                                             std::uint32_t own_bank);

struct WeightedCueItem {
  std::uint32_t bank = 0;
  std::uint32_t sound = 0;
  float weight = 0;
};
// The next item whose bank is loaded, whose index is in range and whose sound has a frame (its
// weight 0 when not above 0); every item up to and including it is taken off the front of
// `items`.
std::optional<engine::WeightedSound> next_weighted_cue_sound(std::span<const WeightedCueItem>& items,
                                                             std::span<const engine::SoundBank> banks);

}  // namespace kq::alpha::scene
