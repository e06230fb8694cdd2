// The satellite run's stages over a flat game, the needle's open wedge over the designator's
// states, and the ticks of the wait after the bomb.
#include "kq-alpha/testruns/satellite_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;
using testing::FlatGame;
namespace d = player::designator;

// At 60 ticks a second the least wait is 0.8 x 60 = 48, which 0, -3 and 0.5 s are all raised to.
// Above it the seconds count as given: 0.9 s is 54 ticks and 2 s is 120.
TEST(SatelliteWait, TheLeastIsEightTenthsOfASecond) {
  struct Case {
    float seconds;
    std::uint32_t ticks;
  };
  for (const Case c : {Case{0, 48}, Case{-3, 48}, Case{0.5f, 48}, Case{2, 120}, Case{0.9f, 54}})
    EXPECT_EQ(after_bomb_ticks(c.seconds), c.ticks) << c.seconds;
}

TEST(SatelliteWheel, TheNeedleIsInAnOpenWedgeOnlyWhileTheWheelTurns) {
  d::Timing timing;
  struct Case {
    // At 0.4 s the wheel has not begun to turn, and 0.75 s is a quarter turn, between the two
    // wedges; both give none.
    float turned;
    // Indexed by sector. A wedge already hit is closed, so the same needle position gives Sector0
    // at 1.0 s until hit[0] is set, and Sector1 at 0.5 s until hit[1] is.
    std::array<bool, 2> hit;
    std::optional<player::HitSector> wedge;
  };
  // The first turn takes 1 s from 0.5 s: half way round at 1.0 s, a whole turn at 1.5 s.
  for (const Case c : {Case{0.4f, {false, false}, std::nullopt},
                       Case{1.0f, {false, false}, player::HitSector::Sector0},
                       Case{1.0f, {true, false}, std::nullopt},
                       Case{0.5f, {false, false}, player::HitSector::Sector1},
                       Case{0.5f, {false, true}, std::nullopt},
                       Case{0.75f, {false, false}, std::nullopt}}) {
    timing.turned = c.turned;
    timing.hit = c.hit;
    EXPECT_EQ(open_wedge(timing), c.wedge) << c.turned;
  }
  // States other than the timing one have no wheel, hence no wedge.
  EXPECT_EQ(open_wedge(d::Confirmed{}), std::nullopt);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(designator_view_point(d::Viewing{{1, 2}, 0}), (player::GroundPoint{1, 2}));
  EXPECT_EQ(designator_view_point(d::Holding{}), std::nullopt);
}

struct SatelliteRun : ::testing::Test, testing::FlatScenario {
  static std::vector<std::string> lines(const kq::ScopedLogCapture& log) {
    return testing::lines_starting(log, "satellite: ");
  }
};

TEST_F(SatelliteRun, WithoutHerNothingAndTheMenuIsTwoTicks) {
  // Made once, before she is placed, and used for both runs: the inputs refer to the fixture's
  // game, so the second run sees her.
  auto in = inputs();
  ASSERT_TRUE(run_satellite_shot(in, SatelliteStage::Bomb));
  // A missing hero is not an error: the run returns success without a single tick.
  EXPECT_EQ(flat.game.ticks, 0u);
  flat.her_at(Vec3(0, 0, 0));
  ASSERT_TRUE(run_satellite_shot(in, SatelliteStage::Menu));
  EXPECT_EQ(flat.game.ticks, 2u);
  // Stops the test here if the list is empty, since indexing it below would be undefined.
  ASSERT_FALSE(flat.game.designator.supplies.empty());
  EXPECT_EQ(flat.game.designator.supplies[0],
            (player::StrikeSupply{1, player::DesignatorKind::Satellite}));
  EXPECT_EQ(flat.frames.frames(), 0u);
}

TEST_F(SatelliteRun, TheBombStagePlaysThroughAndReportsEitherWay) {
  flat.her_at(Vec3(0, 0, 0));
  kq::ScopedLogCapture log;
  auto in = inputs();
  ASSERT_TRUE(run_satellite_shot(in, SatelliteStage::Bomb));
  const auto got = lines(log);
  // Has to be an assert, because the checks below index all four lines: the start, one for each
  // wedge and the bomb.
  ASSERT_EQ(got.size(), 4u) << log.text();
  EXPECT_NE(got[0].find(", her at [0.0, "), std::string::npos) << got[0];
  // She stands at the origin, so the spot is 45 m from her along +z, written as x and z without
  // the height.
  EXPECT_NE(got[0].find(", the spot [0.0, 45.0]"), std::string::npos) << got[0];
  EXPECT_TRUE(got[1].starts_with("satellite: wedge 0: ")) << got[1];
  EXPECT_TRUE(got[2].starts_with("satellite: wedge 1: ")) << got[2];
  EXPECT_TRUE(got[3].starts_with("satellite: the bomb ")) << got[3];
  // Only her health before the bomb is fixed; the value after the arrow is left open.
  EXPECT_NE(got[3].find("; her health 100 -> "), std::string::npos) << got[3];
}

}  // namespace
}  // namespace kq::alpha::testruns
