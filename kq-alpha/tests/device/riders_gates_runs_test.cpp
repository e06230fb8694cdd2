// The riders-and-take and gates runs of the picture run on the fixture kit's small island:
// each logs its lines, the main picture is written, and two runs log the same lines. Each run
// is a suite of its own, so that they run side by side.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::lines_starting;
using kq::alpha::testing::run_twice_at_once;

struct PictureRun {
  std::vector<std::string> options;
  std::vector<std::string> heads;  // the run's lines start with one of them
  std::vector<std::string> want;   // the run's lines as they must read
};

void PrintTo(const PictureRun& r, std::ostream* os) { *os << r.options[0]; }

std::vector<std::string> run_lines(const std::string& err, const std::vector<std::string>& heads) {
  std::vector<std::string> out;
  for (const auto& l : lines_starting(err, ""))
    for (const auto& h : heads)
      if (l.starts_with(h)) {
        out.push_back(l);
        break;
      }
  return out;
}

class RidersAndGatesRuns : public ::testing::TestWithParam<PictureRun> {};

TEST_P(RidersAndGatesRuns, OnTheSmallIslandTwiceAlike) {
  const PictureRun& r = GetParam();
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::write_small_island(dir / "island");
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name, r.options);
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << r.options[0] << "\n" << run.err;
    const auto lines = run_lines(run.err, r.heads);
    EXPECT_EQ(lines, r.want) << r.options[0] << "\n" << run.err;
    EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(run.dir / run.picture));
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]) << r.options[0];
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ" << r.options[0];
}

// The small island seats no riders and places no gate: the runs say so and go on.
INSTANTIATE_TEST_SUITE_P(RidersTake, RidersAndGatesRuns,
                         ::testing::Values(PictureRun{
                             {"--riders", "--take"},
                             {"riders: ", "take: "},
                             {"riders: for the picture RiderTally { seats: 0, drawn: 0, no_seat: 0, no_kind: 0, "
                              "no_clip: 0, hidden: 0 }",
                              "take: no seated driver to take a vehicle from"}}));
INSTANTIATE_TEST_SUITE_P(Gates, RidersAndGatesRuns,
                         ::testing::Values(PictureRun{{"--gates"}, {"gate"}, {"gates: 0 placed: "}}));

}  // namespace
