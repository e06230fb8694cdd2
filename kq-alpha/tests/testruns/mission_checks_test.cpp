// The mission run's checks without a HUD: the moment test, the context check's entries, puts,
// retries and reports, the held lines, the medevac answers and the after-contract report.
#include "kq-alpha/testruns/mission_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;
using testing::FlatGame;

// The window is half a tick wide on each side: 1/120 s is about 0.00833 s. So 59.992 is 0.008 s
// off and counts, while 60.0084 is 0.0084 s off and does not. With ticks 1/60 s apart, a wider
// window could let two ticks match one moment.
TEST(MissionMoments, AMomentIsTheTickWithinA120thOfASecond) {
  struct Case {
    float clock, moment;
    bool at;
  };
  for (const Case c : {Case{60.0f, 60, true}, Case{59.992f, 60, true}, Case{60.008f, 60, true},
                       Case{59.991f, 60, false}, Case{60.0084f, 60, false}, Case{0, 0, true}})
    EXPECT_EQ(at_moment(c.clock, c.moment), c.at) << c.clock;
  MissionRun run;
  run.contract_done_tick = 100;
  // Tick 40 lies before the contract's end at tick 100, and the answer is 0 there, not a negative
  // time. From tick 100 on it is the tick difference times the step, here 60 steps.
  run.tick = 40;
  EXPECT_EQ(seconds_since_contract(run), 0.0f);
  run.tick = 160;
  EXPECT_EQ(seconds_since_contract(run), 60.0f * kScenarioStep);
}

// A space after a comma stays part of the name, so " talk" is a different entry from "talk", and
// two commas in a row give an empty entry that still holds its place in the list.
TEST(ContextEntries, TheListIsCutAtCommasAndNothingIsTrimmed) {
  EXPECT_EQ(context_entries("exit"), (std::vector<std::string>{"exit"}));
  EXPECT_EQ(context_entries("exit, talk"), (std::vector<std::string>{"exit", " talk"}));
  EXPECT_EQ(context_entries("exit,,talk"), (std::vector<std::string>{"exit", "", "talk"}));
}

// The lookup below knows only "exit" and records each name it is asked for. "talk" therefore never
// resolves, and the move to the second entry shows only in asked and in check.entry.
struct ContextRun : ::testing::Test {
  FlatGame flat;
  ContextCheck check;
  std::vector<std::string> entries = context_entries("exit,talk");
  std::vector<std::string> asked;
  kq::ScopedLogCapture log;
  FindHostItem find = [this](std::string_view name) -> std::optional<::kq::game::MapItem> {
    asked.emplace_back(name);
    if (name != "exit") return std::nullopt;
    return ::kq::game::MapItem{0x30, "Exit", "exit", {10, 0, 0}};
  };
  void ticks(int n) {
    for (int i = 0; i < n; ++i) step_context_check(check, entries, find, flat.game);
  }
  std::vector<std::string> lines() const { return testing::lines_starting(log, "context-check: "); }
};

