// The mission run's `--bombs` through the program on the fixture kit's small island with the
// bomber: the contract spawns the tilt-rotor beside her and seats her at its controls, and
// while she drives it a bomb falls from its bay every two seconds. Two runs at once log the
// same lines and draw the same picture; on foot (no aircraft spawned) nothing is dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/tests/program_run.hpp"
#include "kq-alpha/tests/scene/mission_archive_blocks.hpp"
#include "kq-alpha/tests/temp_dir.hpp"
#include "kq-assets/testing/small_island.hpp"

namespace {

using kq::alpha::testing::lines_starting;
using kq::alpha::testing::picture_run_args;
using kq::alpha::testing::run_twice_at_once;

// The aircraft is spawned at the first second with her seat asked for. The game parks it on
// free ground once it has loaded, which the scripts see by its place; from the fourth second
// on (its loading thread is long done by then, so that two runs seat her at the same step) they
// then put it where she stands, and she is seated in it, a bomb falling at the sixth second.
const std::string kSeatedContract =
    "\nTq.LoadLayer('beach')\n" + kq::alpha::testing::tilt_rotor_put_at(200, 215, true);

constexpr const char* kOnFootContract = R"(
Tq.LoadLayer('beach')
)";

std::array<kq::alpha::testing::PairedRun, 2> bomb_runs(const kq::alpha::testing::TempDir& dir,
                                                        const std::string& contract) {
  kq::assets::testing::SmallIslandOptions island;
  island.bomber = true;
  island.extra_blocks = kq::alpha::testing::flag_contract_blocks(contract);
  kq::assets::testing::write_small_island(dir / "island", island);
  return run_twice_at_once(dir / "runs", [&](const std::string& picture) {
    return picture_run_args(dir / "island", picture,
                            {"--mission", "--autoplay", "--bombs", "--mission-seconds", "12"});
  });
}

TEST(BomberRun, SeatedInTheTiltRotorSheDropsABombEveryTwoSecondsTwiceAlike) {
  kq::alpha::testing::TempDir dir;
  const auto runs = bomb_runs(dir, kSeatedContract);
  std::vector<std::vector<std::string>> seen;
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(lines_starting(run.err, "scene loads: ").empty()) << run.err;
    EXPECT_FALSE(lines_starting(run.err, "mission: she is seated in V22 (Driver) (").empty()) << run.err;
    const auto drops = lines_starting(run.err, "bomb bay: bomb ");
    ASSERT_GE(drops.size(), 2u) << run.err;
    EXPECT_TRUE(drops[0].starts_with("bomb bay: bomb 1 dropped at [")) << drops[0];
    EXPECT_TRUE(drops[1].starts_with("bomb bay: bomb 2 dropped at [")) << drops[1];
    seen.push_back(kq::alpha::testing::masked_lines(run.err, {"bomb bay: ", "mission: she is seated"},
                                                    kq::alpha::testing::mission_wall_clock_masks()));
  }
  EXPECT_EQ(seen[0], seen[1]);
  // The aircraft's proprotors turn from the tick it comes into play; the run waits for its
  // load before the next tick, so both runs draw its blades at the same angle.
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs));
}

TEST(BomberRun, OnFootNothingIsDropped) {
  kq::alpha::testing::TempDir dir;
  const auto runs = bomb_runs(dir, kOnFootContract);
  for (const auto& run : runs) {
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(lines_starting(run.err, "bomb bay: ").empty()) << run.err;
  }
  EXPECT_TRUE(kq::alpha::testing::same_pictures(runs));
}

}  // namespace
