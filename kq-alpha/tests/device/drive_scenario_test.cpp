// The drive run of the picture run on the fixture kit's small island: the parked vehicles are
// waited for, she gets into one or the run says there is none, and two runs log the same
// drive lines (the waits' wall-clock seconds aside) and write the picture.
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
using kq::alpha::testing::lines_starting;
using kq::alpha::testing::masked_lines;
using kq::alpha::testing::run_twice_at_once;
using kq::alpha::testing::WallClockMask;

TEST(DriveScenario, OnTheSmallIslandTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::write_small_island(dir / "island");
  // The seconds a wait took are wall-clock time: the line up to its last " after ", and the
  // catalogue's own "(… s)".
  static const std::vector<WallClockMask> wait{{std::regex(R"( after (?!.* after ).*$)"), ""},
                                               {std::regex(R"(\([0-9.]+ s\))"), "(# s)"}};
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name, {"--drive"});
  });
  std::vector<std::vector<std::string>> drives;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    // The catalogue's own "vehicles: " line comes first; the parking line is the one waited for.
    const auto vehicles = lines_starting(run.err, "vehicles: ");
    std::vector<std::string> parked;
    for (const std::string& line : vehicles)
      if (line.find(" parked after ") != std::string::npos) parked.push_back(line);
    ASSERT_EQ(parked.size(), 1u) << run.err;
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
    EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(run.dir / run.picture));
    std::vector<std::string> shown = masked_lines(run.err, {"vehicles: "}, wait);
    shown.insert(shown.end(), drive.begin(), drive.end());
    drives.push_back(std::move(shown));
  }
  EXPECT_EQ(drives[0], drives[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

}  // namespace