TEST_F(ContextRun, SheIsPutByThePointTakesTheOfferAndIsReportedThenTheNextEntryStarts) {
  // She starts 5 m up and 10 m away on x. The put sets her at the point's own height, 0.6 m short
  // of it.
  flat.her_at(Vec3(0, 5, 0));
  ticks(1);
  EXPECT_EQ(flat.game.scene.hero->body.position, Vec3(9.4f, 0, 0));
  // An offer of another point is not taken.
  flat.game.offered_context = game::OfferedContext{0x31, "Talk"};
  // Offers are matched by guid: 70 ticks with 0x31 on offer take nothing, and the first tick with
  // 0x30 takes it.
  ticks(70);
  EXPECT_FALSE(flat.game.taken_context);
  flat.game.offered_context = game::OfferedContext{0x30, "Exit"};
  ticks(1);
  EXPECT_EQ(flat.game.taken_context, 0x30u);
  // The 600 ticks are the 10 s after the take, with reports at 1, 4 and 10 s. The last report also
  // closes the entry, so check.entry is 1 right after it. No step here moves her, which is why
  // both places in each line agree.
  ticks(600);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "context-check: \"exit\" offered at 0x30 ([10.0, 0.0, 0.0]): she is put by it",
                         "context-check: the prompt reads \"Exit\"; she takes it",
                         "context-check: 1 s after taking \"exit\" (at [9.4, 0.0, 0.0]) she is at [9.4, 0.0, 0.0]",
                         "context-check: 4 s after taking \"exit\" (at [9.4, 0.0, 0.0]) she is at [9.4, 0.0, 0.0]",
                         "context-check: 10 s after taking \"exit\" (at [9.4, 0.0, 0.0]) she is at [9.4, 0.0, 0.0]"}));
  EXPECT_EQ(check.entry, 1u);
  ticks(1);
  EXPECT_EQ(asked.back(), "talk");
}

TEST_F(ContextRun, SheIsPutBackAtMostFiveTimesAndTheOfferIsGivenUp10sAfterTheLastPut) {
  flat.her_at(Vec3(0));
  // Moving her to x = 30 after each round makes the check put her back. The first put and five
  // retries make six, so seven rounds leave one without a put, and the entry stays open until its
  // wait runs out.
  for (int put = 0; put < 7; ++put) {
    ticks(121);  // put, then 2 s by the point
    flat.game.scene.hero->body.position = Vec3(30, 0, 0);
  }
  const auto seen = lines();
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                          [](const std::string& l) { return l.ends_with("she is put by it"); }),
            6);
  EXPECT_EQ(check.entry, 0u);
  // These 600 ticks cover a full 10 s after the last put, whichever tick it fell on. Giving up
  // moves on to the next entry just as a finished one does.
  ticks(600);
  EXPECT_EQ(lines().back(), "context-check: not offered her in 10 s (she is at [30.0, 0.0, 0.0]; offered None)");
  EXPECT_EQ(check.entry, 1u);
}

// With no character the place at the take falls back to the point's own [10.0, 0.0, 0.0], while
// her place afterwards prints as NaN. The take itself needs only the matching guid.
TEST_F(ContextRun, WithoutHerTheOfferIsTakenByGuidAndHerPlaceIsNotANumber) {
  ticks(61);
  flat.game.offered_context = game::OfferedContext{0x30, "Exit"};
  ticks(70);
  EXPECT_EQ(flat.game.taken_context, 0x30u);
  EXPECT_EQ(lines().back(), "context-check: 1 s after taking \"exit\" (at [10.0, 0.0, 0.0]) she is at [NaN, NaN, NaN]");
}

TEST(HeldLines, AHoldIsReportedEvery15TicksInItsFirstFourSecondsAndEnterJumpsAfterTheContract) {
  FlatGame flat;
  flat.her_at(Vec3(1, 2, 3));
  kq::ScopedLogCapture log;
  HeldLines held;
  MissionRun run;
  flat.game.scripts_hold_controls = true;
  // The hold lasts 10 s, but lines come only in its first 4 s: 240 ticks at one line per 15 give
  // at most 16. The first one reads 0.02 s because it is written one step (1/60 s) in. No jump may
  // appear before the contract is done.
  for (run.tick = 0; run.tick < 600; ++run.tick) {
    player::HeroControls controls;
    step_held_lines(held, run, flat.game, controls);
    EXPECT_FALSE(controls.jump);
  }
  const auto lines = testing::lines_starting(log, "held: ");
  EXPECT_GT(lines.size(), 0u);
  EXPECT_LE(lines.size(), 16u);
  EXPECT_EQ(lines[0], "held: 0.02 s into the hold she is at [1.00, 2.00, 3.00], landed true, grounded false, "
                      "falling 0.00 m/s, driving None");
  // The hold is still on and the same state is carried over, so after_contract and the tick are
  // what change. Tick 720 is 12 s on the run's clock.
  run.after_contract = true;
  run.tick = 720;
  player::HeroControls controls;
  step_held_lines(held, run, flat.game, controls);
  EXPECT_TRUE(controls.jump);
}

