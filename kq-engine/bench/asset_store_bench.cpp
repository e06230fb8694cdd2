// The asset store's cache: `cached_asset_bytes` on a warm cache against `read_asset_bytes`
// on a cold one (every read decodes its block again), over the same 1 MiB deflated blocks;
// and a working set the size of the budget walked twice, whose counter "peak_over_budget"
// must stay 0. The figure is the time per call of the cold read over the warm one.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "kq-assets/testing/wad_builder.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace {

using namespace kq::engine;
namespace kt = kq::assets::testing;

constexpr std::uint32_t kScatter = kq::assets::hash_name("scatter");
constexpr std::uint32_t kOther = kq::assets::hash_name("other");

// Text-like bytes with some noise, compressing about as the game's data does.
std::vector<std::uint8_t> payload(std::size_t len, std::uint32_t seed) {
  std::vector<std::uint8_t> out(len);
  std::uint32_t x = 0x9E3779B9u * (seed + 1);
  static const char kWords[] = "vertex normal uv0 tangent bone weight index strip ";
  for (std::size_t i = 0; i < len; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = (x >> 28) == 0 ? static_cast<std::uint8_t>(x >> 16) : static_cast<std::uint8_t>(kWords[i % (sizeof kWords - 1)]);
  }
  return out;
}

// `blocks` blocks of `block_len` bytes, asset i in block i: one 4 KiB "scatter" member and
// the rest in members of another type.
AssetStore store_of(int blocks, std::size_t block_len, kt::SegmentMode mode, std::uint64_t budget) {
  kt::WadBuilder wad;
  for (int i = 0; i < blocks; ++i) {
    kt::WadBlockSpec b;
    b.path = "block" + std::to_string(i);
    const auto name = static_cast<std::uint32_t>(1000 + i);
    b.entries.push_back({name, kScatter, 0, payload(4096, i)});
    const std::size_t rest = block_len - 4096;
    for (std::size_t at = 0; at < rest; at += 65536)
      b.entries.push_back({name + 100000 + static_cast<std::uint32_t>(at), kOther, 0,
                           payload(std::min<std::size_t>(65536, rest - at), i * 31 + at)});
    b.sges.mode = mode;
    const auto index = wad.add_block(std::move(b));
    wad.assets.push_back({name, wad.type_index("scatter"), index, {kt::kNoBlock, kt::kNoBlock, kt::kNoBlock}});
  }
  auto archive = kq::assets::open_wad_archive(kq::assets::memory_wad_file(wad.build()));
  if (!archive) std::abort();
  return AssetStore(std::move(*archive), budget);
}

void BM_CachedAssetBytesWarm(benchmark::State& state) {
  auto store = store_of(2, 1 << 20, kt::SegmentMode::Deflated, kAssetCacheBudget);
  if (!cached_asset_bytes(store, 1000, kScatter)) std::abort();
  for (auto _ : state) {
    auto r = cached_asset_bytes(store, 1000, kScatter);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CachedAssetBytesWarm);

void BM_ReadAssetBytesCold(benchmark::State& state) {
  // A budget below one block: each read evicts the other block, so every read decodes.
  auto store = store_of(2, 1 << 20, kt::SegmentMode::Deflated, 1);
  std::uint32_t next = 0;
  for (auto _ : state) {
    auto r = read_asset_bytes(store, 1000 + next, kScatter);
    benchmark::DoNotOptimize(r);
    next ^= 1;
  }
}
BENCHMARK(BM_ReadAssetBytesCold);

void BM_WorkingSetOfTheBudgetWalkedTwice(benchmark::State& state) {
  constexpr int kBlocks = 68;  // 4 MiB each: a little more than the 256 MiB budget
  auto store = store_of(kBlocks, 4 << 20, kt::SegmentMode::Stored, kAssetCacheBudget);
  std::uint64_t peak = 0;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < kBlocks; ++i) {
        auto r = read_asset_bytes(store, 1000 + i, kScatter);
        benchmark::DoNotOptimize(r);
        peak = std::max(peak, store.cached_bytes());
      }
    }
  }
  state.counters["peak_over_budget"] = static_cast<double>(peak > store.budget() ? peak - store.budget() : 0);
  state.counters["cached_MiB"] = static_cast<double>(store.cached_bytes()) / (1 << 20);
}
BENCHMARK(BM_WorkingSetOfTheBudgetWalkedTwice)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
