/*
 * Plays the engine loops of the vehicle she drives and the rotors of the helicopters. Both take
 * their sounds from get_engine_set, which loads a bank in the background and gives null until it
 * is there, so the callers just ask again on the next tick. The driven vehicle starts its loops
 * together at gain 0, then each tick a smoothed load is turned into a gain and a pitch per loop. A
 * rotor keeps its starting gain and only follows its flight's position. Voice ids and loaded sets
 * are kept in SoundState, and mixer calls are made under the mixer's lock.
 */
#include "kq-alpha/sound/vehicle_loops.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kq-alpha/loading/loader_threads.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/numeric.hpp"

namespace kq::alpha::sound {
namespace {

constexpr std::uint32_t kFallbackRotor = assets::hash_name("veh_helicoptermedium");

engine::VoiceParams flat_once(const engine::PcmSound& sound) {
  engine::VoiceParams p;
  p.sound = sound;
  // This is also the highest master gain the engine loops can reach, at full throttle after their
  // fade-in.
  p.gain = 0.45f;
  return p;
}

// The sign is dropped and the size capped: -0.4 gives 0.4 and 3 gives 1. A throttle that is not
// finite counts as none.
float throttle_part(float throttle) {
  return std::isfinite(throttle) ? std::min(std::fabs(throttle), 1.0f) : 0.0f;
}

void stop_loops(SoundState& state, const VehicleLoops& loops) {
  std::lock_guard lock(state.mixer->lock);
  for (std::uint64_t id : loops.voices) engine::stop_voice(state.mixer->mixer, id);
  // The set is not null here, because update_vehicle_loops stores loops only once their set has
  // arrived.
  if (loops.set->stop) engine::start_voice(state.mixer->mixer, flat_once(*loops.set->stop));
}

}  // namespace

std::shared_ptr<const engine::EngineSoundSet> get_engine_set(SoundState& state,
                                                             std::uint32_t bank) {
  // Everything that has arrived is taken in first, whichever bank it belongs to. A failed bank
  // gets a null entry as well as its mark in engine_failed, so the null alone does not tell
  // loading from failed.
  while (auto got = state.engine_loads.rx.try_recv()) {
    if (got->set) {
      state.engine_sets.insert_or_assign(
          got->key, std::make_shared<const engine::EngineSoundSet>(std::move(*got->set)));
    } else {
      state.engine_sets.insert_or_assign(got->key, nullptr);
      state.engine_failed.insert(got->key);
    }
  }
  if (const auto it = state.engine_sets.find(bank); it != state.engine_sets.end())
    return it->second;
  // The null entry goes in before the loader starts, so later calls return it instead of starting
  // a second load. It stays null if there is no install or the load fails; neither is tried again.
  state.engine_sets.emplace(bank, nullptr);
  if (!state.install) return nullptr;
  scene::spawn_loader("engine sounds",
                      [tx = state.engine_loads.tx, install = *state.install, bank]() mutable {
                        scene::load_engine_sounds(std::move(tx), std::move(install), bank);
                      });
  return nullptr;
}

float step_engine_load(float load, const DrivenVehicleInput& in, float dt) {
  const float a = std::min(std::fabs(in.speed) / nan_max(in.top_speed, 1.0f), 1.0f);
  const float b = std::min(std::fabs(in.throttle), 1.0f);
  const float target = 0.8f * a + 0.2f * b;
  // A NaN from the vehicle's values would stay in the load for good.
  if (!std::isfinite(target) || std::isnan(in.top_speed)) return load;
  // The load closes a share of the gap per step, capped at 1 so that a long step cannot overshoot.
  // At speed 10 of 40 with full throttle the target is 0.8 * 0.25 + 0.2 = 0.4; from 0, a step of
  // 1/60 s moves 0.05 of the way, to 0.02.
  return load + std::min(3.0f * dt, 1.0f) * (target - load);
}

// All or nothing: one loop without a frequency, or one badly spaced pair, rejects the list, and
// the mix then falls back to pitch by position. 100, 150, 240 passes with ratios 1.5 and 1.6; 100,
// 102 fails with 1.02.
std::optional<std::vector<float>> usable_frequencies(const engine::EngineSoundSet& set) {
  std::vector<float> out;
  for (const engine::EngineLoop& l : set.loops) {
    if (!l.frequency) return std::nullopt;
    out.push_back(*l.frequency);
  }
  for (std::size_t k = 1; k < out.size(); ++k) {
    const float ratio = out[k] / nan_max(out[k - 1], 1.0f);
    // Written as a negation so that a NaN ratio is rejected too.
    if (!(ratio >= 1.05f && ratio <= 3.0f)) return std::nullopt;
  }
  return out;
}

std::vector<LoopMix> mix_engine_loops(std::size_t n, float x, std::size_t i, float f,
                                      const std::optional<std::vector<float>>& freqs) {
  std::vector<LoopMix> out;
  const float half_pi = std::numbers::pi_v<float> / 2.0f;
  for (std::size_t k = 0; k < n; ++k) {
    LoopMix m;
    // Cosine and sine keep the summed power of the two neighbouring loops constant: at f = 0.5
    // each has a gain of about 0.71. The caller must pass i no higher than n - 2, as the frequency
    // branch reads fr[i + 1].
    if (k == i) m.gain = std::cos(f * half_pi);
    if (k == i + 1) m.gain = std::sin(f * half_pi);
    if (freqs) {
      const auto& fr = *freqs;
      // Loops are pitched to one shared frequency that glides from fr[i] to fr[i + 1] in equal
      // ratios. Between 100 and 200 at f = 0.5 it is about 141, so the lower loop plays at 1.41
      // and the upper at 0.71.
      m.pitch = fr[i] * std::pow(fr[i + 1] / fr[i], f) / fr[k];
    } else {
      // Without frequencies a loop has pitch 1 at its own position and shifts by 0.25 per position
      // away: at x = 1.5, loop 1 gets 1.125 and loop 2 gets 0.875.
      m.pitch = (x - static_cast<float>(k)) * 0.25f + 1.0f;
    }
    m.pitch = std::clamp(m.pitch, 0.7f, 1.45f);
    out.push_back(m);
  }
  return out;
}

std::vector<LoopMix> engine_loop_mix(const engine::EngineSoundSet& set, float load) {
  const std::size_t n = set.loops.size();
  if (n == 0) return {};
  if (n == 1) {
    const auto [lo, hi] = set.single ? set.pitch_range : std::pair{0.8f, 1.5f};
    // A lone loop carries the whole range by pitch: with 0.8 to 1.5, a load of 0.5 gives 1.15.
    return {LoopMix{1.0f, lo + (hi - lo) * load}};
  }
  const float x = std::clamp(load, 0.0f, 1.0f) * static_cast<float>(n - 1);
  // The cap matters at full load: with 4 loops x is 3, and i stays 2 with f = 1, so the upper
  // neighbour still exists and carries the sound.
  const std::size_t i = std::min(static_cast<std::size_t>(std::floor(x)), n - 2);
  const float f = x - static_cast<float>(i);
  return mix_engine_loops(n, x, i, f, usable_frequencies(set));
}

void update_vehicle_loops(SoundState& state, const std::optional<DrivenVehicleInput>& input,
                          float dt) {
  // A change of bank stops the old loops and carries on below, so the new ones can start in the
  // same call if their set is loaded.
  if (state.vehicle_loops && !(input && input->bank == state.vehicle_loops->bank)) {
    stop_loops(state, *state.vehicle_loops);
    state.vehicle_loops.reset();
    if (!input) return;
  }
  if (!input) return;
  if (!state.vehicle_loops) {
    std::shared_ptr<const engine::EngineSoundSet> set = get_engine_set(state, input->bank);
    if (!set) return;
    VehicleLoops loops{{}, set, input->bank, 0.0f, 0.0f};
    // This guard ends with the block, before the lock is taken again for the gains.
    std::lock_guard lock(state.mixer->lock);
    if (set->start) engine::start_voice(state.mixer->mixer, flat_once(*set->start));
    for (const engine::EngineLoop& l : set->loops) {
      engine::VoiceParams p;
      p.sound = l.sound;
      p.gain = 0.0f;
      p.looping = true;
      // The order of the ids must match the order of the set's loops, since the mix is applied by
      // index.
      loops.voices.push_back(engine::start_voice(state.mixer->mixer, std::move(p)));
    }
    state.vehicle_loops = std::move(loops);
  }
  VehicleLoops& v = *state.vehicle_loops;
  v.load = step_engine_load(v.load, *input, dt);
  v.time += dt;
  const std::vector<LoopMix> mix = engine_loop_mix(*v.set, v.load);
  // The loops fade in over 0.6 s, and throttle adds up to 0.15 to the base of 0.85. At 0.3 s
  // without throttle this is 0.85 * 0.45 * 0.5, about 0.19.
  const float master =
      (0.85f + 0.15f * throttle_part(input->throttle)) * 0.45f * std::min(v.time / 0.6f, 1.0f);
  std::lock_guard lock(state.mixer->lock);
  for (std::size_t k = 0; k < v.voices.size() && k < mix.size(); ++k) {
    engine::set_voice_gain(state.mixer->mixer, v.voices[k], mix[k].gain * master);
    engine::set_voice_pitch(state.mixer->mixer, v.voices[k], mix[k].pitch);
  }
}

void update_helicopter_sounds(SoundState& state, std::span<const HelicopterInput> helicopters) {
  // Flights no longer reported lose their voices and their entry, so an id that comes back later
  // starts afresh.
  for (auto it = state.helicopters.begin(); it != state.helicopters.end();) {
    const bool reported = std::any_of(helicopters.begin(), helicopters.end(),
                                      [&](const HelicopterInput& h) { return h.id == it->first; });
    if (reported) {
      ++it;
      continue;
    }
    {
      std::lock_guard lock(state.mixer->lock);
      for (std::uint64_t id : it->second) engine::stop_voice(state.mixer->mixer, id);
    }
    it = state.helicopters.erase(it);
  }
  for (const HelicopterInput& h : helicopters) {
    if (const auto known = state.helicopters.find(h.id); known != state.helicopters.end()) {
      std::lock_guard lock(state.mixer->lock);
      for (std::uint64_t id : known->second)
        engine::set_voice_position(state.mixer->mixer, id, h.position);
      continue;
    }
    // A missing or failed bank is replaced by the fallback rotor. A bank still loading is not: the
    // helicopter stays silent until it arrives. A failure may only be received inside the call
    // below, in which case the fallback is chosen on the next tick.
    const std::uint32_t bank =
        h.bank && !state.engine_failed.contains(*h.bank) ? *h.bank : kFallbackRotor;
    const std::shared_ptr<const engine::EngineSoundSet> set = get_engine_set(state, bank);
    if (!set || set->loops.empty()) continue;
    // Starts a voice without locking, so it may be called only while the guard below is held.
    auto rotor = [&](const engine::EngineLoop& l, float gain) {
      engine::VoiceParams p;
      p.position = h.position;
      p.sound = l.sound;
      p.gain = gain;
      p.min_distance = 20.0f;
      p.max_distance = 800.0f;
      p.looping = true;
      return engine::start_voice(state.mixer->mixer, std::move(p));
    };
    std::vector<std::uint64_t> ids;
    std::lock_guard lock(state.mixer->lock);
    ids.push_back(rotor(set->loops.front(), 0.8f));
    // With a single loop, front and back are the same sound, so the second voice is left out.
    if (set->loops.size() >= 2) ids.push_back(rotor(set->loops.back(), 0.3f));
    state.helicopters.emplace(h.id, std::move(ids));
  }
}

}  // namespace kq::alpha::sound
