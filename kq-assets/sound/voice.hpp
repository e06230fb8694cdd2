#pragma once
// Sound definition files: the sound slots a bank offers (single sounds and variant sets), the
// index from name hash to slot, and the cues (sound events with their items).
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "kq-assets/archive/byte_cursor.hpp"
#include "kq-assets/archive/ucfx.hpp"

namespace kq::assets {

struct SoundSlot {
  std::vector<std::array<std::uint32_t, 3>> triples;
  std::uint32_t id = 0;  // entry offset 0
  std::uint32_t value16 = 0, value24 = 0, value28 = 0;
  friend bool operator==(const SoundSlot&, const SoundSlot&) = default;
};

// A single-variant sound (a 64-byte entry).
struct SoundClip {
  std::uint32_t id = 0;
  std::uint32_t value4 = 0, value16 = 0, value24 = 0, value28 = 0;
  std::uint32_t variant = 0;  // entry offset 56
  friend bool operator==(const SoundClip&, const SoundClip&) = default;
};

// A variant set (an entry of 104 bytes or more).
struct SoundVariantSet {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // second and third of each triple
  std::uint32_t id = 0;
  std::uint32_t value4 = 0, value16 = 0, value24 = 0, value28 = 0;
  friend bool operator==(const SoundVariantSet&, const SoundVariantSet&) = default;
};

struct SoundIndexEntry {
  std::uint32_t name_hash = 0;
  std::uint32_t slot = 0;
  std::uint32_t value8 = 0, value12 = 0;
  friend bool operator==(const SoundIndexEntry&, const SoundIndexEntry&) = default;
};

struct CueItem {
  std::uint32_t id = 0;
  std::uint32_t value = 0;
  float a = 0, b = 0;
  float weight = 1.0f;
  friend bool operator==(const CueItem&, const CueItem&) = default;
};

struct SoundCue {
  std::vector<CueItem> items;
  std::uint32_t id = 0;
  float value = 0;
  friend bool operator==(const SoundCue&, const SoundCue&) = default;
};

struct SoundDefinitions {
  std::vector<SoundClip> clips;
  std::vector<SoundVariantSet> sets;
  std::vector<SoundSlot> slots;
  std::vector<SoundIndexEntry> index;
  std::vector<SoundCue> cues;
  std::uint32_t file_id = 0;
};

// Callers only test for success, so there are no display texts.
struct VoiceFileError {
  using Truncated = assets::Truncated;
  struct MissingData {
    friend bool operator==(const MissingData&, const MissingData&) = default;
  };
  struct BadVersion {
    std::uint32_t found;
    friend bool operator==(const BadVersion&, const BadVersion&) = default;
  };
  struct BadEntry {
    std::uint32_t index, start;
    friend bool operator==(const BadEntry&, const BadEntry&) = default;
  };
  using Kind = std::variant<UcfxError, Truncated, MissingData, BadVersion, BadEntry>;
  Kind kind;

  template <class T>
  const T* as() const { return std::get_if<T>(&kind); }
  friend bool operator==(const VoiceFileError&, const VoiceFileError&) = default;
};
void debug_fmt(kq::DebugFormatter& f, const VoiceFileError& e);

std::expected<SoundDefinitions, VoiceFileError> read_voice_file(Bytes bytes);

const SoundIndexEntry* find_bank_entry(const SoundDefinitions& defs, std::uint32_t name_hash);
const SoundSlot* find_sound_by_hash(const SoundDefinitions& defs, std::uint32_t name_hash);
// As `find_sound_by_hash`, falling back to the first slot whose id is the hash (never for 0).
const SoundSlot* find_bank_sound_slot(const SoundDefinitions& defs, std::uint32_t name_hash);
const SoundCue* find_bank_cue(const SoundDefinitions& defs, std::uint32_t id);
// The variant ids of a sound: a clip's one variant, else the first values of a set's pairs.
std::optional<std::vector<std::uint32_t>> sound_variants(const SoundDefinitions& defs,
                                                         std::uint32_t id);

}  // namespace kq::assets
