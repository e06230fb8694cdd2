// Software DXT decoding of one large mip, in megapixels per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kq-assets/model/texture.hpp"

namespace {

using kq::assets::MipImage;
using kq::assets::PixelFormat;

void decode_mip(benchmark::State& state, PixelFormat format, std::uint32_t block_size) {
  const std::uint32_t size = 2048;
  std::vector<std::uint8_t> blocks(static_cast<std::size_t>(size / 4) * (size / 4) * block_size);
  // A fixed pseudo-random pattern, so that every palette and index path is taken.
  std::uint32_t x = 0x12345678;
  for (auto& b : blocks) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  const MipImage mip{blocks, 0, 0, size, size};
  for (auto _ : state) {
    auto rgba = kq::assets::mip_to_rgba8(mip, format);
    benchmark::DoNotOptimize(rgba);
  }
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(size) * size / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MipToRgba8Dxt1(benchmark::State& state) { decode_mip(state, PixelFormat::Dxt1, 8); }
void BM_MipToRgba8Dxt5(benchmark::State& state) { decode_mip(state, PixelFormat::Dxt5, 16); }

BENCHMARK(BM_MipToRgba8Dxt1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipToRgba8Dxt5)->Unit(benchmark::kMillisecond);

}  // namespace
