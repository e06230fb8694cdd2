#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "kq-assets/sound/sound.hpp"

namespace {

// A minute of stereo 44.1 kHz as Xbox ADPCM blocks with pseudo-random codes and headers.
std::vector<uint8_t> long_stereo_stream() {
  const size_t blocks = 44100 * 60 / 64;
  std::vector<uint8_t> bytes(blocks * 72);
  uint32_t x = 0x2545F491u;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  for (size_t b = 0; b < blocks; ++b) {
    bytes[b * 72 + 2] %= 89;
    bytes[b * 72 + 6] %= 89;
  }
  return bytes;
}

void BM_DecodeXboxAdpcmStereo(benchmark::State& state) {
  const auto bytes = long_stereo_stream();
  size_t samples = 0;
  for (auto _ : state) {
    auto out = kq::assets::decode_xbox_adpcm(bytes, 2);
    samples += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // Samples counted per channel value, so a stereo frame counts two.
  state.counters["samples_per_second"] =
      benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeXboxAdpcmStereo)->Unit(benchmark::kMillisecond);

}  // namespace
