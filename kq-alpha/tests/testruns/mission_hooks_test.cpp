// When the mission run's hooks act: the props counter over the 5-s tests, ashore, the thrown
// designator and the bomb drops on the tick's controls, and the placed and props checks' ticks.
#include "kq-alpha/testruns/mission_hooks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/mission/game_mission_world.hpp"
#include "kq-alpha/mission/session_driver.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-alpha/tests/mission/mission_fixture.hpp"
#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;
using testing::lines_starting;

TEST(MissionHooks, ThePropsCounterRunsTheCheckFromTheFifthPassingTestInARow) {
  // Each test in turn: whether it passes, the counter after it, whether the check runs.
  struct Step {
    bool passes;
    float counter;
    bool runs;
  };
  const Step steps[] = {{true, 5, false},  {true, 10, false}, {true, 15, false}, {true, 20, false},
                        {true, 25, true},  {true, 30, true},  {false, 0, false}, {true, 5, false},
                        {true, 10, false}, {true, 15, false}, {true, 20, false}, {true, 25, true}};
  float counter = 0;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(props_check_due(counter, steps[i].passes), steps[i].runs) << "test " << i;
    EXPECT_EQ(counter, steps[i].counter) << "test " << i;
  }
}

TEST(MissionHooks, AshoreNeedsHerOnTheGroundAndNoLanding) {
  testing::FlatGame flat;
  EXPECT_FALSE(ashore({}, flat.game));  // no character
  flat.her_at(Vec3(0)).body.grounded = true;
  EXPECT_TRUE(ashore({"Find the radio"}, flat.game));
  EXPECT_FALSE(ashore({"Find the radio", "Objective: Land on the beach"}, flat.game));
  flat.game.scene.hero->body.grounded = false;
  EXPECT_FALSE(ashore({}, flat.game));
}

TEST(MissionHooks, ControlHooksPressThrow) {
  testing::FlatGame flat;
  flat.her_at(Vec3(0));
  LaunchOptions options;
  struct Case {
    const char* what;
    bool support, cheat_check, bombs, flare, seated;
    std::uint32_t tick;
    bool throws;
  };
  const Case cases[] = {
      {"a flare, support given", true, false, false, true, false, 7, true},
      {"a flare, the cheat check on", false, true, false, true, false, 7, true},
      {"a flare, neither option", false, false, true, true, false, 7, false},
      {"support but no thrown designator", true, false, false, false, false, 7, false},
      {"bombs on foot", false, false, true, false, false, 240, false},
      {"bombs driving, on the 120th tick", false, false, true, false, true, 240, true},
      {"bombs driving, between", false, false, true, false, true, 241, false},
  };
  flat.vehicle("plane", "car", Vec3(20, 1, 0));
  for (const Case& c : cases) {
    options.support = c.support ? std::vector<std::string>{"smoke"} : std::vector<std::string>{};
    options.cheat_check = c.cheat_check;
    options.bombs = c.bombs;
    flat.game.scene.combat.free_flare = c.flare;
    if (c.seated)
      flat.seat_her(0);
    else
      flat.game.scene.hero->seat.reset();
    player::HeroControls controls = game::neutral_controls();
    hook_controls(options, c.tick, flat.game, controls);
    EXPECT_EQ(controls.throw_, c.throws) << c.what;
  }
  // A gunner's seat is not the driver's.
  flat.game.scene.vehicles[0].driver_seat = 1;
  flat.seat_her(0);
  EXPECT_FALSE(she_drives(flat.game));
}

TEST(MissionHooks, TheMarkerTheScriptsHandHerIsThrownInPlay) {
  game::testing::IslandGame island;
  game::Game& g = island.game;
  ASSERT_TRUE(g.scene.hero);
  auto session = mission::testing::running_session();
  mission::GameMissionWorld world;
  LaunchOptions options;
  options.support = {"smoke"};
  kq::ScopedLogCapture log;
  const auto scripts = [&](const char* code) {
    ASSERT_TRUE(::kq::game::run_snippet(mission::testing::host_of(session), code, "test"));
    for (int i = 0; i < 6; ++i) mission::run_mission_session(session, world, g, kScenarioStep);
  };
  const auto hook = [&] {
    player::HeroControls controls = game::neutral_controls();
    hook_controls(options, 7, g, controls);
    return controls;
  };
  // An aimed designator is no marker to throw.
  scripts("Airstrike.EquipDesignator(1, 'Laser Designator')");
  EXPECT_FALSE(g.scene.combat.free_flare);
  EXPECT_FALSE(hook().throw_);
  scripts("Airstrike.EquipDesignator(1, 'Smoke Designator')");
  ASSERT_TRUE(g.scene.combat.free_flare);
  player::HeroControls controls = hook();
  ASSERT_TRUE(controls.throw_);
  // Her throw clears it (combat's own step does, on a world with physics), and the scripts'
  // record follows on the next step.
  g.scene.combat.free_flare = false;
  mission::run_mission_session(session, world, g, kScenarioStep);
  world.bind(g);
  EXPECT_FALSE(world.hero().marker_in_hand);
  world.unbind();
  EXPECT_FALSE(hook().throw_);
  // Taken back before she throws it: nothing to throw.
  scripts("Airstrike.EquipDesignator(1, 'Flare Designator')");
  ASSERT_TRUE(g.scene.combat.free_flare);
  scripts("Airstrike.RemoveDesignator(1)");
  EXPECT_FALSE(g.scene.combat.free_flare);
}

TEST(MissionHooks, ThePlacedAndPropsChecksRunOnEveryFiveSecondTestAshore) {
  testing::FlatGame flat;
  flat.her_at(Vec3(0)).body.grounded = true;
  flat.game.scene.hero->placed = true;
  LaunchOptions options;
  options.props_check = PropsCheck::Gun;
  MissionHooks hooks = new_mission_hooks(options);
  EXPECT_FALSE(hooks.cheat);
  int asked = 0;
  const ObjectiveTexts objectives = [&] {
    ++asked;
    return std::vector<std::string>{};
  };
  const PropsFrame frame = [] { return std::optional<Error>{}; };
  kq::ScopedLogCapture log;
  for (std::uint32_t tick = 0; tick < 1500; tick += 1) {
    if (tick % kHookTestTicks != 0) {
      EXPECT_FALSE(step_placed_and_props_checks(hooks, options, tick, flat.game, objectives, frame));
      continue;
    }
    // The check finds nothing to hit: it returns 0 and the run goes on.
    EXPECT_FALSE(step_placed_and_props_checks(hooks, options, tick, flat.game, objectives, frame));
    flat.game.scene.hero->body.grounded = true;
  }
  EXPECT_EQ(asked, 5);
  // The fifth test (tick 1200) ran it, with her inside no area.
  EXPECT_EQ(lines_starting(log, "props-check: Gun over 0 props").size(), 1u);
  EXPECT_EQ(hooks.props_counter, 25.0f);

  // Outside the area the counter goes back to 0.
  options.props_area = PropsArea{100, 100, 200, 200};
  EXPECT_FALSE(step_placed_and_props_checks(hooks, options, 1500, flat.game, objectives, frame));
  EXPECT_EQ(hooks.props_counter, 0.0f);
}

}  // namespace
}  // namespace kq::alpha::testruns
