// Route search across a 1 km island with walls, beside as many bare downward rays as the
// search casts; and the road traffic and driver step with sixteen vehicles, beside the physics
// step of the same vehicles.
#include <benchmark/benchmark.h>

#include "kq-alpha/tests/traffic/traffic_fixture.hpp"
#include "kq-alpha/traffic/road_drivers.hpp"
#include "kq-alpha/traffic/road_traffic.hpp"
#include "kq-alpha/traffic/route_search.hpp"
#include "kq-engine/physics/physics_step.hpp"
#include "kq-engine/physics/queries.hpp"

namespace {

using namespace kq::alpha::traffic;
using kq::engine::Vec3;
namespace et = kq::engine::testing;

constexpr float kDt = 1.0f / 60.0f;

// Flat ground 1 km across with rows of 40 m walls, gaps between them.
kq::engine::PhysicsWorld walled_island() {
  auto w = kq::engine::new_physics_world();
  kq::engine::add_object_body(w, et::owner(0, 1), et::flat_ground(0, 520), Vec3(0), kq::engine::Quat(1, 0, 0, 0));
  std::uint32_t id = 2;
  for (int row = -4; row <= 4; ++row) {
    for (int col = -5; col <= 5; ++col) {
      const float shift = (row % 2) * 30.0f;
      kq::engine::add_object_body(w, et::owner(0, id++), et::box_collision({20, 4, 1}),
                                  {col * 90.0f + shift, 4, row * 100.0f}, kq::engine::Quat(1, 0, 0, 0));
    }
  }
  return w;
}

const RouteParams kCar{std::nullopt, false, 0, 4, 0.4712389f, false};
const Vec3 kFrom{-450, 0, -470}, kTo{450, 0, 470};

void BM_FindRouteAcrossIsland(benchmark::State& state) {
  const auto w = walled_island();
  RouteStats stats;
  for (auto _ : state) {
    stats = {};
    benchmark::DoNotOptimize(find_route(w, kCar, kFrom, kTo, -36, &stats));
  }
  state.counters["rays"] = stats.rays;
  state.counters["cells"] = stats.taken;
}
BENCHMARK(BM_FindRouteAcrossIsland)->Unit(benchmark::kMillisecond);

// The anchor: the same number of bare rays straight down over the island.
void BM_BareRaysOfOneSearch(benchmark::State& state) {
  const auto w = walled_island();
  RouteStats stats;
  find_route(w, kCar, kFrom, kTo, -36, &stats);
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < stats.rays; ++i) {
      const float x = -500 + static_cast<float>(i % 250) * 4, z = -500 + static_cast<float>((i / 250) % 250) * 4;
      benchmark::DoNotOptimize(kq::engine::ray_cast(w, {x, 10, z}, {0, -1, 0}, 20));
    }
  }
  state.counters["rays"] = stats.rays;
}
BENCHMARK(BM_BareRaysOfOneSearch)->Unit(benchmark::kMillisecond);

struct SixteenCars {
  SixteenCars() {
    for (std::uint32_t r = 0; r < 4; ++r) {
      island.world.roads.push_back(
          kq::alpha::traffic::testing::straight_road(0x100 + r, {r * 40.0f, 0, -400}, {0, 0, 20}, 41));
    }
    island.world.traffic_zones.push_back(kq::alpha::traffic::testing::square_zone(0x900, 2000, 16));
    auto g = island.game();
    step_road_traffic(traffic, g, {0, 0, 0}, std::nullopt, kDt);
    for (const auto& o : island.orders) island.add_vehicle(o.guid, {o.place[0], 0.5f, o.place[2]}, o.yaw);
  }
  kq::alpha::traffic::testing::TrafficIsland island;
  RoadTraffic traffic;
};

void BM_TrafficAndDriversSixteenCars(benchmark::State& state) {
  SixteenCars s;
  for (auto _ : state) {
    auto g = s.island.game();
    step_road_traffic(s.traffic, g, {0, 0, 0}, std::nullopt, kDt);
    // As the world step does: a moved vehicle gets its body at its new place.
    for (auto& v : s.island.vehicles) {
      if (!v.body) {
        v.body = kq::engine::spawn_vehicle_body(s.island.physics, kq::alpha::traffic::testing::car_view(),
                                                {v.spawn->place[0], 0.5f, v.spawn->place[2]}, v.spawn->yaw);
      }
    }
    step_vehicle_drivers(s.traffic, s.island.physics, s.island.vehicles, s.island.world.roads, std::nullopt,
                         std::nullopt, kDt);
  }
  state.counters["vehicles"] = static_cast<double>(s.island.vehicles.size());
}
BENCHMARK(BM_TrafficAndDriversSixteenCars)->Unit(benchmark::kMicrosecond);

// The anchor: one physics step of the same sixteen cars.
void BM_PhysicsStepSixteenCars(benchmark::State& state) {
  SixteenCars s;
  for (auto _ : state) kq::engine::physics_step(s.island.physics, kDt);
  state.counters["vehicles"] = static_cast<double>(s.island.vehicles.size());
}
BENCHMARK(BM_PhysicsStepSixteenCars)->Unit(benchmark::kMicrosecond);

}  // namespace
