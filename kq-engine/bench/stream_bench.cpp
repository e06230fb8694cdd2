// The streamed world over a generated island of 64 x 64 cells: the streaming update per frame
// while the camera flies across at 50 m/s (60 frames a second, through the recording
// renderer, with the real loader thread), and the loader's throughput in cells a second
// against decoding the same cells in one thread without the channels.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <filesystem>
#include <thread>

#include "kq-assets/testing/generated_island.hpp"
#include "kq-engine/stream/stream_update.hpp"
#include "kq-engine/stream/world_open.hpp"
#include "kq-engine/world/build_world.hpp"
#include "kq-render/recording_gpu.hpp"

namespace {

using namespace kq::engine;
namespace kt = kq::assets::testing;

constexpr std::uint32_t kSide = 64;
constexpr kt::GeneratedIslandOptions kIsland{.cells_per_side = kSide, .grid = 17, .scatter = true,
                                             .scatter_instances = 16, .rocks_per_cell = 1};

// The island is written once per process.
const GameInstall& island() {
  static const GameInstall install = [] {
    const auto folder = std::filesystem::temp_directory_path() / ("kq-stream-bench-" + std::to_string(::getpid()));
    kt::write_generated_island(folder, kIsland);
    return GameInstall{folder, folder / "data"};
  }();
  return install;
}

std::optional<std::string> no_switch(std::string_view) { return std::nullopt; }

void BM_StreamUpdateFlight(benchmark::State& state) {
  kq::render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  WorldOpenOptions options;
  options.switches = no_switch;
  auto world = open_world(island(), gpu, cache, {}, options);
  if (!world) {
    state.SkipWithError("the island did not open");
    return;
  }
  constexpr float kStep = 50.0f / 60.0f;  // metres a frame
  float along = 0.0f;
  double worst = 0.0, total = 0.0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    const std::array<float, 3> camera = {along, 50.0f, along};
    const auto t0 = std::chrono::steady_clock::now();
    auto r = stream_update(*world, gpu, cache, camera);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!r) {
      state.SkipWithError("the update failed");
      return;
    }
    worst = std::max(worst, ms);
    total += ms;
    ++frames;
    along += kStep;
    benchmark::DoNotOptimize(world->stats);
  }
  state.counters["mean_ms"] = total / static_cast<double>(frames);
  state.counters["worst_ms"] = worst;
  state.counters["cells_loaded"] = world->stats.cells;
}
// A minute of flight (50 m/s over 3,600 frames: 3 km, about seven cells on the diagonal).
BENCHMARK(BM_StreamUpdateFlight)->Iterations(3600)->Unit(benchmark::kMillisecond);

// The process's minor page faults so far (every thread's): memory first touched, or touched again
// after it went back to the system.
std::int64_t minor_faults() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// Faults a cell over the timed rounds, as a counter beside the throughput.
void count_faults(benchmark::State& state, std::int64_t since, std::size_t cells) {
  state.counters["faults_per_cell"] =
      static_cast<double>(minor_faults() - since) / static_cast<double>(state.iterations() * cells);
}

std::vector<std::uint32_t> bench_cells(std::uint32_t count) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(kt::generated_cell_key(i % kSide, i / kSide));
  return out;
}

// The island's world, built once per process; null, the benchmark skipped, when it cannot be.
std::shared_ptr<const World> island_world(benchmark::State& state) {
  static const std::expected<std::shared_ptr<const World>, std::string> built =
      []() -> std::expected<std::shared_ptr<const World>, std::string> {
    auto store = open_game_archive(island());
    if (!store) return std::unexpected("the island did not open");
    auto world = build_world(*store);
    if (!world) return std::unexpected("the island did not build");
    return std::make_shared<const World>(std::move(*world));
  }();
  if (!built) {
    state.SkipWithError(built.error().c_str());
    return nullptr;
  }
  return *built;
}

