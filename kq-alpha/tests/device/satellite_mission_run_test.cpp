// The satellite run after a mission run on the fixture kit's small island with its gatehouse:
// the mission's scripts play on while she aims at the spot 45 m ahead of her, by the gate the
// scripts know as a gate. Called in from her support menu, the satellite bomb lands there: the
// designator's events are posted to the scripts on the way, where it lands reaches them as a
// hit mark, and the gate its blast brings down falls to the bomb. With the designator the
// scripts hand her instead, she marks the spot for them. Two runs at once log the same lines
// and draw the same picture. With no bomb from the scripts and her designator put away, the
// gate to bring down gets her a free one after 90 s.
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

constexpr const char* kDesignatorContract = R"(
Tq.LoadLayer('beach')
Tq.LoadLayer('gatehouse')
Event.Create('TimerRelative', {1}, function() Airstrike.EquipDesignator(1, 'Satellite Designator') end)
)";

TEST(SatelliteAfterTheMission, SheCallsTheBombInOrMarksTheSpotTwiceAlike) {
  const struct {
    const char* what;
    const char* contract;
    std::vector<std::pair<std::string, std::vector<std::string>>> lines;  // by head
  } cases[] = {
      {"the bomb from her menu",
       kContract,
       {{"mission: posted \"Satellite Targetting ",
         {"mission: posted \"Satellite Targetting Start\", 0 script events waiting for it",
          "mission: posted \"Satellite Targetting Success\", 0 script events waiting for it"}},
        {"support: the bomb lands at ", {"support: the bomb lands at [200.0, 10.0, 229.7]"}},
        {"mission: 0x3000 falls", {"mission: 0x3000 falls to the bomb"}}}},
      {"the scripts' designator",
       kDesignatorContract,
       {{"mission: the scripts hand her ",
         {"mission: the scripts hand her a Satellite Designator (thrown: false, aimed: true)"}},
        {"mission: her ", {"mission: her Satellite Designator marks [200.0, 10.0, 229.7] (0x40000002)"}},
        {"satellite: the designator is put down", {"satellite: the designator is put down: Idle"}},
        {"support: the bomb lands", {}}}},
  };
  for (const auto& c : cases) {
    kq::alpha::testing::TempDir dir;
    kq::assets::testing::SmallIslandOptions island;
    island.gatehouse = true;
    island.extra_blocks = kq::alpha::testing::flag_contract_blocks(c.contract);
    kq::assets::testing::write_small_island(dir / "island", island);
    // She starts 45 m south of the gate, facing it.
    const auto runs = run_twice_at_once(dir.path(), [&](const std::string& picture) {
      return std::vector<std::string>{"--install", (dir / "island").string(), "--screenshot", picture,
                                      "--size", "96x64", "--spawn", "200,185", "--old-hud", "--mission",
                                      "--mission-seconds", "3", "--satellite", "bomb"};
    });
    std::vector<std::vector<std::string>> seen;
    for (const auto& run : runs) {
      ASSERT_EQ(run.status, 0) << c.what << "\n" << run.err;
      for (const auto& [head, expected] : c.lines)
        EXPECT_EQ(lines_starting(run.err, head), expected) << c.what << "\n" << run.err;
      seen.push_back(kq::alpha::testing::masked_lines(run.err, {"satellite: ", "mission: "},
                                                      kq::alpha::testing::mission_wall_clock_masks()));
    }
    EXPECT_EQ(seen[0], seen[1]) << c.what;
    EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << c.what << ": the two runs' pictures differ";
  }
}

// With the gate to bring down and no bomb from the scripts, her designator put away all along,
// she is given one once 90 s have passed, and only once.
TEST(FreeBombAtTheGatehouse, NinetySecondsWithoutABombFromTheScriptsGiveHerOneTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  kq::assets::testing::SmallIslandOptions island;
  island.gatehouse = true;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(kContract);
  kq::assets::testing::write_small_island(dir / "island", island);
  const auto runs = run_twice_at_once(dir.path(), [&](const std::string& picture) {
    return std::vector<std::string>{"--install", (dir / "island").string(), "--screenshot", picture,
                                    "--size", "96x64", "--spawn", "200,185", "--old-hud", "--mission",
                                    "--mission-seconds", "100"};
  });
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines_starting(run.err, "mission: no bomb from the scripts"),
              std::vector<std::string>{
                  "mission: no bomb from the scripts in 90 s with a gate to bring down: one is given her"})
        << run.err;
    seen.push_back(kq::alpha::testing::masked_lines(run.err, {"mission: "},
                                                    kq::alpha::testing::mission_wall_clock_masks()));
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs)) << "the two runs' pictures differ";
}

}  // namespace
