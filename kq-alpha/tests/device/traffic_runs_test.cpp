// The traffic, riders and take runs of the picture run on the fixture kit's small island with
// its car traffic: the car spawner orders the parked car's model with its crew of two, who are
// seated and drawn, and she takes the car from its driver. Each launch runs twice at once; its
// key lines are checked and the two runs log the same lines. Each launch is a suite of its own,
// so that they run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;

// The lines that start with one of the heads, in the order logged.
std::vector<std::string> run_lines(const std::string& err,
                                   const std::vector<std::string_view>& heads) {
  std::vector<std::string> out;
  for (std::string l : lines_starting(err, ""))
    if (std::any_of(heads.begin(), heads.end(),
                    [&](std::string_view h) { return l.starts_with(h); }))
      out.push_back(std::move(l));
  return out;
}

// The launch twice at once on the island with its parked car and car traffic: each run ends
// well and writes its picture, and both log the same lines of the heads, which come back, and
// draw the same picture (the cars' and the crew's models come in at the same tick in both).
std::vector<std::string> run_twice_alike(const std::vector<std::string>& options,
                                         const std::vector<std::string_view>& heads,
                                         bool road_traffic = false) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.parked_car = true;
  island.car_traffic = true;
  island.road_traffic = road_traffic;
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name, options);
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(run.dir / run.picture));
    seen.push_back(run_lines(run.err, heads));
  }
  EXPECT_EQ(seen[0], seen[1]) << runs[0].err;
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs));
  return seen[0];
}

bool holds(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::size_t starting(const std::vector<std::string>& lines, std::string_view head) {
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(head); }));
}

constexpr std::string_view kCrew =
    R"([("seat_driver", "civ_driver"), ("seat_front_right", "civ_rider")])";

// The spawner within reach orders the car once, crewed; at 5 s the car is out on its route.
TEST(TrafficRunsTraffic, TheCarSpawnerOrdersTheCarWithItsCrew) {
  const auto lines = run_twice_alike({"--traffic", "6"}, {"traffic", "  "});
  const std::string ordered =
      "traffic 0x1090 (Car Spawner): civ_veh_car as civ_veh_car at (190, 0, 230), crew " +
      std::string(kCrew);
  EXPECT_TRUE(holds(lines, ordered));
  EXPECT_EQ(starting(lines, "traffic 0x1090 (Car Spawner): "), 1u);
  EXPECT_TRUE(holds(lines, "    crew " + std::string(kCrew)));
  EXPECT_GE(starting(lines, "  civ_veh_car from 0x1090 Car Spawner: at ("), 1u);
  EXPECT_EQ(starting(lines, "traffic at "), 2u);
}

// Both of the crew are drawn in their seats; she takes the car, its driver is put out and the
// rider stays seated; the spawner's replacement then stays the only other car it orders.
TEST(TrafficRunsRiders, TheCrewIsSeatedAndDrawnAndSheTakesTheCar) {
  const auto lines =
      run_twice_alike({"--riders", "--take"}, {"riders: ", "take: ", "traffic 0x1090 ", "seat: "});
  // The seat resolution tells the template's seat-link groups, the crew's names with them.
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  EXPECT_GE(starting(lines, "seat: civ_veh_car: SeatLink 0: "), 1u) << all;
  EXPECT_TRUE(
      holds(lines,
            "riders: for the picture RiderTally { seats: 2, drawn: 2, no_seat: 0, no_kind: 0, "
            "no_clip: 0, hidden: 0 }"));
  EXPECT_EQ(starting(lines, "take: the civ_veh_car at "), 1u);
  EXPECT_EQ(starting(lines, "take: put out, 3 s on: "), 1u);
  EXPECT_TRUE(holds(lines, "take: riders still drawn in it: 1"));
  EXPECT_EQ(starting(lines, "traffic 0x1090 (Car Spawner): civ_veh_car as civ_veh_car"), 2u);
}

// With the second road and the zone that wants three, road traffic orders three cars onto the
// road's points on its first pass (the orders come from its own generator, so their lines are
// the same in every run) and drives them along it.
TEST(TrafficRunsRoad, TheZoneWantsThreeAndRoadTrafficOrdersThemOntoTheSecondRoad) {
  const auto lines = run_twice_alike({"--traffic", "6"}, {"road traffic", "traffic at "}, true);
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  constexpr std::string_view kOrder = "road traffic 0xf200000";
  EXPECT_EQ(starting(lines, kOrder), 3u) << all;
  EXPECT_EQ(starting(lines, "road traffic 0xf2000003"), 0u) << all;
  const std::string crew = ", crew " + std::string(kCrew);
  EXPECT_TRUE(holds(lines, "road traffic 0xf2000000: civ_veh_car as civ_veh_car at (382, 0, 304) on "
                           "road 0x10b0 (zone wants 3)" + crew)) << all;
  for (const auto& l : lines)
    if (l.starts_with(kOrder)) {
      EXPECT_NE(l.find(" on road 0x10b0 (zone wants 3)"), std::string::npos) << l;
    }
}

// At the last report each of the three is on the second road, moving along its lane.
TEST(TrafficRunsRoadDriving, TheOrderedCarsDriveAlongTheSecondRoad) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.parked_car = true;
  island.car_traffic = true;
  island.road_traffic = true;
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name, {"--traffic", "6"});
  });
  const std::regex summary(
      R"(  civ_veh_car (0xf200000[0-2]) on road 0x10b0 \(12 m wide\): at \([^)]*\), [0-9.]+ m off its line, ([0-9.]+) m/s)");
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto reports = lines_starting(run.err, "");
    const auto last = std::find_if(reports.rbegin(), reports.rend(),
                                   [](const std::string& l) { return l.starts_with("traffic at "); });
    ASSERT_NE(last, reports.rend()) << run.err;
    std::vector<std::string> cars;
    for (auto it = last.base(); it != reports.end(); ++it) {
      std::smatch m;
      if (!std::regex_match(*it, m, summary)) continue;
      cars.push_back(m[1]);
      EXPECT_GT(std::stof(m[2]), 1.0f) << *it;
    }
    std::sort(cars.begin(), cars.end());
    EXPECT_EQ(cars, (std::vector<std::string>{"0xf2000000", "0xf2000001", "0xf2000002"})) << run.err;
  }
}

}  // namespace
