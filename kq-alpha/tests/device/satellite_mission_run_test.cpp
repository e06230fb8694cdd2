// The satellite run after a mission run on the fixture kit's small island with its gatehouse:
// the mission's scripts play on while she calls the satellite bomb in on the spot 45 m ahead of
// her, which is by the gate the scripts know as a gate. Where the bomb lands reaches the
// scripts' side as a hit mark, and the gate its blast brings down falls to the bomb; the
// designator's events are posted to the scripts on the way. Two runs at once log the same
// lines and draw the same picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

using kq::alpha::testing::lines_starting;
using kq::alpha::testing::run_twice_at_once;

constexpr const char* kContract = R"(
Tq.LoadLayer('beach')
Tq.LoadLayer('gatehouse')
)";

TEST(SatelliteAfterTheMission, TheBombLandsByTheGateAndTheGateFallsToItTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.gatehouse = true;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kContract);
  kq::assets::testing::write_small_island(dir / "island", island);
  // She starts 45 m south of the gate, facing it.
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& picture) {
    return std::vector<std::string>{"--install", (dir / "island").string(), "--screenshot", picture,
                                    "--size", "96x64", "--spawn", "200,185", "--old-hud", "--mission",
                                    "--mission-seconds", "3", "--satellite", "bomb"};
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    const auto bomb = lines_starting(run.err, "satellite: the bomb ");
    ASSERT_EQ(bomb.size(), 1u) << run.err;
    EXPECT_TRUE(bomb[0].starts_with("satellite: the bomb landed;")) << run.err;
    // The designator's events are posted to the scripts as it goes.
    EXPECT_EQ(lines_starting(run.err, "mission: posted \"Satellite Targetting "),
              (std::vector<std::string>{
                  "mission: posted \"Satellite Targetting Start\", 0 script events waiting for it",
                  "mission: posted \"Satellite Targetting Success\", 0 script events waiting for it"}))
        << run.err;
    EXPECT_EQ(lines_starting(run.err, "mission: 0x3000 falls"),
              std::vector<std::string>{"mission: 0x3000 falls to the bomb"})
        << run.err;
    seen.push_back(kq::alpha::testing::masked_lines(run.err, {"satellite: ", "mission: "},
                                                    kq::alpha::testing::mission_wall_clock_masks()));
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

}  // namespace
