// The block render of 64 voices at 48 kHz, with the reverb on and, for comparison, off. The counter
// "realtime" is the real-time factor: seconds of audio rendered per second of one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kq-engine/audio/mixer.hpp"

namespace {

using namespace kq::engine;

PcmSound tone(double hz, std::uint32_t rate, std::uint16_t channels) {
  const std::size_t frames = rate * 2;
  std::vector<std::int16_t> s;
  for (std::size_t i = 0; i < frames; ++i) {
    const auto v =
        static_cast<std::int16_t>(8000.0 * std::sin(2 * std::numbers::pi * hz * i / rate));
    for (std::uint16_t c = 0; c < channels; ++c) s.push_back(v);
  }
  return make_sound(std::move(s), 0, rate, channels);
}

// Arguments: frames per block, and whether the reverb is on.
void render_block(benchmark::State& state) {
  const auto frames = static_cast<std::size_t>(state.range(0));
  Mixer m = new_mixer(48000);
  if (state.range(1) != 0) {
    set_mixer_reverb(m, reverb_preset_from_values(
                            "hall", std::vector<float>{-1000, -300, 0, 2.5f, 0.8f, -800, 0.02f,
                                                       -200, 0.03f, 100, 100, 5000}));
  }
  const PcmSound mono = tone(220, 22050, 1);
  const PcmSound stereo = tone(330, 44100, 2);
  for (int i = 0; i < 64; ++i) {
    VoiceParams p;
    p.sound = i % 2 ? stereo : mono;
    p.looping = true;
    p.pitch = 0.9f + 0.003f * static_cast<float>(i);
    p.bus = i % 4 == 0 ? SoundBus::Music : SoundBus::World;
    if (i % 3 != 0)
      p.position =
          SoundPoint{static_cast<float>(i % 8) * 5.0f - 20.0f, 0.0f, static_cast<float>(i / 8) * 6.0f};
    start_voice(m, p);
  }
  std::vector<float> out(2 * frames);
  for (auto _ : state) {
    mix_block(m, out);
    benchmark::DoNotOptimize(out.data());
  }
  const double seconds =
      static_cast<double>(state.iterations()) * static_cast<double>(frames) / 48000.0;
  state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(render_block)->Args({480, 1})->Args({1024, 1})->Args({480, 0});

}  // namespace
