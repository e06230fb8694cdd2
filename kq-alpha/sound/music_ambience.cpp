/*
 * Runs the music and the region ambience on top of SoundState. Long tracks are loaded in the
 * background: a request notes the expected key in the state, and start_arrived_stream starts the
 * track only if that key is still wanted when it arrives. update_ambience is the per-tick step,
 * which moves the fades, swaps the bed when the region changes and fires the layers whose timers
 * have run out. Random choices come from the state's one generator, so adding or reordering a draw
 * changes the later ones.
 */
#include "kq-alpha/sound/music_ambience.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/sound/ui_sounds.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/audio/decode.hpp"

namespace kq::alpha::sound {
namespace {

void start_one_shot(SoundState& state, const engine::PcmSound& sound, const Vec3& at, float gain,
                    float lo, float hi) {
  engine::VoiceParams p;
  p.position = at;
  p.sound = sound;
  p.gain = gain;
  p.min_distance = lo;
  p.max_distance = hi;
  start_sound_voice(state, std::move(p));
}

// Moves each fading voice towards its target gain. Voices that reach silence are gathered first
// and stopped after the loop, since stop_sound_voice takes the mixer lock itself. dt must not be
// negative, or the clamp below gets its bounds the wrong way round.
void step_fades(SoundState& state, float dt) {
  std::vector<std::uint64_t> collected;
  for (AmbienceFade& f : state.ambience_fades) {
    // The step is half the larger of the two gains per second. Rising from 0 to 0.8 moves 0.4 a
    // second and takes two seconds; falling from 0.8 to 0 slows down as it goes, with 0.04 as the
    // first step at dt 0.1. The 0.001 floor keeps the tail moving, so it does get to the end.
    const float step = nan_max(nan_max(f.target, f.current), 0.001f) * 0.5f * dt;
    f.current += std::clamp(f.target - f.current, -step, step);
    {
      std::lock_guard lock(state.mixer->lock);
      engine::set_voice_gain(state.mixer->mixer, f.voice, f.current);
    }
    // A fade to silence that has come within the last step of it ends its voice too: dropped
    // from the list but left playing, a bed would loop on unheard for the rest of the run.
    const bool near_silence = f.target <= 0.0f && !(std::fabs(f.current - f.target) > 0.0001f);
    if (f.current <= 0.0f || near_silence) collected.push_back(f.voice);
  }
  for (std::uint64_t id : collected) stop_sound_voice(state, id);
  // A fade that has reached an audible target leaves the list while its voice plays on. The test
  // is written as "not greater", so a NaN difference also counts as finished.
  std::erase_if(state.ambience_fades, [&](const AmbienceFade& f) {
    return std::find(collected.begin(), collected.end(), f.voice) != collected.end() ||
           !(std::fabs(f.current - f.target) > 0.0001f);
  });
}

// Looks the region's cue up and prepares its state: the bed is requested, not started, and each
// layer gets a first timer. For a missing cue nothing is returned, and the caller has already
// recorded the region, so the lookup and its log line are not repeated every tick.
std::optional<AmbienceState> enter_region(SoundState& state, std::uint32_t key) {
  const engine::ResolvedCue cue = engine::resolve_cue(state.ambience_table->table, key);
  if (cue.kind == engine::CueKind::Missing) {
    kq::log_line(kq::format("ambience: cue {:08x} not in the table", key));
    return std::nullopt;
  }
  std::size_t sounds = 0;
  for (const engine::CueLayer& l : cue.layers) sounds += l.variants.size();
  const std::string bed = cue.kind == engine::CueKind::Stream
                              ? kq::format("stream {} at {:.2}", cue.stream_id, cue.stream_volume)
                              : std::string("none");
  kq::log_line(kq::format("ambience: cue {:08x}: bed {}, {} layers of {} sounds", key, bed,
                          cue.layers.size(), sounds));
  AmbienceState a;
  a.kind = cue.kind;
  a.stream_id = cue.stream_id;
  a.stream_volume =
      finite_value(cue.stream_volume, kq::format("the bed level of ambience cue {:08x}", key))
          .value_or(0.0f);
  a.layers = cue.layers;
  a.cue_id = cue.cue_id;
  // An index outside the stream bank requests no bed; the layers still play.
  if (cue.kind == engine::CueKind::Stream && state.music_streams &&
      cue.stream_id < state.music_streams->ambience.sounds.size()) {
    a.pending_key = state.music_streams->ambience.sounds[cue.stream_id].id;
    request_stream_load(state, "ambience", cue.stream_id);
    a.pending = true;
  }
  for (const engine::CueLayer& l : a.layers) a.timers.push_back((draw(state) + 0.5f) * l.interval);
  return a;
}

// Plays one random variant of a layer near the listener. The first two numbers of a variant name
// the bank and the sound in it; the third holds the bits of a float, used as its weight. A bank
// that is not loaded or an index past its end plays nothing.
void fire_layer(SoundState& state, const engine::CueLayer& layer, const Vec3& listener) {
  std::vector<engine::WeightedPairEntry> entries;
  for (const auto& v : layer.variants) entries.push_back({v[0], v[1], std::bit_cast<float>(v[2])});
  const auto picked = engine::pick_weighted_entry(entries, draw(state));
  if (!picked) return;
  const auto bank = state.ambience_table->banks.find(picked->first);
  if (bank == state.ambience_table->banks.end() || picked->second >= bank->second.size())
    return;
  const float r4 = draw(state);
  const float r5 = draw(state);
  const auto [lo, hi] = layer_distances(layer.min_distance, layer.max_distance);
  const float gain = finite_value(layer.volume, "an ambience layer's volume").value_or(0.0f);
  start_one_shot(state, bank->second[picked->second], ring_position(listener, r4, r5), gain,
                 lo, hi);
}

}  // namespace

// With draws of 0.25 and 0.5 the angle is a quarter turn and the distance 25, so the point lies at
// z + 25 and y + 2.
Vec3 ring_position(const Vec3& listener, float angle_draw, float distance_draw) {
  const float angle = angle_draw * 2.0f * std::numbers::pi_v<float>;
  const float distance = distance_draw * 30.0f + 10.0f;
  return {listener[0] + std::cos(angle) * distance, listener[1] + 2.0f,
          listener[2] + std::sin(angle) * distance};
}

std::pair<float, float> layer_distances(float lo, float hi) {
  if (std::isfinite(lo) && std::isfinite(hi) && hi > 0.0f && lo < hi)
    return {nan_max(lo, 1.0f), hi};
  return {4.0f, 250.0f};
}

// The loader gets its own copies of the name and of the shared pointer, so the streams stay alive
// until it is done, whatever the state does meanwhile. The track comes back through stream_loads,
// which pump_sounds empties.
void request_stream_load(SoundState& state, std::string_view source, std::uint32_t index) {
  if (!state.music_streams) return;
  scene::spawn_loader("stream", [tx = state.stream_loads.tx, kind = std::string(source),
                                 streams = state.music_streams, index]() mutable {
    scene::load_stream_track(std::move(tx), std::move(kind), std::move(streams), index);
  });
}

void toggle_music_playback(SoundState& state) {
  if (state.music_voice) {
    stop_sound_voice(state, *std::exchange(state.music_voice, std::nullopt));
    return;
  }
  if (!state.music_streams || state.music_streams->music.sounds.empty()) return;
  const auto n = static_cast<std::uint32_t>(state.music_streams->music.sounds.size());
  // The counter keeps growing and the remainder picks the track: with 3 tracks, a counter of 4
  // gives track 1.
  const std::uint32_t index = state.music_track_counter % n;
  ++state.music_track_counter;
  state.music_pending = std::pair{state.music_streams->music.sounds[index].id, false};
  kq::log_line(kq::format("music: track {} of {}", index, n));
  request_stream_load(state, "music", index);
}

// No name stops the music, an unknown name leaves everything as it is, and a known one replaces
// what plays. The lookup therefore comes before anything is stopped.
void set_music_track(SoundState& state, const std::optional<std::string>& name) {
  receive_ui_sounds(state);
  std::optional<std::uint32_t> stream;
  bool looped = false;
  if (name) {
    const assets::SoundDefinitions* table =
        state.ui_sounds && state.ui_sounds->music ? &*state.ui_sounds->music : nullptr;
    const std::uint32_t key = assets::hash_name(*name);
    const assets::SoundIndexEntry* entry = table ? assets::find_bank_entry(*table, key) : nullptr;
    if (entry && entry->slot < table->slots.size()) {
      stream = own_table_variant(table->slots[entry->slot], table->file_id);
      looped = index_marks_loop(*table, key);
    }
    if (!stream) {
      kq::log_line(kq::format("music: {} not found, what plays goes on", *name));
      return;
    }
  }
  if (state.music_voice) stop_sound_voice(state, *std::exchange(state.music_voice, std::nullopt));
  // Forgetting the pending key makes start_arrived_stream drop a track that was requested earlier
  // and is still loading.
  state.music_pending.reset();
  if (!name) {
    kq::log_line("music: stopped");
    return;
  }
  kq::log_line(kq::format("music: {}, stream {}{}", *name, *stream, looped ? ", looped" : ""));
  if (state.music_streams && *stream < state.music_streams->music.sounds.size()) {
    state.music_pending = std::pair{state.music_streams->music.sounds[*stream].id, looped};
    request_stream_load(state, "music", *stream);
  }
}

void start_arrived_stream(SoundState& state, scene::StreamTrack track) {
  engine::VoiceParams p;
  p.sound = std::move(track.clip);
  if (track.kind == "music") {
    // A track that is no longer the one waited for is dropped, as happens when another was chosen
    // while it loaded.
    if (!state.music_pending || state.music_pending->first != p.sound.key) return;
    p.looping = state.music_pending->second;
    state.music_pending.reset();
    if (state.music_voice) stop_sound_voice(state, *state.music_voice);
    p.gain = 0.6f;
    p.bus = engine::SoundBus::Music;
    state.music_voice = start_sound_voice(state, std::move(p));
    return;
  }
  AmbienceState* a = state.ambience ? &*state.ambience : nullptr;
  // The region may have changed during the load; a bed is taken only if the present region still
  // waits for this key.
  if (!a || !a->pending || a->pending_key != p.sound.key) return;
  // The bed starts silent, and the fade added below brings it up to its level.
  p.gain = 0.0f;
  p.looping = true;
  const std::uint64_t id = start_sound_voice(state, std::move(p));
  a->bed = id;
  a->pending = false;
  state.ambience_fades.push_back(AmbienceFade{id, 0.0f, a->bed_level()});
}

bool update_ambience(SoundState& state, const Vec3& listener, bool region_present,
                     std::uint32_t region_key, float dt) {
  if (state.ambience_receiver) {
    if (auto got = state.ambience_receiver->try_recv()) {
      // An empty delivery leaves the table null. The receiver is dropped either way, so from then
      // on this function returns false for good in that case.
      state.ambience_table =
          *got ? std::make_shared<const scene::AmbienceSet>(std::move(**got)) : nullptr;
      state.ambience_receiver.reset();
    }
  }
  if (!state.ambience_table) return false;
  step_fades(state, dt);

  const std::optional<std::uint32_t> region =
      region_present ? std::optional(region_key) : std::nullopt;
  // ambience_region has two layers: the outer one is empty until a change has been recorded, the
  // inner one is empty for a place without a region. Starting out in such a place is therefore no
  // change and logs nothing.
  const bool changed = region ? (!state.ambience_region || *state.ambience_region != region)
                              : (state.ambience_region && state.ambience_region->has_value());
  if (changed) {
    state.ambience_region = region;
    if (std::optional<AmbienceState> old = std::exchange(state.ambience, std::nullopt);
        old && old->bed) {
      // A fade-in still running on this voice has to go first, or two entries would pull its gain
      // in opposite directions.
      std::erase_if(state.ambience_fades,
                    [&](const AmbienceFade& f) { return f.voice == *old->bed; });
      state.ambience_fades.push_back(AmbienceFade{*old->bed, old->bed_level(), 0.0f});
    }
    if (region) {
      state.ambience = enter_region(state, *region);
    } else {
      kq::log_line("ambience: none here");
    }
  }

  if (state.ambience) {
    AmbienceState& a = *state.ambience;
    std::vector<std::size_t> firing;
    const std::size_t n = std::min(a.layers.size(), a.timers.size());
    for (std::size_t i = 0; i < n; ++i) {
      a.timers[i] -= dt;
      if (a.timers[i] > 0.0f) continue;
      // Adding to the timer instead of setting it carries the overshoot along: at -0.02, with an
      // interval of 10 and a draw of 0.2, the next wait is 7 - 0.02 = 6.98 seconds.
      a.timers[i] += (draw(state) + 0.5f) * a.layers[i].interval;
      // The timer has been renewed already, so a layer that fails its chance waits a full turn
      // before the next try.
      if (a.layers[i].chance > draw(state)) firing.push_back(i);
    }
    const std::vector<engine::CueLayer> layers = a.layers;
    for (std::size_t i : firing) fire_layer(state, layers[i], listener);
  }
  return true;
}

void play_random_variant(SoundState& state, bool near_buildings, const Vec3& listener) {
  // A draw of 0.5 gives 6 seconds. The timer is set before the pool is checked, so an empty pool
  // waits as well instead of being tried again at once.
  state.one_shot_timer = draw(state) * 6.0f + 3.0f;
  const std::vector<engine::PcmSound>& pool =
      near_buildings ? state.standard_sounds.city_ambience : state.standard_sounds.jungle_ambience;
  if (pool.empty()) return;
  const engine::PcmSound& sound = pool[pick(state, pool.size())];
  const float r2 = draw(state);
  const float r3 = draw(state);
  start_one_shot(state, sound, ring_position(listener, r2, r3), 0.5f, 4.0f, 250.0f);
}

}  // namespace kq::alpha::sound