TEST(MedevacCheck, AskedOnceAfterItsTimeAndReportedWhenCalled) {
  FlatGame flat;
  flat.her_at(Vec3(0));
  // reports counts the lines after the call, on top of the one line for the question. The last
  // case costs 500 with 250 in cash and the call is still made, so the check goes by the first
  // value of the answer and leaves the cost alone.
  struct Case {
    std::optional<mission::MedevacAnswer> answer;
    std::string line;
    std::size_t reports;
  };
  for (const Case& c :
       {Case{std::nullopt, "medevac-check: at [0.0, 0.0, 0.0] the scripts answer None (can, cost); cash 250", 0},
        Case{mission::MedevacAnswer{false, 0},
             "medevac-check: at [0.0, 0.0, 0.0] the scripts answer Some((false, 0)) (can, cost); cash 250", 0},
        Case{mission::MedevacAnswer{true, 500},
             "medevac-check: at [0.0, 0.0, 0.0] the scripts answer Some((true, 500)) (can, cost); cash 250", 3}}) {
    kq::ScopedLogCapture log;
    int calls = 0;
    // The three callbacks stand in for the scripts: the answer, the call itself, and her cash.
    // Counting the calls shows that asking on later ticks never repeats one. The 40 s loop below
    // outlasts the last report, due 30 s after the call.
    const MedevacSide side{[&] { return c.answer; }, [&] { ++calls; }, [] { return 250.0; }};
    MedevacCheck check;
    MissionRun run;
    run.after_contract = true;
    run.contract_done_tick = 10;
    // A medevac time of 0 asks on the first tick after the contract.
    for (run.tick = 10; run.tick < 10 + 40 * 60; ++run.tick) step_medevac_check(check, 0, run, side, flat.game);
    const auto lines = testing::lines_starting(log, "medevac-check: ");
    ASSERT_EQ(lines.size(), 1 + c.reports);
    EXPECT_EQ(lines[0], c.line);
    EXPECT_EQ(calls, c.reports ? 1 : 0);
    if (c.reports) {
      EXPECT_EQ(lines.back(), "medevac-check: 30 s after (from [0.0, 0.0, 0.0]) she is at [0.0, 0.0, 0.0], cash 250");
    }
  }
}

TEST(AfterContractReport, ThreeLinesWithTheSecondsOfPlay) {
  FlatGame flat;
  flat.her_at(Vec3(0));
  kq::ScopedLogCapture log;
  MissionRun run;
  run.tick = 600;
  after_contract_report(run, flat.game, {"Reach the beach"});
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  // The expected text formats the same float product that the run's tick gives, so it does not
  // depend on how 10 s is printed. All captured lines are counted, so an extra line of any kind
  // fails the test.
  const std::string seconds = kq::format("{}", 600.0f * kScenarioStep);
  EXPECT_EQ(lines[0], "after contract: " + seconds +
                          " s, she is at [0.0, 0.0, 0.0], health 100, objectives [\"Reach the beach\"]");
  EXPECT_TRUE(lines[1].starts_with("after contract tally " + seconds + " s: ")) << lines[1];
  EXPECT_NE(lines[1].find("; soldier-seconds near her: 0 fighting"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "after contract checks " + seconds +
                          " s: people checks: spinning 0.0 s (0 people), aiming behind 0.0 s (0 people), in water "
                          "0.0 s (0 people), swimming 0.0 s (0 people); runners 0 sent, 0 at their route's end, 0 "
                          "stuck on the way");
}

}  // namespace
}  // namespace kq::alpha::testruns
