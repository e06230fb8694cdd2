// The traffic run's reports over vehicles with real bodies on flat ground, its distance off a
// road's line, and its report times from the running sum of 32-bit steps.
#include "kq-alpha/testruns/traffic_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;
using testing::FlatGame;

struct TrafficRun : ::testing::Test, testing::FlatScenario {
  static std::vector<std::string> report_times(const kq::ScopedLogCapture& log) {
    return testing::lines_starting(log, "traffic at ");
  }
  engine::Spawner& spawner(std::uint32_t key, std::uint32_t entity, Vec3 at, std::size_t points) {
    auto& s = flat.game.spawner_traffic.spawners[key];
    s.entity = entity;
    s.name = "spawn_" + std::to_string(entity);
    s.position = {at.x, at.y, at.z};
    s.route.assign(points, engine::Vec3f{0, 0, 0});
    s.layer_key = 0xab;
    s.seconds_per_cycle = 30;
    s.active_radius = 100;
    s.population = {{"jeep", 1}};
    return s;
  }
  traffic::VehicleInPlay& from_traffic(std::string name, Vec3 at, std::uint32_t key) {
    auto& v = flat.vehicle(std::move(name), "car", at);
    v.spawn = traffic::SpawnPlace{key, {at.x, at.y, at.z}, 0};
    return v;
  }
};

TEST_F(TrafficRun, ZeroSecondsIsOneReportAndOneTickAndNegativeIsNothing) {
  struct Case {
    float seconds;
    std::size_t reports, frames;
  };
  for (const Case c : {Case{0, 1, 1}, Case{-1, 0, 0},
                       Case{std::numeric_limits<float>::quiet_NaN(), 0, 0}}) {
    flat.game.census.reset();
    kq::ScopedLogCapture log;
    const std::size_t before = flat.frames.frames();
    auto in = inputs();
    ASSERT_TRUE(run_traffic_shot(in, c.seconds));
    const auto times = report_times(log);
    EXPECT_EQ(times.size(), c.reports) << c.seconds;
    if (!times.empty()) EXPECT_EQ(times[0], "traffic at 0 s:");
    EXPECT_EQ(flat.frames.frames() - before, c.frames) << c.seconds;
    // The life report is on either way, due on the first tick.
    ASSERT_TRUE(flat.game.census.has_value());
  }
}

TEST_F(TrafficRun, ReportsFallOnTheRunningSumOfSteps) {
  // The ticks and reports follow the 32-bit sum, not the tick count times the step.
  std::size_t ticks = 0, reports = 0;
  float elapsed = 0, next = 0;
  do {
    if (elapsed >= next) ++reports, next += 5;
    ++ticks;
    elapsed += kScenarioStep;
  } while (5.0f >= elapsed);
  kq::ScopedLogCapture log;
  auto in = inputs();
  ASSERT_TRUE(run_traffic_shot(in, 5));
  EXPECT_EQ(flat.frames.frames(), ticks);
  const auto times = report_times(log);
  ASSERT_EQ(times.size(), reports);
  // The running sum is below 5 after 299 steps and above it after 300: 300 ticks and no
  // second report.
  EXPECT_EQ(ticks, 300u);
  EXPECT_EQ(reports, 1u);
}

TEST_F(TrafficRun, VehicleLinesNameTheirSpawnerWaypointAndCrew) {
  spawner(0x10, 0x10, Vec3(50, 0, 0), 3);
  flat.game.spawner_traffic.progress[0x10] = {1, false};
  flat.game.spawner_traffic.hers.insert(0x10);
  auto& v = from_traffic("jeep", Vec3(8, 1, 0), 0x10);
  v.crew = {{"Driver", "vz_soldier"}};
  v.wrecked = true;
  // Not from a spawner the state knows, and a scripted vehicle: no lines.
  from_traffic("truck", Vec3(20, 1, 0), 0x99);
  flat.vehicle("scripted", "car", Vec3(30, 1, 0)).guid = 0x10;
  const auto lines = traffic_report(flat.game.spawner_traffic, flat.physics(),
                                    flat.game.scene.vehicles, Vec3(0));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "  jeep from 0x10 spawn_16: at (8, 1, 0), up 1.00, 0.0 m/s, waypoint Some(1) of 3, "
            "wrecked, hers");
  EXPECT_EQ(lines[1], "    crew [(\"Driver\", \"vz_soldier\")]");
  EXPECT_EQ(lines[2],
            "  spawner 0x10 spawn_16 50 m away at (50, 0, 0), layer 000000ab, radius 100, every 30 "
            "s, 3 route points, haste None, [(\"jeep\", 1.0)]");
}

