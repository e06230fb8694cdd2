// The HUD's per-frame geometry: the batched point transform against one point at a time, and
// one radar with roads, a region and blips.
#include <benchmark/benchmark.h>

#include <cmath>

#include "kq-alpha/gamehud/hud_regions.hpp"
#include "kq-alpha/gamehud/radar_pass.hpp"

namespace {

using namespace kq::alpha::gamehud;

// Measures two pieces of HUD geometry: turning and shifting 4096 points, in one call or in 4096
// calls of one point, and building a whole radar. This helper makes the points from the index
// alone, so both transform benchmarks work on identical input. Inputs are built before the timed
// loops, and the output containers are reused and emptied at the start of an iteration.
std::vector<Point3> cloud(std::size_t n) {
  std::vector<Point3> p;
  for (std::size_t i = 0; i < n; ++i) p.push_back({0.5f * i, std::sin(0.1f * i), -0.25f * i});
  return p;
}

// Unit length, as 0.3827² + 0.9239² = 1. With the scalar part last it is a 45 degree turn about
// the y axis.
constexpr std::array<float, 4> kTurn = {0, 0.38268343f, 0, 0.92387953f};

void BM_TransformBatched(benchmark::State& state) {
  const auto points = cloud(4096);
  std::vector<Point3> out;
  for (auto _ : state) {
    out.clear();
    rotate_translate_points(points, kTurn, {1, 2, 3}, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_TransformBatched);

void BM_TransformOneAtATime(benchmark::State& state) {
  const auto points = cloud(4096);
  std::vector<Point3> out;
  for (auto _ : state) {
    out.clear();
    // Output is cleared once per pass, not per point, so the loop's cost is call overhead on top
    // of the same arithmetic.
    for (const auto& p : points) rotate_translate_points(std::span(&p, 1), kTurn, {1, 2, 3}, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_TransformOneAtATime);

void BM_RadarPass(benchmark::State& state) {
  kq::game::gui::PaintMinimap item;
  item.rect = {100, 100, 300, 300};
  item.has_position = 1;
  item.rotation = 30;
  std::vector<RadarPath> paths;
  for (int r = 0; r < 40; ++r) {
    RadarPath p;
    for (int i = 0; i < 50; ++i) p.points.push_back({-500.0f + 20 * i, -400.0f + 20 * r});
    // The box must agree with the points above: x runs from -500 to -500 + 20 * 49 = 480, and z is
    // constant along a road.
    p.min_x = -500, p.max_x = 480, p.min_z = p.max_z = -400.0f + 20 * r;
    p.paved = r % 2 == 0;
    paths.push_back(std::move(p));
  }
  std::vector<RadarRegion> regions(1);
  // 0.52 is just under a twelfth of a full turn, so the twelve points go once round a circle of
  // radius 60 without repeating the first.
  for (int i = 0; i < 12; ++i) regions[0].points.push_back({60 * std::cos(0.52f * i), 60 * std::sin(0.52f * i)});
  regions[0].invert = true;
  std::vector<RadarBlip> blips(20, RadarBlip{"blip", 40, 0, 300, {255, 255, 255, 255}});
  HudDrawList out;
  for (auto _ : state) {
    out.quads.clear();
    out.pictures.clear();
    radar_pass(item, regions, paths, blips, out);
    benchmark::DoNotOptimize(out.quads.data());
  }
}
BENCHMARK(BM_RadarPass);

}  // namespace
