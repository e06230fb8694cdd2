// The drive run's hijack on the fixture kit's small island, through the program: the hijack
// scripts come from the island's archive on their loader thread, the run waits for them and
// looks for a hijackable vehicle with a driver, which the island does not park; with --seated
// there is no vehicle to get in either. Two runs log the same lines.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::lines_starting;
using kq::alpha::testing::run_program_in;

// The hijack lines, the wall-clock seconds of the waits masked.
std::vector<std::string> hijack_lines(const std::string& err) {
  static const std::regex wait(R"(^(hijack: \w+ [\w ]+ after )[0-9.]+ s$)");
  std::vector<std::string> out;
  for (const char* head : {"hijack", "drive: ", "seat: ", "grapple: "})
    for (const std::string& line : lines_starting(err, head))
      out.push_back(std::regex_replace(line, wait, "$1#"));
  return out;
}

TEST(HijackRuns, OnTheSmallIslandTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::write_small_island(dir / "island");
  std::ofstream(dir / "kq-alpha.toml") << "";
  struct Run {
    std::vector<std::string> options;
    std::vector<std::string> lines;
  };
  const std::vector<Run> runs{
      {{"--drive", "--hijack", "--hijack-crew", "Villager", "--grapple"},
       {"hijacks: scripts loaded", "hijack: scripts loaded after #",
        "hijack: no hijackable vehicle with a driver parked"}},
      {{"--drive", "--seated"}, {"drive: no vehicle to get in"}},
  };
  for (const Run& r : runs) {
    std::vector<std::vector<std::string>> seen;
    for (const char* name : {"first.ppm", "second.ppm"}) {
      std::vector<std::string> args{"--install", (dir / "island").string(), "--screenshot", name,
                                    "--size", "96x64", "--spawn", "200,200", "--old-hud"};
      args.insert(args.end(), r.options.begin(), r.options.end());
      const auto run = run_program_in(dir.path(), args, {{"ASAN_OPTIONS", "detect_leaks=0"}});
      ASSERT_EQ(run.status, 0) << r.options[1] << "\n" << run.err;
      const auto lines = hijack_lines(run.err);
      EXPECT_EQ(lines, r.lines) << r.options[1] << "\n" << run.err;
      EXPECT_NE(run.err.find(std::string("wrote ") + name + "\n"), std::string::npos) << run.err;
      EXPECT_TRUE(fs::exists(dir / name));
      seen.push_back(lines);
    }
    EXPECT_EQ(seen[0], seen[1]) << r.options[1];
  }
}

}  // namespace
