// The drive run of the picture run on the fixture kit's small island: the parked vehicles are
// waited for, she gets into one or the run says there is none, and two runs log the same
// drive lines (the waits' wall-clock seconds aside) and write the picture.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::lines_starting;
using kq::alpha::testing::run_program_in;

// The seconds a wait took are wall-clock time: the line up to them.
std::string before_seconds(const std::string& line) {
  const auto at = line.rfind(" after ");
  return at == std::string::npos ? line : line.substr(0, at);
}

TEST(DriveScenario, OnTheSmallIslandTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::write_small_island(dir / "island");
  std::ofstream(dir / "kq-alpha.toml") << "";
  std::vector<std::vector<std::string>> drives;
  for (const char* name : {"first.ppm", "second.ppm"}) {
    const auto run =
        run_program_in(dir.path(),
                       {"--install", (dir / "island").string(), "--screenshot", name, "--size",
                        "96x64", "--spawn", "200,200", "--old-hud", "--drive"},
                       {{"ASAN_OPTIONS", "detect_leaks=0"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto parked = lines_starting(run.err, "vehicles: ");
    ASSERT_EQ(parked.size(), 1u) << run.err;
    EXPECT_TRUE(parked[0].find(" parked after ") != std::string::npos) << parked[0];
    const auto drive = lines_starting(run.err, "drive: ");
    ASSERT_FALSE(drive.empty()) << run.err;
    // Either she found nothing to drive, or she drove and the people line follows.
    if (drive.back() != "drive: no vehicle to get in") {
      EXPECT_TRUE(lines_starting(run.err, "drive: ").size() >= 2) << run.err;
      EXPECT_TRUE(drive.back().starts_with("drive: ") &&
                  drive.back().find(" people moved more than 0.5 m during the drive; the rest: ") !=
                      std::string::npos)
          << run.err;
    }
    EXPECT_NE(run.err.find(std::string("wrote ") + name + "\n"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(dir / name));
    std::vector<std::string> shown;
    for (const auto& l : parked) shown.push_back(before_seconds(l));
    for (const auto& l : drive) shown.push_back(l);
    drives.push_back(std::move(shown));
  }
  EXPECT_EQ(drives[0], drives[1]);
}

}  // namespace
