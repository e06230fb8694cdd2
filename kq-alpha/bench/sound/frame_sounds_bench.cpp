// A tick of heavy fire: 200 shots from 20 shooters whose cues are cached, turned into voices
// by the event step, against as many bare voice starts under the mixer's lock: the floor of
// what starting the shots costs.
#include <benchmark/benchmark.h>

#include <vector>

#include "kq-alpha/sound/weapon_sounds.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-engine/audio/device.hpp"

namespace {

using namespace kq::alpha::sound;
namespace engine = kq::engine;
namespace combat = kq::alpha::combat;

// Shots are dealt out by i % kShooters, so 200 shots give each of the 20 shooters exactly 10. Both
// benchmarks report kShots items per iteration, which lets their rates be compared shot for shot.
constexpr int kShooters = 20, kShots = 200;

// 9600 mono samples at 48000 a second make a sound of 0.2 s.
engine::PcmSound shot_sound(std::uint32_t key) {
  std::vector<std::int16_t> s(9600);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>((i * 37) % 2000 - 1000);
  return engine::make_sound(std::move(s), key, 48000, 1);
}

SoundState armed_state() {
  auto backend = engine::null_audio_backend();
  SoundState s = start_audio(*backend, std::nullopt);
  for (std::uint32_t k = 0; k < kShooters; ++k) {
    const std::uint32_t set = 0x1000 + k, cue = 0x2000 + k;
    s.gun_sounds.fire[{set, kq::assets::hash_name("weapon_fire")}] = cue;
    kq::alpha::scene::ResolvedCue c;
    // The key cue * 4 + v leaves room for up to four variants, so no two cues share one: cue
    // 0x2000 takes 0x8000 to 0x8002 and cue 0x2001 starts at 0x8004.
    for (std::uint32_t v = 0; v < 3; ++v) c.variants.push_back({shot_sound(cue * 4 + v), 1.0f});
    s.cue_cache[cue] = std::make_shared<const kq::alpha::scene::ResolvedCue>(std::move(c));
  }
  return s;
}

std::vector<combat::FrameSoundEvent> burst() {
  std::vector<combat::FrameSoundEvent> events;
  for (int i = 0; i < kShots; ++i) {
    const int k = i % kShooters;
    // The set must be one armed_state registered, or the shot has no cached cue to find. Shot 23
    // is from k = 3: set 0x1003, 18 m along x.
    events.push_back({combat::sound::Shot{0x1000u + static_cast<std::uint32_t>(k),
                                          combat::Vec3(static_cast<float>(k) * 6.0f, 0, 30),
                                          static_cast<std::uint32_t>(k), 1}});
  }
  return events;
}

void BM_PlayFrameSounds(benchmark::State& st) {
  // State and events are built once outside the timed loop, so voices started in one iteration
  // carry over into the next.
  SoundState s = armed_state();
  const auto events = burst();
  for (auto _ : st) {
    play_frame_sounds(s, events);
    benchmark::DoNotOptimize(s.shots_own);
  }
  st.SetItemsProcessed(st.iterations() * kShots);
}
BENCHMARK(BM_PlayFrameSounds);

void BM_BareVoiceStarts(benchmark::State& st) {
  SoundState s = armed_state();
  const engine::PcmSound sound = shot_sound(1);
  for (auto _ : st) {
    for (int i = 0; i < kShots; ++i) {
      engine::VoiceParams p;
      p.position = Vec3{static_cast<float>(i % kShooters) * 6.0f, 0, 30};
      p.sound = sound;
      // The lock is taken and released for each voice, not once for the burst; the parameters are
      // filled in before it is held.
      std::lock_guard lock(s.mixer->lock);
      benchmark::DoNotOptimize(engine::start_voice(s.mixer->mixer, std::move(p)));
    }
  }
  st.SetItemsProcessed(st.iterations() * kShots);
}
BENCHMARK(BM_BareVoiceStarts);

}  // namespace
