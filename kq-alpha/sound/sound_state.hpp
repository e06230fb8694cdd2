#pragma once
// The game side of the sound: everything it keeps between ticks. One record, made at start-up,
// owned by the main thread; loader threads get copies of what they need and answer over the
// channels kept here. The mixer is the only part another thread (the output callback) touches.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kq-alpha/scene/foley_sounds.hpp"
#include "kq-alpha/scene/sound_cues.hpp"
#include "kq-alpha/scene/sound_loaders.hpp"
#include "kq-core/channel.hpp"
#include "kq-core/random.hpp"
#include "kq-engine/asset/install.hpp"
#include "kq-engine/audio/banks.hpp"
#include "kq-engine/audio/cues.hpp"
#include "kq-engine/audio/device.hpp"
#include "kq-engine/audio/engine_sounds.hpp"
#include "kq-engine/audio/gun_sounds.hpp"
#include "kq-engine/audio/mixer.hpp"
#include "kq-engine/audio/streams.hpp"

namespace kq::alpha::sound {

using Vec3 = engine::SoundPoint;
using Instant = std::chrono::steady_clock::time_point;
// Injected so that the timed rules (busy voices, loop ends, break windows) can be driven.
using SoundClock = std::function<Instant()>;
using LoadedCue = std::shared_ptr<const scene::ResolvedCue>;

inline constexpr std::uint64_t kSoundSeed = 0x9e3779b97f4a7c15;
inline constexpr std::uint32_t kFallbackSampleRate = 48000;

template <class T>
struct LoadChannel {
  kq::Sender<T> tx;
  kq::Receiver<T> rx;
};
template <class T>
LoadChannel<T> load_channel() {
  auto [tx, rx] = kq::unbounded_channel<T>();
  return LoadChannel<T>{std::move(tx), std::move(rx)};
}

struct AmbienceState {
  std::optional<std::uint64_t> bed;  // the bed's voice once it plays
  bool pending = false;
  std::uint32_t pending_key = 0;
  engine::CueKind kind = engine::CueKind::Nothing;
  std::uint32_t stream_id = 0;
  float stream_volume = 0;
  std::vector<engine::CueLayer> layers;
  std::uint32_t cue_id = 0;
  std::vector<float> timers;  // seconds to each layer's next chance
  float bed_level() const { return kind == engine::CueKind::Stream ? stream_volume : 0.0f; }
};

struct AmbienceFade {
  std::uint64_t voice = 0;
  float current = 0, target = 0;
};

struct WeaponLoop {
  Instant last_shot;
  std::uint64_t voice = 0;
  std::uint32_t set = 0;
  Vec3 position{0, 0, 0};
  bool npc = false;
};

struct PendingBreak {
  std::uint32_t key = 0;
  Vec3 position{0, 0, 0};
  Instant requested;
};

struct VehicleLoops {
  std::vector<std::uint64_t> voices;  // one per loop, in loop order
  std::shared_ptr<const engine::EngineSoundSet> set;
  std::uint32_t bank = 0;
  float load = 0;
  float time = 0;  // seconds
};

struct PlayingLine {
  std::uint64_t voice = 0;
  Instant end;
};

struct SoundState {
  // Output and mixer
  engine::SharedMixer mixer;
  std::unique_ptr<engine::AudioStream> output_stream;  // none: playing silently
  std::optional<engine::GameInstall> install;
  SoundClock clock;

  // Loader channels
  LoadChannel<scene::StreamTrack> stream_loads = load_channel<scene::StreamTrack>();
  LoadChannel<scene::EngineSounds> engine_loads = load_channel<scene::EngineSounds>();
  LoadChannel<scene::VoiceLine> voice_loads = load_channel<scene::VoiceLine>();
  LoadChannel<scene::ResolvedSound> cue_loads = load_channel<scene::ResolvedSound>();
  // Start-up loads, each dropped after its one message.
  std::optional<kq::Receiver<std::optional<scene::AmbienceSet>>> ambience_receiver;
  std::optional<kq::Receiver<std::shared_ptr<const engine::VoiceStreams>>> voice_streams_receiver;
  std::optional<kq::Receiver<scene::FoleySounds>> foley_receiver;
  std::optional<kq::Receiver<scene::UiSounds>> ui_receiver;

