// The views before the picture on the fixture kit's small island, after the mission run of its
// own contract (a flag 12 m from her start, marked as the objective): the mission look puts the
// camera 20 m from the flag's marker, raised 8 m, and plays until the streaming has settled,
// and the test hits come from ahead and from her right. Two runs log the same lines and write
// the same picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

namespace fs = std::filesystem;
using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::read_all;
using kq::alpha::testing::run_twice_at_once;

const std::string kContract = R"(
Tq.LoadLayer('beach')
Marker.AddBlip(32, 'objective')
)" + std::string(kq::alpha::testing::kCompletedAtTheBeachFlag);

TEST(LookRuns, TheMissionLookAndTheHitsAfterTheContractTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kContract);
  kq::assets::testing::write_small_island(dir / "island", island);
  // Each run has its folder of its own, so neither finds the other's save.
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& name) {
    return picture_run_args(dir / "island", name,
                            {"--mission", "--autoplay", "--contracts", "1", "--after-contract", "1",
                             "--mission-seconds", "60", "--mission-look", "20", "--hit-from", "0,90"});
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto look = lines_starting(run.err, "mission look: ");
    ASSERT_EQ(look.size(), 1u) << run.err;
    // The flag's marker, seen from her side of it.
    EXPECT_TRUE(look[0].starts_with("mission look: objective at [212.0, 0.0, 200.0] from ["))
        << run.err;
    EXPECT_NE(look[0].find(", 8.0, "), std::string::npos) << look[0];
    const auto hits = lines_starting(run.err, "hit-from: ");
    ASSERT_EQ(hits.size(), 2u) << run.err;
    EXPECT_TRUE(hits[0].starts_with("hit-from: 0 degrees, a hit of 10 from [")) << hits[0];
    EXPECT_TRUE(hits[1].starts_with("hit-from: 90 degrees, a hit of 10 from [")) << hits[1];
    // The hits come before the look (the order of the views), the picture after both.
    EXPECT_LT(run.err.find("hit-from: "), run.err.find("mission look: "));
    EXPECT_NE(run.err.find("wrote " + run.picture + "\n"), std::string::npos) << run.err;
    std::vector<std::string> lines = look;
    lines.insert(lines.end(), hits.begin(), hits.end());
    seen.push_back(lines);
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(read_all(runs[0].dir / runs[0].picture), read_all(runs[1].dir / runs[1].picture));
}

}  // namespace
