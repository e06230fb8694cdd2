#pragma once
// What a sound key plays. The world's cue tables say whether a key is a plain sound with
// weighted variants or a mixed cue of tracks at offsets; other keys name a sample asset or a
// sound block directly. Every resolution reads each sample asset it needs once, into a small
// bank that lives for the call; the result's takes share those samples.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kq-engine/asset/asset_store.hpp"
#include "kq-engine/audio/banks.hpp"
#include "kq-engine/audio/cues.hpp"
#include "kq-engine/audio/decode.hpp"

namespace kq::alpha::scene {

// The archive type of sample assets.
inline constexpr std::uint32_t kSampleAssetType = 0xF753F6D0;
// No mixed take is made longer than this: a delay read from a table could ask for hours.
inline constexpr float kLongestMixedTake = 600.0f;  // seconds

// A resolved sound key: the takes that may play for it with their weights, where it is heard,
// its volume and one line for the log.
struct ResolvedCue {
  bool has_distances = false;
  float min_distance = 0;  // metres, at least 1 when valid
  float max_distance = 0;
  std::vector<engine::WeightedSound> variants;  // never empty
  std::string description;
  float volume = 1;
};

// Sources in order: a sound of a table (the first table with a usable variant), the first
// table's mixed cue of that id, a sample asset named by the key, a sound block. None when
// nothing gives a take with a frame.
std::optional<ResolvedCue> resolve_sound_cue(engine::AssetStore& store,
                                             const engine::CueTables& tables, std::uint32_t key);

// A sample asset as a bank entry named by its id in eight hex digits, its takes in container
// order; none when the member is missing or does not parse.
std::optional<engine::SoundBank> load_sample_asset(engine::AssetStore& store, std::uint32_t id);
// The entries of the ids that load, in the ids' order.
std::vector<engine::SoundBank> load_sample_assets(engine::AssetStore& store,
                                                  std::span<const std::uint32_t> ids);

// Each key the bank holds mapped to the entry's takes (samples shared); a repeated key keeps
// the later value.
std::unordered_map<std::uint32_t, std::vector<engine::PcmSound>> takes_by_hash(
    std::span<const std::uint32_t> keys, std::span<const engine::SoundBank> bank);

// The alike sound set of the takes (those with at least one frame, each of weight 1) as a
// cue; none when no take has a frame.
std::optional<ResolvedCue> describe_table_cues(std::span<const engine::PcmSound> takes,
                                               std::string_view label);

}  // namespace kq::alpha::scene