// Each round a fresh loader thread is handed the cells' jobs; `take` gives its next result,
// or none once the loader has gone.
template <class Take>
void loader_rounds(benchmark::State& state, Take take) {
  const auto shared = island_world(state);
  if (!shared) return;
  const auto cells = bench_cells(static_cast<std::uint32_t>(state.range(0)));
  const std::int64_t faults = minor_faults();
  for (auto _ : state) {
    auto link = spawn_asset_loader(island(), shared, {});
    if (!link) {
      state.SkipWithError("the loader did not start");
      return;
    }
    for (std::uint32_t c : cells) (void)link->jobs->send(LoadJob{LoadKind::Cell, c});
    std::size_t answered = 0;
    while (answered < cells.size()) {
      auto r = take(*link->results);
      if (!r) break;
      if (std::holds_alternative<LoadResult::Terrain>(r->v)) ++answered;
      benchmark::DoNotOptimize(r);
    }
  }
  count_faults(state, faults, cells.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}

void BM_LoaderThroughput(benchmark::State& state) {
  loader_rounds(state, [](auto& results) -> std::optional<LoadResult> {
    auto r = results.recv();
    if (!r) return std::nullopt;
    return std::move(*r);
  });
}
BENCHMARK(BM_LoaderThroughput)->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same jobs with the results taken as the streaming update takes them: whatever has arrived,
// without waiting, then a pause standing for the rest of the game thread's frame. The thread
// then never has a waiting receiver to wake; against BM_LoaderThroughput this is what a wake
// per result costs. The pause is short against the run so that the last result's wait for it
// stays small.
void BM_LoaderThroughputPolled(benchmark::State& state) {
  constexpr auto kPause = std::chrono::milliseconds(1);
  loader_rounds(state, [&](auto& results) -> std::optional<LoadResult> {
    for (;;) {
      auto r = results.try_recv();
      if (r) return std::move(*r);
      if (r.error() == kq::TryRecvError::Disconnected) return std::nullopt;
      std::this_thread::sleep_for(kPause);
    }
  });
}
BENCHMARK(BM_LoaderThroughputPolled)->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DecodeCellsInOneThread(benchmark::State& state) {
  const auto world = island_world(state);
  if (!world) return;
  const auto cells = bench_cells(static_cast<std::uint32_t>(state.range(0)));
  const auto programs = [](std::uint32_t) -> std::optional<TerrainProgram> { return std::nullopt; };
  const std::int64_t faults = minor_faults();
  for (auto _ : state) {
    // A fresh store each round, as the loader thread opens one.
    auto fresh = open_game_archive(island());
    for (std::uint32_t c : cells) {
      auto it = world->terrain_objects.find(c);
      auto mesh = load_terrain_cell(*fresh, c, it == world->terrain_objects.end() ? Vec3f{} : it->second, programs);
      benchmark::DoNotOptimize(mesh);
    }
  }
  count_faults(state, faults, cells.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}
BENCHMARK(BM_DecodeCellsInOneThread)->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);

// The loader thread's own work on this thread: each job answered as the thread answers it (the
// terrain, its textures and the sends), the results taken after each job. Against
// BM_LoaderThroughput this is what the thread and its hand-over cost; against
// BM_DecodeCellsInOneThread, what the loader does besides the decode.
void BM_LoaderWorkInOneThread(benchmark::State& state) {
  const auto shared = island_world(state);
  if (!shared) return;
  const auto cells = bench_cells(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state) {
    auto store = open_game_archive(island());
    if (!store) {
      state.SkipWithError("the island did not open");
      return;
    }
    auto [job_tx, job_rx] = kq::unbounded_channel<LoadJob>();
    auto [result_tx, result_rx] = kq::unbounded_channel<LoadResult>();
    LoaderContext ctx{std::move(result_tx), std::move(job_rx), std::move(*store), shared, {}, {}, {}, false};
    std::size_t answered = 0;
    for (std::uint32_t c : cells) {
      (void)answer_job(ctx, LoadJob{LoadKind::Cell, c});
      while (auto r = result_rx.try_recv()) {
        if (std::holds_alternative<LoadResult::Terrain>(r->v)) ++answered;
        benchmark::DoNotOptimize(r);
      }
    }
    if (answered != cells.size()) {
      state.SkipWithError("a cell was not answered");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}
BENCHMARK(BM_LoaderWorkInOneThread)->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
