// The runs that need more of the island than its plain form, through the program on the
// fixture kit's small island with the parked car it can stand beside her (the catalogue parks it;
// it is drivable and hijackable). Each run logs its key lines, the main picture is written,
// and two runs log the same lines (wall-clock seconds masked).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::masked_lines;
using kq::alpha::testing::run_twice_at_once;
using kq::alpha::testing::WallClockMask;

struct FixtureRun {
  std::vector<std::string> options;
  std::vector<std::string> heads;  // the run's lines start with one of them
  std::vector<std::string> want;   // lines that must be among them (after masking)
};

bool holds(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

// Each run twice at once on the island written with `island`: the lines that start with one of
// its heads, the wall-clock seconds masked.
void run_twice_alike(const kq::assets::testing::SmallIslandOptions& island,
                     const std::vector<FixtureRun>& runs) {
  static const std::vector<WallClockMask> wall{{std::regex(R"(after [0-9.]+ s\b)"), "after # s"},
                                               {std::regex(R"(\([0-9.]+ s\))"), "(# s)"}};
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::write_small_island(dir / "island", island);
  for (const FixtureRun& r : runs) {
    const auto pair = run_twice_at_once(dir.path(), [&](const std::string& name) {
      return picture_run_args(dir / "island", name, r.options);
    });
    std::vector<std::vector<std::string>> seen;
    for (const auto& run : pair) {
      ASSERT_EQ(run.status, 0) << r.options.back() << "\n" << run.err;
      std::vector<std::string> lines;
      for (const std::string& head : r.heads) {
        const auto some = masked_lines(run.err, {head}, wall);
        lines.insert(lines.end(), some.begin(), some.end());
      }
      for (const auto& w : r.want) EXPECT_TRUE(holds(lines, w)) << w << "\n" << run.err;
      EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
      EXPECT_TRUE(fs::exists(run.dir / run.picture));
      seen.push_back(std::move(lines));
    }
    EXPECT_EQ(seen[0], seen[1]) << r.options.back();
  }
}

kq::assets::testing::SmallIslandOptions with_parked_car() {
  kq::assets::testing::SmallIslandOptions o;
  o.parked_car = true;
  return o;
}

// The catalogue finds the car by its texture's name and parks it beside her; she drives it
// 4 s; with --seated she gets in (the island holds no seat animations to pose her by).
TEST(FixtureDriveRuns, TheParkedCarIsDrivenAndSatIn) {
  const std::vector<std::string> parked{
      "vehicles: 1 models by texture name, 1 drivable kinds (# s)",
      "vehicle 9c6e8d38: civ_veh_car (car, 4 wheels)", "vehicles: 1 parked after # s"};
  const std::string drove =
      "drive: civ_veh_car from [200.00, 7.00, 214.00] to [200.00, 7.00, 240.84] (26.8 m), "
      "12.1 m/s, 0 objects knocked loose";
  std::vector<std::string> seated = parked;
  seated.insert(seated.end(), {"seat: in the civ_veh_car: seated false at [200.00, 7.00, 214.00]", drove});
  std::vector<std::string> driven = parked;
  driven.push_back(drove);
  run_twice_alike(with_parked_car(), {
                                         {{"--drive"}, {"vehicle", "drive: "}, driven},
                                         {{"--drive", "--seated"}, {"vehicle", "drive: ", "seat: "}, seated},
                                     });
}

// Beside the car, the prompt, the press: the island's hijack script completes the hijack at
// once and she drives the car away. The crewman's template is not among the people in play,
// so his wait runs out first.
TEST(FixtureHijackRuns, TheParkedCarIsHijackedToTheEnd) {
  run_twice_alike(with_parked_car(),
                  {
                      {{"--drive", "--hijack", "--hijack-crew", "civ_driver"},
                       {"hijack", "drive: "},
                       {"hijacks: scripts loaded", "hijack: scripts loaded after # s",
                        "hijack: beside the civ_veh_car (civ_veh_car), crew []",
                        "hijack: prompt \"Hijack civ_veh_car\"", "hijack: civ_veh_car started",
                        "hijack:   command Hijack(Completed { hero: 1 })", "hijack: done",
                        "hijack: over after # s; driving it: true"}},
                  });
}

}  // namespace
