/*
 * Sets up the sound state and keeps it going each tick. start_audio opens the output, loads what
 * is needed at once and leaves the larger sets to background loaders, whose results come back
 * through receivers held in the state. pump_sounds then takes in arrived voice lines and streams
 * and updates the listener. The small helpers at the end give the other sound code its random
 * draws and its locked access to the mixer that the output renders from.
 */
#include "kq-alpha/sound/sound_state.hpp"

#include <cmath>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/sound/music_ambience.hpp"
#include "kq-alpha/sound/voices.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/placed_steps.hpp"

namespace kq::alpha::sound {
namespace {

// Members are destroyed in reverse order, so the stream goes before this handle to the mixer it
// plays from.
struct Output {
  engine::SharedMixer mixer;
  std::unique_ptr<engine::AudioStream> stream;
};

std::expected<Output, std::string> open_output(engine::AudioBackend& backend) {
  const std::optional<engine::OutputConfig> config = backend.default_output_config();
  if (!config) return std::unexpected(std::string("no sound output device"));
  // Only these two sample formats are accepted; any other is reported as an error, which
  // start_audio treats like having no device.
  if (config->format != engine::SampleFormat::F32 && config->format != engine::SampleFormat::I16) {
    return std::unexpected(kq::format("unsupported sample format {}", config->format));
  }
  Output out{engine::make_shared_mixer(config->sample_rate), nullptr};
  // Exactly the device's configuration; the callback writes a device without channels as mono.
  auto stream = backend.start_stream(*config, out.mixer);
  if (!stream) return std::unexpected(std::move(stream.error()));
  out.stream = std::move(*stream);
  return out;
}

std::uint32_t count_event(const engine::GunSounds& g, std::string_view event) {
  std::vector<engine::WeaponSoundEntry> entries;
  for (const auto& [key, value] : g.fire) entries.push_back({key.first, key.second, value});
  return engine::count_by_name_hash(entries, event);
}

// Runs body on a loader thread with the sending end of a new channel and returns the receiving end
// at once. The caller polls that with try_recv, so start-up does not wait for the load.
template <class T, class Body>
kq::Receiver<T> start_up_loader(std::string label, Body body) {
  auto [tx, rx] = kq::unbounded_channel<T>();
  scene::spawn_loader(std::move(label), [tx = std::move(tx), body = std::move(body)]() mutable {
    body(std::move(tx));
  });
  // rx is a structured binding, which a plain return would not move from, hence the explicit move.
  return std::move(rx);
}

}  // namespace

// A missing device or install is no failure: the state comes back usable, with a mixer nobody
// hears or without the sounds that need the files.
SoundState start_audio(engine::AudioBackend& backend, std::optional<engine::GameInstall> install,
                       SoundClock clock, scene::CueResolver resolve) {
  SoundState s;
  // An empty clock is replaced by the steady clock, so now() can be called further down.
  s.clock = clock ? std::move(clock) : SoundClock([] { return std::chrono::steady_clock::now(); });
  s.resolve = std::move(resolve);
  s.install = install;

  // 1, 2: the output, else a mixer nothing renders.
  if (auto out = open_output(backend)) {
    s.mixer = std::move(out->mixer);
    s.output_stream = std::move(out->stream);
  } else {
    kq::log_line(kq::format("sound: {}; playing silently", out.error()));
    s.mixer = engine::make_shared_mixer(kFallbackSampleRate);
  }

  if (install) {
    // 3: music and ambience streams.
    auto store = engine::open_game_archive(*install);
    if (!store) {
      kq::log_line(kq::format("sound: no music or ambience ({})", store.error()));
    } else if (auto streams = engine::open_music_streams(*install, *store)) {
      s.music_streams = std::make_shared<const engine::MusicStreams>(std::move(*streams));
    } else {
      kq::log_line(kq::format("sound: no music or ambience ({})", streams.error()));
    }
    // 4: standard sounds (the loader logs its own failure).
    s.standard_sounds = engine::load_sound_banks(*install);
  }
  // 5 to 9 keep this order: the channels first, then the start-up loaders.
  const std::optional<engine::GameInstall> paths = install;
  if (paths) {
    s.ambience_receiver = start_up_loader<std::optional<scene::AmbienceSet>>(
        "ambience", [paths](auto tx) { scene::load_ambience(std::move(tx), *paths); });
    s.voice_streams_receiver = start_up_loader<std::shared_ptr<const engine::VoiceStreams>>(
        "voices", [paths](auto tx) { scene::load_voice_streams(std::move(tx), *paths); });
    s.foley_receiver = start_up_loader<scene::FoleySounds>(
        "clip sounds", [paths](auto tx) { scene::load_clip_sounds(std::move(tx), *paths); });
    s.ui_receiver = start_up_loader<scene::UiSounds>(
        "ui sounds", [paths](auto tx) { scene::load_ui_and_music_sounds(std::move(tx), *paths); });
    // 10: the weapon sound table.
    if (auto guns = engine::load_gun_sounds(*install)) {
      // This table is loaded on the calling thread, because the cue requests at the end take their
      // ids from it.
      s.gun_sounds = std::move(*guns);
      kq::log_line(kq::format(
          "sound: Sounds table: {} gun sound sets fire, {} as others, {} with variants by shooter, "
          "{} reload",
          count_event(s.gun_sounds, "weapon_fire"), count_event(s.gun_sounds, "weapon_fire_npc"),
          s.gun_sounds.variants.size(), s.gun_sounds.reload.size()));
    } else {
      kq::log_line(kq::format("sound: no Sounds table ({}): every gun fires the rifle's shot",
                              guns.error()));
    }
  }
  // 11: the record's starting values.
  s.voice_busy_until = s.now();

  // 12: every gun cue is asked for once, ahead of the first shot.
  if (install) {
    std::vector<std::uint32_t> fresh;
    for (std::uint32_t id : engine::gun_sound_ids(s.gun_sounds)) {
      // insert reports true only for an id not seen before, so ids 5, 7, 5 put 5 and 7 in fresh,
      // and both are marked as requested.
      if (s.cue_requested.insert(id).second) fresh.push_back(id);
    }
    if (!fresh.empty()) {
      scene::spawn_loader("gun cues", [tx = s.cue_loads.tx, paths = *install, slot = s.cue_tables,
                                       keys = std::move(fresh), resolve = s.resolve]() mutable {
        scene::preload_gun_cues(std::move(tx), std::move(paths), std::move(slot), std::move(keys),
                                std::move(resolve));
      });
    }
  }
  return s;
}

// Turns the view direction a quarter turn in the ground plane and scales it to length 1; its
// height is ignored. Facing +z gives -x, and facing +x gives +z.
Vec3 listener_right(const Vec3& forward) {
  const float fx = forward[0], fz = forward[2];
  const float g = 1.0f / std::sqrt(fx * fx + fz * fz);
  // Looking straight up or down makes the length 0 and g infinite, and a NaN fails the first
  // comparison. Both get the value for facing +z, so no broken direction reaches the mixer.
  if (!(g > 0.0f) || !std::isfinite(g)) return {-1.0f, 0.0f, 0.0f};
  return {-fz * g, 0.0f, fx * g};
}

// Call this once a tick. The mixer lock is taken only for the last step, because the calls that
// start voices before it take the same lock themselves. Position and direction are then set under
// one lock, so the renderer cannot see one without the other.
void pump_sounds(SoundState& state, const Vec3& position, const Vec3& forward) {
  // 1: the voice streams, once.
  if (state.voice_streams_receiver) {
    if (auto got = state.voice_streams_receiver->try_recv()) {
      state.voice_streams = std::move(*got);
      state.voice_streams_receiver.reset();
    }
  }
  // 2, 3: arrived lines, then the check of the playing ones.
  while (auto line = state.voice_loads.rx.try_recv()) start_arrived_line(state, std::move(*line));
  check_playing_lines(state.playing_lines, *state.mixer, state.now());
  // 4: arrived streams.
  while (auto track = state.stream_loads.rx.try_recv())
    start_arrived_stream(state, std::move(*track));
  // 5: the listener.
  std::lock_guard lock(state.mixer->lock);
  state.mixer->mixer.listener_position = position;
  state.mixer->mixer.listener_right = listener_right(forward);
}

float draw(SoundState& state) { return state.rng.draw(); }

std::size_t pick(SoundState& state, std::size_t n) { return state.rng.pick(n); }

// Takes the mixer lock, so do not call it with that lock already held. The id returned is what
// stop_sound_voice and the gain fades need later.
std::uint64_t start_sound_voice(SoundState& state, engine::VoiceParams params) {
  std::lock_guard lock(state.mixer->lock);
  return engine::start_voice(state.mixer->mixer, std::move(params));
}

void stop_sound_voice(SoundState& state, std::uint64_t id) {
  std::lock_guard lock(state.mixer->lock);
  engine::stop_voice(state.mixer->mixer, id);
}

// Each bad value is logged on every call, and the caller chooses the replacement; the ambience
// code uses 0, which is silence.
std::optional<float> finite_value(float value, std::string_view what) {
  if (std::isfinite(value)) return value;
  kq::log_line(kq::format("sound: {} is {}, not a finite number: left out", what, value));
  return std::nullopt;
}

}  // namespace kq::alpha::sound
