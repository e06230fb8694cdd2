// The bash-target check over a flat game: its four moments after the contract, the naming of a
// test target among the world's placed people, the kill, and targets that are nobody here.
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

struct BashRun : ::testing::Test {
  testing::FlatGame flat;
  std::optional<std::uint32_t> named;
  std::vector<std::uint32_t> markers;
  VerifySide side{[this] { return named; }, [this](std::uint32_t g) { named = g; }, [this] { return markers; }};
  kq::ScopedLogCapture log;
  std::vector<bool> melee;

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
    MissionRun run;
    run.after_contract = true;
    run.contract_done_tick = 100;
    for (run.tick = 100; seconds_since_contract(run) < seconds; ++run.tick) {
      player::HeroControls controls;
      step_bash_target(option, seconds_since_contract(run), side, flat.game, controls);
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
  play(BashTarget{60, false, false}, 62);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "verify-check: out of the HQ, onto the villa's grounds",
                         "verify-check: names 0x100 (20 m off) the test target",
                         "verify-check: put 1.2 m from 0x100 at [2362.0, 0.0, -1130.0]",
                         "verify-check: she bashes"}));
  EXPECT_EQ(named, 0x100u);
  EXPECT_EQ(std::count(melee.begin(), melee.end(), true), 1);
  EXPECT_NEAR(flat.game.scene.hero->facing, 0.0f, 1e-5f);  // he stands along +z from her
}

TEST_F(BashRun, AKilledTargetAndTargetsThatAreNobodyHere) {
  flat.her_at(Vec3(0));
  named = 0x100;  // the scripts named him themselves: nobody is named
  person(0x100, Vec3(5, 0, 0));
  person(0x40000001, Vec3(50, 0, 0));
  play(BashTarget{30, false, true}, 32);
  EXPECT_EQ(lines(), (std::vector<std::string>{"verify-check: put 1.2 m from 0x100 at [5.0, 0.0, 0.0]",
                                               "verify-check: Some(256) is killed"}));
  EXPECT_FALSE(flat.game.scene.people.people[0].alive);

  kq::ScopedLogCapture again;
  named.reset();
  markers = {0xabc};
  flat.game.scene.people.people.clear();
  person(0x40000001, Vec3(50, 0, 0));
  play(BashTarget{12, false, false}, 14);
  EXPECT_EQ(testing::lines_starting(again, "verify-check: "),
            (std::vector<std::string>{"verify-check: nobody placed near her to name",
                                      "verify-check: none of [abc] is a person here (people's guids: [40000001])",
                                      "verify-check: she bashes"}));
}

}  // namespace
}  // namespace kq::alpha::testruns
