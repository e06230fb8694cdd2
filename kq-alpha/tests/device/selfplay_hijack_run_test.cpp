// Self-play boards a crewed car in the mission run with the hijack check on: the contract spawns
// the fixture kit's hijackable car (its crew comes from the car traffic's seat rows) beside her,
// with the action marker on it or standing by the marker she goes to; self-play goes to the car,
// stops short of its door, since people sit in it and the hijack scripts take its model, and
// presses use, and she ends up at the wheel with its driver put out beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// The car is spawned at the first second, crewed from the seat rows of its template.
constexpr const char* kActionMarkerOnTheCar = R"(
Tq.LoadLayer('beach')
Event.Create('TimerRelative', {1}, function()
  local v = Tq.Spawn('civ_veh_car', 208, 7, 214, 0)
  if v then Marker.AddBlip(v, 'action') end
end)
)";
// The marker is on the beach flag, 14 m from her; the car stands 8 m beyond it.
constexpr const char* kCarStandingByTheFlag = R"(
Tq.LoadLayer('beach')
Marker.AddBlip(32, 'objective')
Event.Create('TimerRelative', {1}, function() Tq.Spawn('civ_veh_car', 220, 7, 204, 0) end)
)";

bool has_line(const std::string& log, const std::string& head, const std::string& part) {
  const auto lines = lines_starting(log, head);
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The car's model comes in at the same tick in both runs, so they log the same self-play,
// hijack and mission lines and draw the same picture.
TEST(SelfPlayBoarding, SelfPlayBoardsTheCrewedCarOfTheContract) {
  const struct {
    const char* what;
    const char* contract;
    std::string goal;
  } cases[] = {
      {"the action marker on the car", kActionMarkerOnTheCar,
       "s: getting into civ_veh_car (civ_veh_car), from "},
      {"8 s at the flag with the car standing by", kCarStandingByTheFlag,
       "s: nothing at Beach Flag: getting into the civ_veh_car standing by, from "},
  };
  for (const auto& c : cases) {
    kq::alpha::testing::TempDir dir;
    kq::assets::testing::SmallIslandOptions island;
    island.parked_car = true;
    island.car_traffic = true;
    island.extra_blocks = kq::alpha::testing::flag_contract_blocks(c.contract);
    kq::assets::testing::write_small_island(dir / "island", island);
    const auto runs = run_twice_at_once(dir / "runs", [&](const std::string& picture) {
      return picture_run_args(dir / "island", picture,
                              {"--mission", "--autoplay", "--hijack", "--hijack-crew", "civ_driver",
                               "--mission-seconds", "16"});
    });
    for (const auto& run : runs) {
      ASSERT_EQ(run.status, 0) << c.what << "\n" << run.err;
      EXPECT_TRUE(has_line(run.err, "autoplay ", c.goal)) << c.what << "\n" << run.err;
      EXPECT_FALSE(lines_starting(run.err, "hijack: civ_driver put out at ").empty()) << c.what << "\n" << run.err;
      EXPECT_TRUE(has_line(run.err, "autoplay 15.0 s: at ", ", driving the civ_veh_car, ")) << c.what << "\n"
                                                                                          << run.err;
    }
    std::array<std::vector<std::string>, 2> seen;
    for (std::size_t i = 0; i < 2; ++i)
      for (const char* head : {"autoplay ", "hijack: ", "mission: "})
        for (const auto& l : lines_starting(runs[i].err, head)) seen[i].push_back(l);
    EXPECT_EQ(seen[0], seen[1]) << c.what;
    EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << c.what;
  }
}

}  // namespace
