// Self-play boards a crewed car in the mission run with the hijack check on: the contract spawns
// the fixture kit's hijackable car (its crew comes from the car traffic's seat rows) beside her
// and puts the action marker on it; self-play goes to the car, stops short of its door, since
// people sit in it and the hijack scripts take its model, and presses use, and she ends up at the
// wheel with its driver put out beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;

constexpr const char* kCrewedCarContract = R"(
Tq.LoadLayer('beach')
Event.Create('TimerRelative', {1}, function()
  local v = Tq.Spawn('civ_veh_car', 208, 7, 214, 0)
  if v then Marker.AddBlip(v, 'action') end
end)
)";

bool has_line(const std::string& log, const std::string& head, const std::string& part) {
  const auto lines = lines_starting(log, head);
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The two runs are not compared line by line: the car's loading thread decides the tick on
// which it is set down, and with it every later time in the lines.
TEST(SelfPlayBoarding, SelfPlayBoardsTheCrewedCarTheActionMarkerIsOn) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.parked_car = true;
  island.car_traffic = true;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kCrewedCarContract);
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir / "runs", [&](const std::string& picture) {
    return picture_run_args(dir / "island", picture,
                            {"--mission", "--autoplay", "--hijack", "--hijack-crew", "civ_driver",
                             "--mission-seconds", "16"});
  });
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has_line(run.err, "autoplay ", "s: getting into civ_veh_car (civ_veh_car), from ")) << run.err;
    EXPECT_FALSE(lines_starting(run.err, "hijack: civ_driver put out at ").empty()) << run.err;
    EXPECT_TRUE(has_line(run.err, "autoplay 15.0 s: at ", ", driving the civ_veh_car, ")) << run.err;
  }
}

}  // namespace