  // Data that arrives or is opened once
  std::shared_ptr<const engine::VoiceStreams> voice_streams;
  std::shared_ptr<const engine::MusicStreams> music_streams;
  std::shared_ptr<const scene::AmbienceSet> ambience_table;
  std::optional<scene::FoleySounds> foley;
  std::optional<scene::UiSounds> ui_sounds;
  engine::StandardSounds standard_sounds;
  engine::GunSounds gun_sounds;
  std::shared_ptr<engine::CueTableSlot> cue_tables = std::make_shared<engine::CueTableSlot>();
  scene::CueResolver resolve = scene::resolve_sound_cue;

  // Caches and sets; ordered, so nothing depends on a hasher's seed.
  std::map<std::uint32_t, LoadedCue> cue_cache;  // a null entry: the key plays nothing
  std::set<std::uint32_t> cue_requested;
  std::map<std::uint32_t, float> cue_levels;
  std::set<std::uint32_t> cues_logged;
  std::map<std::uint32_t, std::shared_ptr<const engine::EngineSoundSet>>
      engine_sets;  // null: loading
  std::set<std::uint32_t> engine_failed;
  std::map<std::uint32_t, std::vector<std::uint64_t>> helicopters;
  std::map<std::uint32_t, PlayingLine> playing_lines;
  std::set<std::uint32_t> cancelled_lines;
  std::map<std::string, std::uint64_t> ui_loops;

  // Music and ambience
  std::optional<std::uint64_t> music_voice;
  std::optional<std::pair<std::uint32_t, bool>> music_pending;  // (stream key, looped)
  std::uint32_t music_track_counter = 0;
  std::optional<AmbienceState> ambience;
  std::optional<std::optional<std::uint32_t>> ambience_region;  // outer: stored; inner: present
  std::vector<AmbienceFade> ambience_fades;
  float one_shot_timer = 3.0f;

  // Voices
  Instant voice_busy_until;
  std::vector<Instant> voice_deadlines;
  std::uint8_t hero = 1;  // 0 torben, 1 rosalyn, 2 dario

  // Weapons and events
  std::vector<WeaponLoop> weapon_loops;
  std::vector<PendingBreak> pending_breaks;
  std::uint32_t shots_own = 0, shots_standard = 0, launches_own = 0, launches_standard = 0;

  // Vehicles
  std::optional<VehicleLoops> vehicle_loops;

  // Every game-side random choice, so the order of calls fixes the outcomes.
  kq::Xorshift64 rng = *kq::Xorshift64::from_state(kSoundSeed);

  Instant now() const { return clock(); }
};

// Never fails: a failure is logged and leaves its part empty. Without an install no loader
// starts. `resolve` is the cue resolution the loaders use.
SoundState start_audio(engine::AudioBackend& backend, std::optional<engine::GameInstall> install,
                       SoundClock clock = {},
                       scene::CueResolver resolve = scene::resolve_sound_cue);

// The per-tick pump: the voice streams once, arrived voice lines, the playing lines' check,
// arrived streams, then the listener.
void pump_sounds(SoundState& state, const Vec3& position, const Vec3& forward);

// The listener's right vector for a forward direction (only x and z count).
Vec3 listener_right(const Vec3& forward);

// One draw of the sound's generator and the choice among n items it gives.
float draw(SoundState& state);
std::size_t pick(SoundState& state, std::size_t n);

// Locks the mixer for one start and gives the voice's id.
std::uint64_t start_sound_voice(SoundState& state, engine::VoiceParams params);
void stop_sound_voice(SoundState& state, std::uint64_t id);

// A data value that must reach the mixer finite: the value, or none after one log line naming
// what it was.
std::optional<float> finite_value(float value, std::string_view what);

}  // namespace kq::alpha::sound
