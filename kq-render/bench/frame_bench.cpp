// Offscreen frames of a fixed scene of N draws (100, 1,000, 10,000), each frame keyed, sorted,
// recorded, submitted and read back (the read-back waits for the device), so the time per
// frame over N gives the cost per draw.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "kq-render/bench/bench_scene.hpp"
#include "kq-render/buffer.hpp"
#include "kq-render/gpu/renderer.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::render {
namespace {

// Records that share one 3-vertex buffer (their runs of a material go to the device as one
// instanced draw), or, `apart`, each drawing its own triangle of one buffer of N triangles, so
// that no two can be drawn as one.
void offscreen_frames(benchmark::State& state, bool apart) {
  auto r = new_offscreen_renderer(64, 64);
  if (!r) {
    state.SkipWithError(kq::display(r.error()).c_str());
    return;
  }
  Renderer& gpu = **r;
  const auto n = static_cast<std::uint32_t>(state.range(0));
  VertexLayout layout =
      vertex_layout_from_elements({{Semantic::position(), VertexFormat::Float3}}).value();
  const auto& tri = bench::kTriangle;
  const std::uint32_t triangles = apart ? std::max(n, 1u) : 1;
  std::vector<std::uint8_t> bytes(sizeof tri * triangles);
  for (std::uint32_t t = 0; t < triangles; ++t) std::memcpy(bytes.data() + t * sizeof tri, tri, sizeof tri);
  auto vb = gpu.create_vertex_buffer({layout, 3 * triangles, 0},
                                     std::span<const std::uint8_t>(bytes)).value();
  for (std::uint32_t m = 0; m < bench::kMaterials; ++m)
    (void)gpu.create_material(MaterialId{m}, bench::scene_material(m));
  FrameDescription frame = bench::scene_frame();
  // A frame the renderer refused measures nothing.
  auto check = [&](const auto& r) {
    if (!r) state.SkipWithError(kq::display(r.error()).c_str());
    return r.has_value();
  };
  // One frame before the timed ones, so that they are the steady frames: the renderer makes
  // its pipelines on the first draws that need them (the bare loops make theirs before they
  // time) and renders all four cascades on its first frame.
  auto one_frame = [&]() -> bool {
    if (!check(gpu.begin_frame(frame))) return false;
    DrawList list;
    for (std::uint32_t i = 0; i < n; ++i) {
      push_draw(list, bench::scene_record(i, vb, apart ? 3 * i : 0));
    }
    auto stats = assign_draw_keys(list, frame, gpu);
    if (!check(stats)) return false;
    benchmark::DoNotOptimize(stats);
    if (!check(gpu.end_frame())) return false;
    auto img = gpu.read_back_frame();
    if (!check(img)) return false;
    benchmark::DoNotOptimize(img);
    return true;
  };
  if (!one_frame()) return;
  for (auto _ : state)
    if (!one_frame()) return;
  state.counters["draws"] = benchmark::Counter(static_cast<double>(n) * state.iterations(),
                                               benchmark::Counter::kIsRate);
  (void)gpu.release_vertex_buffer(vb);
}

void BM_OffscreenFrame(benchmark::State& state) { offscreen_frames(state, false); }
void BM_OffscreenFrameApart(benchmark::State& state) { offscreen_frames(state, true); }
BENCHMARK(BM_OffscreenFrame)->Arg(0)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffscreenFrameApart)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kq::render
