/*
 * Plays the sounds of one frame's combat events. Each event leads to a cue key, which is looked up
 * in cue_cache; a key not there yet is handed to a loader, and play_frame_sounds collects the
 * result in a later frame. Meanwhile shots and launches use standard sounds, breaks wait a short
 * while, and reloads, pickups and loop tails stay silent. Loops outlive the frame in weapon_loops:
 * shots keep them going, and end_loops stops them when the shots cease.
 */
#include "kq-alpha/sound/weapon_sounds.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-alpha/sound/voices.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/audio/decode.hpp"
#include "kq-engine/world/small_readers.hpp"

namespace kq::alpha::sound {
namespace {

namespace cs = combat::sound;

Vec3 point(const combat::Vec3& v) { return {v.x, v.y, v.z}; }

// What the cache says of a key: not asked yet (no entry), nothing, or a cue.
const LoadedCue* cached(const SoundState& state, std::uint32_t key) {
  const auto it = state.cue_cache.find(key);
  return it == state.cue_cache.end() ? nullptr : &it->second;
}

// A volume that finite_value rejects counts as 0, so such a cue plays silently.
float cue_volume(const scene::ResolvedCue& cue, std::uint32_t key) {
  return finite_value(cue.volume, kq::format("the volume of cue {:08x}", key)).value_or(0.0f);
}

// Returns the voice's id, which a looping caller must keep in order to move and stop the voice
// later.
std::uint64_t start_cue_voice(SoundState& state, const engine::PcmSound& sound, const Vec3& at,
                              float gain, std::pair<float, float> distances, bool looping = false) {
  engine::VoiceParams p;
  p.position = at;
  p.sound = sound;
  p.gain = gain;
  std::tie(p.min_distance, p.max_distance) = distances;
  p.looping = looping;
  return start_sound_voice(state, std::move(p));
}

void start_standard(SoundState& state, const std::optional<engine::PcmSound>& sound, const Vec3& at,
                    float gain) {
  if (sound) start_cue_voice(state, *sound, at, gain, {4.0f, 250.0f});
}

float distance(const Vec3& a, const Vec3& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Keyed by cue alone: a second weapon set with the same cue is not logged again.
// play_weapon_event_sound shares the set of logged keys.
void log_cue_once(SoundState& state, std::uint32_t key, std::string_view what, std::uint32_t set,
                  bool npc, std::string_view cue_word, const engine::PcmSound& sound) {
  if (!state.cues_logged.insert(key).second) return;
  kq::log_line(kq::format("sound: {}, set {:08x}{}, {} {:08x}: sound {:08x} ({:.2} s)", what, set,
                          npc ? " (not the hero)" : "", cue_word, key, sound.key,
                          engine::sound_duration(sound)));
}

void end_loops(SoundState& state, Instant now) {
  // The list is moved out and the survivors put back at once, so each ended loop is stopped and
  // gets its tail a single time.
  auto [ended, kept] = split_ended_loops(std::move(state.weapon_loops), now);
  state.weapon_loops = std::move(kept);
  for (const WeaponLoop& loop : ended) {
    stop_sound_voice(state, loop.voice);
    const std::optional<std::uint32_t> tail =
        engine::gun_event_sound(state.gun_sounds, loop.set, "weapon_fire_tail");
    if (!tail) continue;
    const LoadedCue* c = cached(state, *tail);
    if (!c) {
      // This loop's tail is skipped, and the load serves later ones.
      request_cue_load(state, *tail);
    } else if (*c) {
      if (const engine::WeightedSound* v = engine::pick_weighted_variant((*c)->variants, 0.0f)) {
        start_cue_voice(state, v->sound, loop.position, levelled_gain(state, *tail, **c),
                        cue_distances(**c));
      }
    }
  }
}

void count_shot(SoundState& state, bool own) {
  ++(own ? state.shots_own : state.shots_standard);
  const std::uint32_t total = state.shots_own + state.shots_standard;
  if (total % 200 == 0) {
    kq::log_line(
        kq::format("sound: {} shots: {} with their gun's own cue, {} with the rifle's standing in",
                   total, state.shots_own, state.shots_standard));
  }
}

void count_launch(SoundState& state, bool own) {
  ++(own ? state.launches_own : state.launches_standard);
  const std::uint32_t total = state.launches_own + state.launches_standard;
  // Logs at launches 1, 21, 41 and so on, so the first launch already shows up; count_shot waits
  // for 200.
  if (total % 20 == 1) {
    kq::log_line(kq::format(
        "sound: {} launches: {} with their weapon's own cue, {} with the alpha's standing in",
        total, state.launches_own, state.launches_standard));
  }
}

void play_event(SoundState& state, const cs::Shot& e) {
  const bool own = play_weapon_fire(state, e.set.has_value(), e.set.value_or(0), point(e.position),
                                    e.npc != 0, e.shooter);
  count_shot(state, own);
  // The standard rifle shot fills in whenever the gun's own cue could not play, also while it is
  // still loading.
  if (!own) start_standard(state, state.standard_sounds.rifle_shot, point(e.position), 0.9f);
}

void play_event(SoundState& state, const cs::Keyed& e) {
  const engine::StandardSounds& st = state.standard_sounds;
  switch (e.tag) {
    case cs::kRocketLaunch:
    case cs::kGrenadeLaunch:
    case cs::kTankShot: {
      const Vec3 at = point(e.position);
      // Launches go through the same lookup as shots, but with no NPC flag and shooter 0.
      const bool own = play_weapon_fire(state, e.set.has_value(), e.set.value_or(0), at, false, 0);
      count_launch(state, own);
      if (own) return;
      if (e.tag == cs::kRocketLaunch) start_standard(state, st.rocket_shot, at, 1.0f);
      if (e.tag == cs::kGrenadeLaunch) start_standard(state, st.grenade_launcher_shot, at, 1.0f);
      if (e.tag == cs::kTankShot) start_standard(state, st.tank_gun, at, 1.3f);
      return;
    }
    case cs::kReload:
      if (e.set) {
        const auto cue = engine::reload_sound(state.gun_sounds, *e.set);
        // The set is left out here and so logs as 0; it takes no part in choosing the sound, since
        // the cue is already resolved.
        play_weapon_event_sound(state, "reload", false, 0, cue.has_value(), cue.value_or(0));
      }
      return;
    case cs::kPickup:
      if (e.set) {
        const auto cue = engine::gun_event_sound(state.gun_sounds, *e.set, "equip_pickup");
        play_weapon_event_sound(state, "pickup", true, *e.set, cue.has_value(), cue.value_or(0));
      }
      return;
    default:
      return;
  }
}

void play_event(SoundState& state, const cs::At& e) {
  const engine::StandardSounds& st = state.standard_sounds;
  const Vec3 at = point(e.position);
  // Both explosion sizes share one sound and differ in gain, 1.4 against 2.5.
  if (e.tag == cs::kExplosion) start_standard(state, st.artillery, at, 1.4f);
  if (e.tag == cs::kLargeExplosion) start_standard(state, st.artillery, at, 2.5f);
  if (e.tag == cs::kCollapse) start_standard(state, st.collapse, at, 2.0f);
}

void play_event(SoundState& state, const cs::Break& e) {
  play_break_sound(state, e.cue, point(e.position));
}

}  // namespace

float levelled_gain(SoundState& state, std::uint32_t key, const scene::ResolvedCue& cue) {
  // The loudest level across the cue's variants is measured on first use and kept by key, so later
  // shots skip that work.
  auto it = state.cue_levels.find(key);
  if (it == state.cue_levels.end())
    it = state.cue_levels.emplace(key, engine::loudest_window_level(cue.variants)).first;
  return engine::clamped_inverse_scale(cue_volume(cue, key), it->second);
}

std::pair<float, float> cue_distances(const scene::ResolvedCue& cue) {
  // Without distances of its own, a cue gets the range the standard sounds use.
  if (cue.has_distances) return {cue.min_distance, cue.max_distance};
  return {4.0f, 250.0f};
}

// Returns ended loops first, then kept ones. A loop last fed 0.2 s ago stays, one at 0.3 s ends,
// and exactly 0.25 s still stays.
std::pair<std::vector<WeaponLoop>, std::vector<WeaponLoop>> split_ended_loops(
    std::vector<WeaponLoop> loops, Instant now) {
  std::vector<WeaponLoop> ended, kept;
  for (WeaponLoop& l : loops)
    (seconds_between(l.last_shot, now) > 0.25 ? ended : kept).push_back(std::move(l));
  return {std::move(ended), std::move(kept)};
}

void request_cue_load(SoundState& state, std::uint32_t key) {
  // The key is marked as requested before the loader starts, so repeated shots ask for it once.
  // Without an install the test stops early and leaves the key unmarked.
  if (!state.install || !state.cue_requested.insert(key).second) return;
  scene::spawn_loader("cue", [tx = state.cue_loads.tx, install = *state.install,
                              slot = state.cue_tables, key, resolve = state.resolve]() mutable {
    scene::resolve_sound_key(std::move(tx), std::move(install), std::move(slot), key,
                             std::move(resolve));
  });
}

void play_frame_sounds(SoundState& state, std::span<const combat::FrameSoundEvent> events) {
  // Drained first, so that cues which arrived since the last frame serve this frame's breaks,
  // tails and shots. A failed lookup is stored as an empty cue, which tells "nothing there" from
  // "not asked yet".
  while (auto got = state.cue_loads.rx.try_recv()) {
    state.cue_cache.insert_or_assign(
        got->key,
        got->cue ? std::make_shared<const scene::ResolvedCue>(std::move(*got->cue)) : LoadedCue());
  }
  const Instant now = state.now();
  // Taken out whole, because the loop below pushes breaks that still wait back into the emptied
  // list.
  std::vector<PendingBreak> waiting = std::exchange(state.pending_breaks, {});
  for (PendingBreak& b : waiting) {
    // The request time is kept through every retry: a cue that arrives after 0.5 s still plays,
    // one after 0.8 s is too late and the break is dropped.
    const bool fresh = std::max(seconds_between(b.requested, now), 0.0) < 0.75;
    if (cached(state, b.key)) {
      if (fresh) play_break_sound(state, b.key, b.position);
    } else if (fresh) {
      state.pending_breaks.push_back(std::move(b));
    }
  }
  // Runs before the new events, so a loop past its limit ends even if its gun fires again in this
  // frame; that shot then starts a new loop.
  end_loops(state, now);
  for (const combat::FrameSoundEvent& e : events)
    std::visit([&](const auto& v) { play_event(state, v); }, e.v);
}

// Returns true when the gun's own cue sounded, and false to make the caller play a standard one.
// Guns with a loop cue are settled in the first branch and do not go on to the single-shot cues.
bool play_weapon_fire(SoundState& state, bool has_set, std::uint32_t set, const Vec3& position,
                      bool npc, std::uint32_t shooter) {
  if (!has_set) return false;
  const Instant now = state.now();
  if (const auto loop_cue = engine::gun_loop_sound(state.gun_sounds, set, npc)) {
    for (WeaponLoop& l : state.weapon_loops) {
      // A loop stores no shooter, so it is matched by set, NPC flag and nearness to its last shot.
      // Two such guns 3 m apart share one loop; at 5 m each has its own.
      if (l.set != set || l.npc != npc || !(distance(l.position, position) < 4.0f)) continue;
      l.position = position;
      l.last_shot = now;
      // The mixer is reached directly here, so its lock is held until the return.
      std::lock_guard lock(state.mixer->lock);
      engine::set_voice_position(state.mixer->mixer, l.voice, position);
      return true;
    }
    const LoadedCue* c = cached(state, *loop_cue);
    if (!c) {
      request_cue_load(state, *loop_cue);
      return false;
    }
    if (!*c) return false;
    const engine::WeightedSound* v = engine::pick_weighted_variant((*c)->variants, 0.0f);
    if (!v) return false;
    log_cue_once(state, *loop_cue, "spin", set, npc, "loop", v->sound);
    const std::uint64_t id = start_cue_voice(
        state, v->sound, position, levelled_gain(state, *loop_cue, **c), cue_distances(**c), true);
    // The stored id and time let later shots move this voice and end_loops stop it.
    state.weapon_loops.push_back(WeaponLoop{now, id, set, position, npc});
    return true;
  }
  std::vector<std::uint32_t> candidates;
  if (auto fire = engine::gun_fire_sound(state.gun_sounds, set, npc, shooter))
    candidates.push_back(*fire);
  // An NPC's own fire cue comes first, with the set's general one as a fallback.
  if (npc) {
    if (auto fire = engine::gun_event_sound(state.gun_sounds, set, "weapon_fire"))
      candidates.push_back(*fire);
  }
  for (std::uint32_t key : candidates) {
    const LoadedCue* c = cached(state, key);
    if (!c) {
      if (state.install) {
        request_cue_load(state, key);
        // Waits for the preferred cue instead of trying the next, which gets its turn once this
        // one is known to be empty.
        return false;
      }
      // With no install to load from, the key is stored as empty so that later shots pass over it.
      state.cue_cache.emplace(key, LoadedCue());
      continue;
    }
    if (!*c) continue;
    // The copy shares ownership of the cue, so the variant picked from it stays valid whatever
    // happens to the cache entry.
    const LoadedCue cue = *c;
    const engine::WeightedSound* v = engine::pick_weighted_variant(cue->variants, draw(state));
    if (!v) continue;
    log_cue_once(state, key, "shot", set, npc, "cue", v->sound);
    start_cue_voice(state, v->sound, position, levelled_gain(state, key, *cue),
                    cue_distances(*cue));
    return true;
  }
  return false;
}

// Plays without a position and without levelling. The first use of a cue merely requests it and
// stays silent.
void play_weapon_event_sound(SoundState& state, std::string_view event, bool has_set,
                             std::uint32_t set, bool found, std::uint32_t cue_key) {
  if (!found) return;
  const LoadedCue* c = cached(state, cue_key);
  if (!c) {
    request_cue_load(state, cue_key);
    return;
  }
  if (!*c) return;
  const LoadedCue cue = *c;
  const engine::WeightedSound* v = engine::pick_weighted_variant(cue->variants, draw(state));
  if (!v) return;
  if (state.cues_logged.insert(cue_key).second) {
    kq::log_line(kq::format("sound: {}, set {:08x}, cue {:08x}: sound {:08x} ({:.2} s)", event,
                            has_set ? set : 0, cue_key, v->sound.key,
                            engine::sound_duration(v->sound)));
  }
  engine::VoiceParams p;
  p.sound = v->sound;
  // Limits the raw volume: 3.0 plays at 2.0, and a negative one at 0.
  p.gain = std::clamp(cue_volume(*cue, cue_key), 0.0f, 2.0f);
  start_sound_voice(state, std::move(p));
}

void play_break_sound(SoundState& state, std::uint32_t key, const Vec3& position) {
  const LoadedCue* c = cached(state, key);
  // Three cases: a loaded cue plays, an empty entry is logged as silent, and an unknown key is
  // queued for play_frame_sounds to retry.
  if (c && *c) {
    const LoadedCue cue = *c;
    const engine::WeightedSound* v = engine::pick_weighted_variant(cue->variants, draw(state));
    if (!v) return;
    kq::log_line(kq::format(
        "sound: break, key {:08x}, sound {:08x} ({:.2} s) at [{:.1}, {:.1}, {:.1}]", key,
        v->sound.key, engine::sound_duration(v->sound), position[0], position[1], position[2]));
    // Uses the cue's plain volume, where weapon shots use levelled_gain.
    start_cue_voice(state, v->sound, position, cue_volume(*cue, key), cue_distances(*cue));
  } else if (c) {
    kq::log_line(kq::format("sound: break, key {:08x}: nothing found for it, silent", key));
  } else if (state.install) {
    // Every break queues its own entry with its own position, while request_cue_load starts one
    // load for the key they share.
    state.pending_breaks.push_back(PendingBreak{key, position, state.now()});
    request_cue_load(state, key);
  } else {
    state.cue_cache.emplace(key, LoadedCue());
  }
}

}  // namespace kq::alpha::sound
