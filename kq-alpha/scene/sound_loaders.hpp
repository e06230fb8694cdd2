#pragma once
// The sound loader bodies: the game's sounds are read and decoded off the main thread, from
// the main archive's cue tables and wavebanks, the voice-over archive and the stream files.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kq-alpha/figure/loader_lists.hpp"
#include "kq-alpha/scene/foley_sounds.hpp"
#include "kq-alpha/scene/sound_cues.hpp"
#include "kq-assets/sound/voice.hpp"
#include "kq-core/channel.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/audio/cues.hpp"
#include "kq-engine/audio/engine_sounds.hpp"
#include "kq-engine/audio/streams.hpp"

namespace kq::alpha::scene {

inline constexpr std::uint32_t kCueTableMember = 0x9F8BCA10;  // "soundbank": a cue table
inline constexpr std::uint32_t kWavebankMember = 0xF753F6D0;  // "wavebank": sampled sounds

// The wavebanks of the hashes found, in the hashes' order; a hash without a readable member
// is left out without a word.
std::vector<LoadedWavebank> load_wavebanks(engine::AssetStore& store, std::span<const std::uint32_t> hashes);

// Resolves one sound key on a loader thread (the product passes `resolve_sound_cue`).
using CueResolver = std::function<std::optional<ResolvedCue>(engine::AssetStore& store,
                                                             const engine::CueTables& tables, std::uint32_t key)>;

struct UiSounds {
  std::optional<assets::SoundDefinitions> ui;
  std::optional<assets::SoundDefinitions> music;
  std::vector<engine::PcmSound> sounds;
};
struct AmbienceSet {
  assets::SoundDefinitions table;
  // The takes of each bank the table names, by the bank's hash.
  std::unordered_map<std::uint32_t, std::vector<engine::PcmSound>> banks;
};
struct ResolvedSound {
  std::uint32_t key = 0;
  std::optional<ResolvedCue> cue;  // none when nothing under the key plays
};
struct EngineSounds {
  std::uint32_t key = 0;
  std::optional<engine::EngineSoundSet> set;
};
// The voice request's own values, carried back unread.
struct VoicePassThrough {
  std::array<std::uint64_t, 3> wide{};
  std::array<std::uint32_t, 2> narrow{};
  friend bool operator==(const VoicePassThrough&, const VoicePassThrough&) = default;
};
struct VoiceLine {
  engine::PcmSound clip;
  VoicePassThrough values;
  float gain = 1;  // clamped to [0, 2]
};
struct StreamTrack {
  std::string kind;
  engine::PcmSound clip;
};

void load_voice_streams(kq::Sender<std::shared_ptr<const engine::VoiceStreams>> tx, engine::GameInstall install);
void load_clip_sounds(kq::Sender<FoleySounds> tx, engine::GameInstall install);
void load_ui_and_music_sounds(kq::Sender<UiSounds> tx, engine::GameInstall install);
void load_ambience(kq::Sender<std::optional<AmbienceSet>> tx, engine::GameInstall install);
void preload_gun_cues(kq::Sender<ResolvedSound> tx, engine::GameInstall install,
                      std::shared_ptr<engine::CueTableSlot> cue_tables, std::vector<std::uint32_t> keys,
                      CueResolver resolve);
void load_engine_sounds(kq::Sender<EngineSounds> tx, engine::GameInstall install, std::uint32_t key);
void load_voice_line(kq::Sender<VoiceLine> tx, std::shared_ptr<const engine::VoiceStreams> voices,
                     std::uint32_t line, float gain, VoicePassThrough values);
void load_stream_track(kq::Sender<StreamTrack> tx, std::string kind,
                       std::shared_ptr<const engine::MusicStreams> streams, std::uint32_t track);
void resolve_sound_key(kq::Sender<ResolvedSound> tx, engine::GameInstall install,
                       std::shared_ptr<engine::CueTableSlot> cue_tables, std::uint32_t key, CueResolver resolve);


}  // namespace kq::alpha::scene
