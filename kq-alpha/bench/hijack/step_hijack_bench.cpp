// The hijack driver's tick with riders in 40 vehicles and on 10 props, beside the bare work
// each drawn rider costs: one clip sample and one matrix product.
#include <benchmark/benchmark.h>

#include <cmath>

#include "kq-alpha/tests/hijack/rider_scene.hpp"

namespace {

using namespace kq::alpha;
using kq::alpha::hijack::Vec3;

constexpr int kVehicles = 40, kProps = 10;

// Two riders in each car, one on each gun nest, all within range of the origin.
struct BusyScene : hijack::testing::RiderScene {
  BusyScene() {
    for (int i = 0; i < kVehicles; ++i) {
      car(static_cast<float>(i % 8) * 8.0f, static_cast<float>(i / 8) * 10.0f,
          {{"seat_driver", "VZ Soldier"}, {"seat_gunner", "VZ Soldier"}});
    }
    auto& props = std::get<hijack::ScriptsRunning>(state.script_host).props;
    props.animation_sets["mg_nest"] = {kq::assets::hash_name("CarClass"), 0};
    props.seat_links["mg_nest"] = {
        {kq::assets::hash_name("seat_gunner"), hijack::testing::kGunnerHardpoint}};
    for (std::uint32_t p = 0; p < kProps; ++p) {
      const std::uint32_t id = 0x500 + p;
      scene.props.placed[id] = {{0, 0, 0, 1}, 0, {static_cast<float>(p) * 5.0f, 0, -20}, 0x77};
      world->tables.name_by_id[id] = "MG_Nest";
      game.prop_seats.push_back({id, {{"seat_gunner", 0x900 + p, "VZ Soldier"}}});
    }
    state.hardpoint_cache[{0x77, hijack::testing::kGunnerHardpoint}] = Vec3(1, 1, 0);
    kq::ScopedLogCapture quiet;
    step();  // the riders built once
  }
};

void BM_StepHijackRiders(benchmark::State& state) {
  BusyScene s;
  kq::ScopedLogCapture quiet;
  for (auto _ : state) s.step();
  state.counters["riders"] = static_cast<double>(s.scene.riders.size());
}
BENCHMARK(BM_StepHijackRiders)->Unit(benchmark::kMicrosecond);

// The anchor: per rider one looped clip sample and one matrix product.
void BM_BareRiderWork(benchmark::State& state) {
  BusyScene s;
  const std::size_t riders = s.scene.riders.size();
  const auto& skeleton = *s.skeleton;
  const kq::engine::AnimClip& clip = (*s.scene.riders[0].figure.clips)[0];
  const kq::engine::Mat4 m(1.0f);
  float t = 0;
  for (auto _ : state) {
    t += 1.0f / 60;
    for (std::size_t r = 0; r < riders; ++r) {
      auto pose = kq::engine::sample_clip_looped(clip, skeleton, t);
      benchmark::DoNotOptimize(pose);
      kq::engine::Mat4 placed = m * kq::engine::Mat4(1.0f);
      benchmark::DoNotOptimize(placed);
    }
  }
}
BENCHMARK(BM_BareRiderWork)->Unit(benchmark::kMicrosecond);

}  // namespace
