// The self-play report lines: their fields, the empty lists and their 15 s beat.
#include "kq-alpha/autoplay/status_report.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/autoplay/autoplay_fixture.hpp"
#include "kq-alpha/traffic/combat_tally.hpp"

namespace kq::alpha::autoplay {
namespace {

using testing::AutoplayScene;

// Pins the wording of the three report lines: where she is and what she does, the combat tally,
// and the checks on people. The first two tests build them directly from a state frozen at 30 s,
// so each age in the text can be worked out: the closest distance dates from 20 s and reads 10 s
// ago. The last one drives whole ticks to see when reports come.
struct Report : ::testing::Test, AutoplayScene {
  Report() {
    put_her({1, 2, 3});
    state.clock = 30;
    state.goal_label = "going to camp";
    state.closest = 12.5f;
    state.closest_at = 20;
    state.hops = {{Vec3(0), Vec3(1)}, {Vec3(1), Vec3(2)}};
  }
};

TEST_F(Report, ANightWithoutShotsPrintsNoneAndEmptyBrackets) {
  const auto lines = status_report_lines(state, game);
  EXPECT_EQ(lines[0],
            "autoplay 30.0 s: at [1.0, 2.0, 3.0], on foot, health 100, going to camp; closest 12.5 m, 10 s ago; 2 "
            "hops; no soldier fighting");
  EXPECT_EQ(lines[1], "autoplay tally 30.0 s: " + traffic::describe_combat_tally(0, {}) +
                          "; soldier-seconds near her: 0 fighting (0 shooting, 0 moving, 0 still with her in sight, 0 "
                          "still without); 0 calm with her in sight; shots by sound set: none (others firing: none); "
                          "flashes: 0 the game's, 0 the alpha's own; cases 0; impacts 0 by surface, 0 generic ()");
  EXPECT_EQ(lines[2],
            "autoplay checks 30.0 s: people checks: spinning 0.0 s (0 people), aiming behind 0.0 s (0 people), in "
            "water 0.0 s (0 people), swimming 0.0 s (0 people); runners 0 sent, 0 at their route's end, 0 stuck on "
            "the way");
}

TEST_F(Report, TheSuffixAndTheListsInKeyOrder) {
  state.arrived = true;
  state.arrived_at = 27;
  // When there is progress, its time gives the age instead of closest_at: 30 - 25 reads 5 s ago,
  // not 10. Likewise arrived_at 27 reads there 3 s.
  state.progress = Progress{Vec3(0), 25};
  game.designator.pda_open = true;
  auto& t = game.scene.combat.shot_tallies;
  t.shots[{0xabc, false}] = 3;  // hers
  t.shots[{0xabc, true}] = 2;
  t.shots[{0x12, true}] = 1;
  t.soldiers_by_sound[0xabc] = {1, 2};
  // Soldiers are counted, not named: the single entry 4 prints as 1. For shots with the same
  // sound, the others' count is printed before the hero's.
  t.soldiers_by_sound[0x12] = {4};
  // The long common beginning is cut from the printed name, leaving dirt; spark doesn't have it
  // and stays whole.
  t.impacts_by_effect = {{"global_particle_impact_dirt", 4}, {"spark", 1}};
  t.impacts_known = 4;
  t.impacts_unknown = 1;
  t.breech_effects = 5;
  auto& checks = game.scene.people.checks;
  checks.spin_seconds = 1.3f;
  checks.spinning = {1, 2};
  checks.runners = {3};
  const auto lines = status_report_lines(state, game);
  EXPECT_EQ(lines[0],
            "autoplay 30.0 s: at [1.0, 2.0, 3.0], on foot, health 100, going to camp; closest 12.5 m, 5 s ago; 2 "
            "hops; there 3 s; support idle; no soldier fighting");
  EXPECT_NE(lines[1].find("shots by sound set: 00000012 1, 00000abc 2, 00000abc (hero) 3 (others firing: "
                          "00000012 1, 00000abc 2); flashes: 0 the game's, 0 the alpha's own; cases 5; impacts 4 by "
                          "surface, 1 generic (dirt 4, spark 1)"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("spinning 1.3 s (2 people)"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("runners 1 sent"), std::string::npos) << lines[2];
}

TEST_F(Report, TheFirstTickThatGetsThatFarReportsAndThenEvery15Seconds) {
  // The fixture's clock of 30 s would shift the beat, so the test starts from a fresh state. Steps
  // of half a second are exact in binary, which lets next_report be compared for equality: 0.5,
  // 15.5, 30.5, then 45.5.
  state = AutoplayState{};
  for (int i = 0; i < 62; ++i) tick(0.5f);  // 31 s
  const auto tallies = lines_with("autoplay tally");
  ASSERT_EQ(tallies.size(), 3u);
  EXPECT_TRUE(tallies[0].starts_with("autoplay tally 0.5 s: "));
  EXPECT_TRUE(tallies[1].starts_with("autoplay tally 15.5 s: "));
  EXPECT_TRUE(tallies[2].starts_with("autoplay tally 30.5 s: "));
  EXPECT_EQ(lines_with("autoplay checks").size(), 3u);
  EXPECT_EQ(state.next_report, 45.5f);
}

}  // namespace
}  // namespace kq::alpha::autoplay
