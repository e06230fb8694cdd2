// The drive run's hijack on the fixture kit's small island, through the program: the hijack
// scripts come from the island's archive on their loader thread, the run waits for them and
// looks for a hijackable vehicle with a driver, which the island does not park; with --seated
// there is no vehicle to get in either. Two runs log the same lines. Each run is a suite of
// its own, so that they run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-core/text.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::masked_lines;
using kq::alpha::testing::run_twice_at_once;
using kq::alpha::testing::WallClockMask;

// The hijack lines, the wall-clock seconds of the waits masked.
std::vector<std::string> hijack_lines(const std::string& err) {
  static const std::vector<WallClockMask> wait{{std::regex(R"(^(hijack: \w+ [\w ]+ after )[0-9.]+ s$)"), "$1#"}};
  return masked_lines(err, {"hijack", "drive: ", "seat: ", "grapple: "}, wait);
}

struct HijackRun {
  std::vector<std::string> options;
  std::vector<std::string> lines;
};

void PrintTo(const HijackRun& r, std::ostream* os) { *os << r.options[1]; }

class HijackRuns : public ::testing::TestWithParam<HijackRun> {};

TEST_P(HijackRuns, OnTheSmallIslandTwiceAlike) {
  const HijackRun& r = GetParam();
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::write_small_island(dir / "island");
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name, r.options);
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << r.options[1] << "\n" << run.err;
    const auto lines = hijack_lines(run.err);
    EXPECT_EQ(lines, r.lines) << r.options[1] << "\n" << run.err;
    EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(run.dir / run.picture));
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]) << r.options[1];
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ" << r.options[1];
}

INSTANTIATE_TEST_SUITE_P(Hijack, HijackRuns,
                         ::testing::Values(HijackRun{{"--drive", "--hijack", "--hijack-crew", "Villager", "--grapple"},
                                               {"hijacks: scripts loaded", "hijack: scripts loaded after #",
                                                "hijack: no hijackable vehicle with a driver parked"}}));
INSTANTIATE_TEST_SUITE_P(Seated, HijackRuns,
                         ::testing::Values(HijackRun{{"--drive", "--seated"}, {"drive: no vehicle to get in"}}));

// The parked car's crewman plays the loop the animation tables give his seat; the hijack lasts
// three seconds of the scripts' clock, so that the interval pictures find him in it.
constexpr const char* kLastingHijack = R"(
function StartHijack(her, crewman, direction, car)
  Object.SetVisible(her, true)
  Human.SetState(crewman, 'InVehicle', 'ActionHijackHijackeeBLoopA')
  Event.Create('TimerRelative', {3}, function() Vehicle.HijackComplete(her) end)
  return true
end
)";

TEST(HijackCrewman, TheCrewmansClipLoopsByItsNameTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.parked_car = true;
  island.fighting_soldier = true;
  island.car_hijack_script = kLastingHijack;
  island.crewman_loop = true;
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name,
                            {"--drive", "--hijack", "--hijack-crew", "vz_hum_soldier_fixture"});
  });
  const std::string clip = kq::format("{:08x}", kq::assets::testing::small_island::kCrewmanLoop);
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = hijack_lines(run.err);
    const auto has = [&](const std::string& prefix) {
      return std::any_of(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.starts_with(prefix); });
    };
    EXPECT_TRUE(has("hijack: crewman in after ")) << run.err;
    const auto has_line = [&](const std::string& line) {
      return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has_line("hijack: the crewman (vz_hum_soldier_fixture) plays " + clip +
                         ", his pelvis mid-clip at [0.00, 1.00, 0.00]"))
        << run.err;
    // Two seconds into a clip of one second, he plays it still.
    EXPECT_TRUE(has_line("hijack: t=2.0 the crewman's clip " + clip + " loops, 2.02 s in")) << run.err;
    EXPECT_TRUE(has("hijack: over after 3.")) << run.err;
    // The car settles for as many ticks as the scripts' loader takes (a wall-clock wait), so
    // her feet in its space may come out as 0.00 or -0.00: that line is left out of the match.
    std::vector<std::string> compared;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(compared),
                 [](const std::string& l) { return l.find(" her feet in the vehicle's space ") == std::string::npos; });
    seen.push_back(compared);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

}  // namespace
