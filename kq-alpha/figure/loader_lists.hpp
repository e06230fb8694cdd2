#pragma once
// The small lists the loaders and the scene build from sound banks, archive tables and name
// maps. Each keeps its input's order, makes a new list and leaves its inputs as they were.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kq-assets/archive/wad.hpp"
#include "kq-engine/anim/anim_clip.hpp"
#include "kq-engine/audio/decode.hpp"
#include "kq-engine/audio/pcm_sound.hpp"

namespace kq::alpha::scene {

inline constexpr std::uint32_t kAnimationType = 0x18166555;  // "animation"

// A bank of sampled sounds as the loaders hold it: named by its hash in eight hex digits.
struct LoadedWavebank {
  std::string name;
  std::vector<engine::PcmSound> sounds;  // in the bank's order
  std::uint32_t hash = 0;
};

// A cue's pointer at one sound of a bank; the third value is a weight for weighted lists.
struct CueSoundRef {
  std::uint32_t bank = 0;
  std::uint32_t index = 0;
  std::uint32_t third = 0;
};

struct CueGroup {
  std::vector<CueSoundRef> items;
  float scale = 0;
};
struct CueGroupItem {
  const CueGroup* group = nullptr;
  float first = 0;
  float second = 0;
};
struct CueGroupSounds {
  std::vector<engine::PcmSound> sounds;
  float first = 0;
  float second = 0;  // the item's, scaled by the group's scale when that is above 0
};

// A bank record of a cue table: its hash, the count of sound records it claims and the list.
template <class Record>
struct BankRecords {
  std::uint32_t hash = 0;
  std::uint32_t count = 0;
  std::vector<Record> records;
};
struct CueRecordRef {
  std::uint32_t bank = 0;
  std::uint32_t index = 0;
  std::uint32_t extra0 = 0, extra1 = 0, extra2 = 0;
};
template <class Record>
struct CueRecord {
  const Record* record = nullptr;
  std::uint32_t first = 0;  // the item's first extra value
  std::uint32_t third = 0;  // its third
};

// The sounds of the last bank in the list with the hash, or none.
const std::vector<engine::PcmSound>* find_bank_sound(std::span<const LoadedWavebank> banks, std::uint32_t hash);

// Unloaded banks, indices past a bank's end and sounds without a whole frame are left out.
std::vector<engine::PcmSound> cue_entry_sounds(std::span<const CueSoundRef> items,
                                               std::span<const LoadedWavebank> banks);
// A group with no sound left is left out.
std::vector<CueGroupSounds> cue_group_sounds(std::span<const CueGroupItem> items,
                                             std::span<const LoadedWavebank> banks);
// As `cue_entry_sounds`, each sound weighted by its item's third value read as a float (0 unless
// above 0).
std::vector<engine::WeightedSound> weighted_cue_sounds(std::span<const CueSoundRef> items,
                                                       std::span<const LoadedWavebank> banks);

// The first bank record with the item's hash, its record at the item's index.
template <class Record>
std::vector<CueRecord<Record>> cue_sound_records(std::span<const CueRecordRef> items,
                                                 std::span<const BankRecords<Record>> banks) {
  std::vector<CueRecord<Record>> out;
  for (const CueRecordRef& item : items) {
    for (const BankRecords<Record>& bank : banks) {
      if (bank.hash != item.bank) continue;
      // The claimed count may exceed the records read: both bound the index.
      if (item.index < bank.count && item.index < bank.records.size()) {
        out.push_back(CueRecord<Record>{&bank.records[item.index], item.extra0, item.extra2});
      }
      break;
    }
  }
  return out;
}

// Every group's items' bank hashes, then the extra items', repeats kept.
std::vector<std::uint32_t> cue_bank_hashes(std::span<const CueGroup> groups, std::span<const CueSoundRef> extra);

// Each block path of the archive's path table with ASCII capitals lowered.
std::vector<std::string> lowercase_path_names(const assets::WadTables& archive);
// The path indices of the "animation" entries whose path holds one of the patterns; an empty
// pattern matches every path and no pattern matches nothing.
std::vector<std::uint32_t> animation_entries_matching(std::span<const assets::WadAsset> entries,
                                                      const assets::WadTables& archive,
                                                      std::span<const std::string> patterns);
std::vector<std::string> names_of_hashes(std::span<const std::uint32_t> hashes,
                                         const std::map<std::uint32_t, std::string>& names);
// Every template's model hashes, templates in order, then the extra hashes; repeats kept.
std::vector<std::uint32_t> template_model_hashes(std::span<const std::vector<std::uint32_t>> template_models,
                                                 std::span<const std::uint32_t> extra);

struct SeatLink {
  std::uint32_t seat = 0;
  std::uint32_t object = 0;
};
// The name a hash stands for, looked up as it is, then with its top bit set.
const std::string* name_for_hash(const std::map<std::uint32_t, std::string>& names, std::uint32_t hash);
// (seat name, object name) per link; a link whose object has no name is left out.
std::vector<std::pair<std::string, std::string>> seat_link_names(std::span<const SeatLink> links,
                                                                 const std::map<std::uint32_t, std::string>& names);

}  // namespace kq::alpha::scene
