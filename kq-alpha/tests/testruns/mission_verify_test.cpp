// The bash-target check over a flat game: its four moments after the contract, the naming of a
// test target among the world's placed people, the kill, the knock-down, and targets that are
// nobody here.
#include "kq-alpha/testruns/mission_verify.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/testruns/mission_checks.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;

// Plays two timed checks, step_bash_target and step_call_extraction, over a flat game with no
// scripts running. Small lambdas answer for the session side, so a test sets the named target, the
// markers or the helicopters as plain fields. Each fixture calls its step function once per tick
// and hands it fresh controls. The results are read from the log lines that start with
// "verify-check: ", from the controls and from the state of the people. Nothing here steps the
// world, so a person changes only when a check or the test changes him.
struct BashRun : ::testing::Test {
  testing::FlatGame flat;
  std::optional<std::uint32_t> named;
  std::vector<std::uint32_t> markers;
  VerifySide side{[this] { return named; }, [this](std::uint32_t g) { named = g; }, [this] { return markers; }};
  kq::ScopedLogCapture log;
  std::vector<bool> melee;

  // The returned reference points into the people vector, so it must be used before the next
  // person is added.
  npc::PersonState& person(std::uint32_t guid, Vec3 at, bool from_world = true) {
    npc::PersonState p;
    p.object_id = guid;
    p.position = at;
    p.spawner_tag = from_world ? npc::kFromSpawner : npc::kNoSoldierDrop;
    flat.game.scene.people.people.push_back(p);
    return flat.game.scene.people.people.back();
  }
  // Every tick from the contract on, for `seconds`.
  void play(const BashTarget& option, float seconds) {
    // Tick 100 is the contract's own tick, so the option sees its seconds counted from there and
    // not from the start of the run.
    MissionRun run;
    run.after_contract = true;
    run.contract_done_tick = 100;
    for (run.tick = 100; seconds_since_contract(run) < seconds; ++run.tick) {
      player::HeroControls controls;
      step_bash_target(option, seconds_since_contract(run), side, flat.game, controls);
      // One entry per tick, never cleared between plays, so a count of true values covers all the
      // ticks the test has played.
      melee.push_back(controls.melee);
    }
  }
  std::vector<std::string> lines() const { return testing::lines_starting(log, "verify-check: "); }
};

TEST_F(BashRun, OutOfTheHqNamedPutByHimAndTheBashEachOnItsOwnTick) {
  flat.her_at(Vec3(100, 400, 100));
  person(0x200, Vec3(2362, 0, -1140), false);  // the scripts' own
  person(0x100, Vec3(2362, 0, -1130));
  person(0x101, Vec3(2362, 0, -1145)).story = 1;
  // The flags select knock-down and kill, as the log lines of the later tests show; with both
  // false she strikes him herself. Playing on to 62 s carries the run past the 60 s moment.
  play(BashTarget{60, false, false}, 62);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "verify-check: out of the HQ, onto the villa's grounds",
                         "verify-check: names 0x100 (20 m off) the test target",
                         "verify-check: put 1.2 m from 0x100 at [2362.0, 0.0, -1130.0]",
                         "verify-check: she bashes"}));
  // The name arrives through the side's setter. Neither 0x200, which lacks the spawner tag, nor
  // 0x101, which has a story value, is chosen.
  EXPECT_EQ(named, 0x100u);
  // Melee is asked for on a single tick; a button held down would count more than once.
  EXPECT_EQ(std::count(melee.begin(), melee.end(), true), 1);
  EXPECT_NEAR(flat.game.scene.hero->facing, 0.0f, 1e-5f);  // he stands along +z from her
}

TEST_F(BashRun, AKilledTargetAndTargetsThatAreNobodyHere) {
  flat.her_at(Vec3(0));
  named = 0x100;  // the scripts named him themselves: nobody is named
  person(0x100, Vec3(5, 0, 0));
  person(0x40000001, Vec3(50, 0, 0));
  play(BashTarget{30, false, true}, 32);
  // The guid is logged as hex in one line and as decimal in the other: 0x100 is 256. The kill
  // takes the place of the bash line.
  EXPECT_EQ(lines(), (std::vector<std::string>{"verify-check: put 1.2 m from 0x100 at [5.0, 0.0, 0.0]",
                                               "verify-check: Some(256) is killed"}));
  EXPECT_FALSE(flat.game.scene.people.people[0].alive);

  // A second capture, so that the lines of the first play do not mix with those of the next.
  kq::ScopedLogCapture again;
  named.reset();
  // This marker matches no person's guid, so the check lists what it looked for beside the guids
  // that are there, and the bash still follows.
  markers = {0xabc};
  flat.game.scene.people.people.clear();
  person(0x40000001, Vec3(50, 0, 0));
  play(BashTarget{12, false, false}, 14);
  EXPECT_EQ(testing::lines_starting(again, "verify-check: "),
            (std::vector<std::string>{"verify-check: nobody placed near her to name",
                                      "verify-check: none of [abc] is a person here (people's guids: [40000001])",
                                      "verify-check: she bashes"}));
}

