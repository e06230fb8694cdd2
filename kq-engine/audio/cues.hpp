#pragma once
// The game's sound cue tables, read once from the main archive for every sound loader, and
// what a cue of a table plays: a stream, layers of variant sounds, or nothing.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/sound/voice.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::engine {

inline constexpr assets::NameHash kCueTableType = 0x9F8BCA10;

using CueTables = std::vector<assets::SoundDefinitions>;

struct CueLayer {
  std::vector<std::array<std::uint32_t, 3>> variants;  // the sound's variant records, copied
  float interval = 1;  // seconds between the layer's chances to play, at least 1
  float chance = 0;    // 0..1
  float volume = 1;
  float min_distance = 0, max_distance = 0;  // the sound record's two trailing values
};

enum class CueKind : std::uint32_t { Nothing = 0, Stream = 1, Missing = 2 };

struct ResolvedCue {
  CueKind kind = CueKind::Missing;
  std::uint32_t stream_id = 0;
  float stream_volume = 0;
  std::vector<CueLayer> layers;
  std::uint32_t cue_id = 0;
};

// Filled by the first loader that needs the tables; the lock is held while they are read, so
// concurrent first callers wait and all get the same list.
struct CueTableSlot {
  std::mutex lock;
  std::optional<std::shared_ptr<const CueTables>> tables;
};

std::shared_ptr<const CueTables> sound_cue_tables(CueTableSlot& slot, const GameInstall& install);
// Every readable table of the archive; a table whose id was already read is dropped.
CueTables read_cue_tables(const GameInstall& install);
CueTables read_cue_tables(AssetStore& store);
const assets::SoundDefinitions* find_cue_table(std::span<const assets::SoundDefinitions> tables,
                                               std::uint32_t id);
ResolvedCue resolve_cue(const assets::SoundDefinitions& table, std::uint32_t cue_id);

}  // namespace kq::engine
