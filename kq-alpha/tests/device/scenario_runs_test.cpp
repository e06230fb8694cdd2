// The probe, traffic, satellite, look-pickup, fight, drive, blast and demolish runs of the picture run on the fixture kit's
// small island: each logs its lines and the main picture is written, and two runs log the
// same lines.
#include <gtest/gtest.h>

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

struct PictureRun {
  std::vector<std::string> options;
  std::string word;   // the run's lines start with it
  std::string first;  // its first line starts with this
  bool barrels = false;  // on the island whose barrels explode
};

TEST(ScenarioRuns, OnTheSmallIslandTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::write_small_island(dir / "island");
  kq::assets::testing::SmallIslandOptions barrels;
  barrels.barrels_explode = true;
  kq::assets::testing::write_small_island(dir / "barrels", barrels);
  std::ofstream(dir / "kq-alpha.toml") << "";
  const std::vector<PictureRun> runs{
      {{"--probe"}, "probe: ", "probe: at [200.0, "},
      {{"--traffic", "0"}, "traffic at ", "traffic at 0 s:"},
      {{"--satellite", "view"}, "satellite: ", "satellite: "},
      {{"--look-pickup", "3"}, "look-pickup: ", "look-pickup: "},
      // Nobody fights on the small island: the rifle is skipped, the grenade and census run.
      {{"--fight", "--fight-wait", "1"}, "fight: ", "fight: no soldier near"},
      // Its later tests no longer end the run; the island parks no vehicle to try them on.
      {{"--drive", "--shoot-up", "3", "--switch", "--fire"}, "drive: ", "drive: "},
      {{"--blast", "--fight-wait", "1"}, "blast: ", "blast: explosive at [215.0, ", true},
      // The small island holds no building with a collapse: the blasts line, then none near.
      {{"--demolish", "2"}, "demolish: ", "demolish: blasts: "},
  };
  for (const PictureRun& r : runs) {
    std::vector<std::vector<std::string>> seen;
    for (const char* name : {"first.ppm", "second.ppm"}) {
      const auto island = dir / (r.barrels ? "barrels" : "island");
      std::vector<std::string> args{"--install", island.string(), "--screenshot", name,
                                    "--size",    "96x64", "--spawn", "200,200", "--old-hud"};
      args.insert(args.end(), r.options.begin(), r.options.end());
      const auto run = run_program_in(dir.path(), args, {{"ASAN_OPTIONS", "detect_leaks=0"}});
      ASSERT_EQ(run.status, 0) << r.options[0] << "\n" << run.err;
      const auto lines = lines_starting(run.err, r.word);
      ASSERT_FALSE(lines.empty()) << r.options[0] << "\n" << run.err;
      EXPECT_TRUE(lines[0].starts_with(r.first)) << lines[0];
      EXPECT_NE(run.err.find(std::string("wrote ") + name + "\n"), std::string::npos) << run.err;
      EXPECT_TRUE(fs::exists(dir / name));
      seen.push_back(lines);
    }
    EXPECT_EQ(seen[0], seen[1]) << r.options[0];
  }
}

}  // namespace