TEST_F(BashRun, AKnockDownStartsHisSecondDownOnceAndOnlyIfHeIsUp) {
  flat.her_at(Vec3(0));
  named = 0x100;
  // Fighting starts at 1 so that its reset to 0 by the knock-down can be seen.
  person(0x100, Vec3(5, 0, 0)).fighting = 1;
  play(BashTarget{30, true, false}, 32);
  EXPECT_EQ(lines().back(), "verify-check: Some(256) is knocked down");
  const npc::PersonState& him = flat.game.scene.people.people[0];
  EXPECT_TRUE(him.alive);
  EXPECT_EQ(him.ambient_step, 0);
  EXPECT_EQ(him.ambient_timer, 1.0f);
  EXPECT_EQ(him.fighting, 0);
  EXPECT_EQ(std::count(melee.begin(), melee.end(), true), 0);

  // Already down: the line, but his sequence goes on where it was.
  flat.game.scene.people.people[0].ambient_step = 2;
  // Step 2 and 0.25 s differ from the 0 and 1.0 s of a fresh knock-down, so a restarted sequence
  // would show. The play does not run his timer down.
  flat.game.scene.people.people[0].ambient_timer = 0.25f;
  play(BashTarget{30, true, false}, 32);
  EXPECT_EQ(flat.game.scene.people.people[0].ambient_step, 2);
  EXPECT_EQ(flat.game.scene.people.people[0].ambient_timer, 0.25f);
}

struct ExtractionRun : ::testing::Test {
  testing::FlatGame flat;
  ExtractionCheck check;
  std::vector<std::pair<std::uint32_t, Vec3>> helicopters;
  ExtractionHelicopters side = [this] { return helicopters; };
  kq::ScopedLogCapture log;
  player::HeroControls controls;
  // Clearing the controls first means that an expectation after a tick sees only what that tick
  // asked for. The time since the contract is passed by hand and may stand still while ticks go
  // by.
  void tick(float since) {
    controls = {};
    step_call_extraction(check, 10, since, side, flat.game, controls);
  }
  std::vector<std::string> lines() const { return testing::lines_starting(log, "verify-check: "); }
};

TEST_F(ExtractionRun, CalledFromTheMenuConfirmedAndSheIsPutByItAfter45s) {
  flat.her_at(Vec3(0));
  flat.game.designator.items = {{"Airstrike", "a", 1}, {"ExtractionHelicopter", "e", 1}};
  tick(9.9f);
  EXPECT_EQ(check.phase, ExtractionPhase::Waiting);
  tick(10);
  EXPECT_TRUE(controls.support);
  EXPECT_EQ(check.phase, ExtractionPhase::Called);
  // The selection counts menu rows, not items, so the item is found through the row's index.
  const auto rows = player::menu_rows(flat.game.designator);
  ASSERT_LT(flat.game.designator.selection, rows.size());
  EXPECT_EQ(flat.game.designator.items[rows[flat.game.designator.selection].index].display_name,
            "ExtractionHelicopter");
  // The menu does not come: asked again each second.
  for (int i = 0; i < 123; ++i) tick(11);  // 61 ticks of the step make a second
  // The time stays at 11 throughout, so the repeat is paced by ticks: 123 ticks hold two spans of
  // 61, which gives two lines.
  const auto asked = lines();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "verify-check: the support menu is Idle; asked again"), 2);
  flat.game.designator.state = player::designator::Menu{};
  tick(13);
  EXPECT_TRUE(controls.use);
  EXPECT_EQ(check.phase, ExtractionPhase::Confirming);
  // No helicopter yet: nothing more, but a marker the scripts hand her is thrown.
  for (int i = 0; i < 3000; ++i) tick(14);
  EXPECT_EQ(check.phase, ExtractionPhase::Confirming);
  EXPECT_FALSE(controls.throw_);
  flat.game.scene.combat.throw_pending = true;  // a throw under way is no marker in her hand
  tick(14);
  EXPECT_FALSE(controls.throw_);
  flat.game.scene.combat.throw_pending = false;
  flat.game.scene.combat.free_flare = true;
  tick(14);
  EXPECT_TRUE(controls.throw_);
  flat.game.scene.combat.free_flare = false;
  // She stands at x = 0 and the helicopter at x = 20, so 5 m short of it on her side is x = 15.
  helicopters = {{0x5150, Vec3(20, 0, 0)}};
  // At 60 ticks a second this is 2702 ticks, just over 45 s.
  for (int i = 0; i < 45 * 60 + 2; ++i) tick(70);
  EXPECT_EQ(check.phase, ExtractionPhase::Placed);
  EXPECT_EQ(lines().back(), "verify-check: put 5 m from the extraction helicopter 0x5150 at [20.0, 0.0, 0.0]");
  EXPECT_EQ(flat.game.scene.hero->body.position, Vec3(15, 0, 0));
}

TEST_F(ExtractionRun, WithoutItInTheMenuTheCheckGivesUp) {
  // A name cut one letter short of "Extraction" is not taken for the helicopter.
  flat.game.designator.items = {{"Extractio", "x", 1}};
  tick(10);
  EXPECT_EQ(lines(), (std::vector<std::string>{"verify-check: no extraction helicopter in the support menu"}));
  EXPECT_EQ(check.phase, ExtractionPhase::GivenUp);
  // Giving up is final: a later tick adds no second line.
  tick(11);
  EXPECT_EQ(lines().size(), 1u);
}

}  // namespace
}  // namespace kq::alpha::testruns
