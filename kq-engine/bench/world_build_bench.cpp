// The world build over the small island, and over islands generated from it with 10,000 to
// 100,000 placed objects and 2,000 road segments. Each iteration opens a fresh store, so
// every block is decoded again. Counters: "per_object_ns" (time over placed objects: flat
// when the build grows linearly), "retained_bytes" (heap the built world keeps, by the C
// library's allocation total) and "max_rss_mib" (the process's peak resident size so far).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include "kq-assets/archive/wad.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-core/log.hpp"
#include "kq-engine/world/build_world.hpp"

namespace {

using namespace kq::engine;
namespace kt = kq::assets::testing;

std::size_t heap_in_use() { return mallinfo2().uordblks; }

double max_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void run_build(benchmark::State& state, const kt::SmallIslandOptions& options) {
  const auto bytes = kt::build_small_island_wad(options);
  kq::ScopedLogCapture quiet;
  std::size_t placed = 0;
  double retained = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AssetStore store(kq::assets::open_wad_archive(kq::assets::memory_wad_file(bytes)).value());
    const std::size_t before = heap_in_use();
    state.ResumeTiming();
    auto world = build_world(store);
    state.PauseTiming();
    placed = world->placed.size() + world->placed_by_id.size();
    retained = static_cast<double>(heap_in_use()) - static_cast<double>(before);
    benchmark::DoNotOptimize(world);
    world = std::unexpected(AssetError{AssetError::Missing{"asset", 0}});
    state.ResumeTiming();
  }
  state.counters["placed"] = static_cast<double>(placed);
  state.counters["per_object_ns"] = benchmark::Counter(
      static_cast<double>(placed), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["retained_bytes"] = retained;
  state.counters["max_rss_mib"] = max_rss_mib();
}

void BM_BuildSmallIsland(benchmark::State& state) { run_build(state, {}); }
BENCHMARK(BM_BuildSmallIsland)->Unit(benchmark::kMillisecond);

void BM_BuildGeneratedIsland(benchmark::State& state) {
  kt::SmallIslandOptions options;
  options.generated_objects = static_cast<std::uint32_t>(state.range(0));
  options.generated_road_segments = 2000;
  run_build(state, options);
}
BENCHMARK(BM_BuildGeneratedIsland)->Arg(10'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