TEST_F(TrafficRun, TheFiveNearestSpawnersWithARouteEachOnce) {
  // Keys 1..7 at 10, 20 ... m; key 2 has one route point, keys 4 and 5 are one spawner.
  for (std::uint32_t k = 1; k <= 7; ++k)
    spawner(k, k == 5 ? 4 : k, Vec3(0, 0, 10.0f * static_cast<float>(k)), k == 2 ? 1 : 2);
  flat.game.spawner_traffic.reasons[3] = "no room";
  flat.game.spawner_traffic.spawners[3].layer_key = 0x1234;
  flat.game.spawner_traffic.spawners[3].is_static = true;
  const auto lines =
      traffic_report(flat.game.spawner_traffic, flat.physics(), flat.game.scene.vehicles, Vec3(0));
  std::vector<std::string> heads;
  for (const auto& l : lines) heads.push_back(l.substr(0, l.find(" away")));
  const std::vector<std::string> expected{"  spawner 0x1 spawn_1 10 m", "  spawner 0x3 spawn_3 30 m",
                                          "    not out: no room", "  spawner 0x4 spawn_4 40 m"};
  EXPECT_EQ(heads, expected);
  EXPECT_NE(lines[1].find("layer static 00001234,"), std::string::npos) << lines[1];
}

TEST(DistanceOffLine, SegmentsEndsAndShortRoads) {
  using P = engine::Vec3f;
  struct Case {
    std::vector<P> line;
    float x, z, expected;
  };
  const float most = std::numeric_limits<float>::max();
  const std::vector<Case> cases{
      {{}, 0, 0, most},
      {{P{1, 0, 1}}, 1, 1, most},
      {{P{0, 0, 0}, P{10, 5, 0}}, 4, 3, 3},      // height is left out
      {{P{0, 0, 0}, P{10, 0, 0}}, -3, 4, 5},     // before the start: to the end point
      {{P{0, 0, 0}, P{0, 0, 0}}, 3, 4, 5},       // a segment of no length
      {{P{0, 0, 0}, P{10, 0, 0}, P{10, 0, 10}}, 12, 5, 2},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(distance_off_line(c.line, c.x, c.z), c.expected) << c.x << " " << c.z;
}

TEST_F(TrafficRun, RoadLineOfAVehicleOnAKnownRoad) {
  std::vector<engine::RoadRecord> roads(1);
  roads[0].entity = 0x77;
  roads[0].width = 6;
  roads[0].points = {{0, 0, -100}, {0, 0, 100}};
  auto& v = from_traffic("van", Vec3(3, 1, 0), 0x21);
  flat.game.road_traffic.drivers[0x21] = traffic::TrafficDriver{};
  flat.game.road_traffic.taken.insert(0x21);
  EXPECT_EQ(vehicle_summary_text(flat.game.road_traffic, flat.physics(), roads, v),
            "  van 0x21 on road 0x77 (6 m wide): at (3, 1, 0), 3.0 m off its line, 0.0 m/s, hers");
  // An unknown road index, an unknown key and a scripted vehicle give nothing.
  flat.game.road_traffic.drivers[0x21].road = 1;
  EXPECT_EQ(vehicle_summary_text(flat.game.road_traffic, flat.physics(), roads, v), std::nullopt);
  flat.game.road_traffic.drivers[0x21].road = 0;
  v.guid = 5;
  EXPECT_EQ(vehicle_summary_text(flat.game.road_traffic, flat.physics(), roads, v), std::nullopt);
}

}  // namespace
}  // namespace kq::alpha::testruns
