// The mission scripts in play: the small island's game ticked by the world step, then the
// session over the game, as the tick runs them; the scripts come from a mission archive read
// on the session's own thread, and a request of their timer is carried out in the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/mission/game_mission_world.hpp"
#include "kq-alpha/mission/session_start.hpp"
#include "kq-alpha/tests/game/game_fixture.hpp"
#include "kq-alpha/tests/mission/mission_install.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::mission {
namespace {

TEST(MissionPlay, TheWorldStepsScriptsPhaseCarriesOutATimedRequestOfTheArchivesScripts) {
  alpha::game::testing::IslandGame island;
  alpha::game::Game& g = island.game;
  alpha::testing::TempDir mission_dir;
  // The boot's own SetHealth is dropped (boot requests reach the scene handler alone); the
  // timer's fires in a script step half a second on.
  const auto data = alpha::testing::write_mission_install(
      mission_dir,
      "Object.SetHealth(1, 5) "
      "Event.Create('TimerRelative', {0.5}, function() Object.SetHealth(1, 40) end)",
      {{0x20, "Barrel 3"}});
  kq::ScopedLogCapture log;
  MissionPlay play{start_mission_session(data, {}, mission_dir.path() / "mission.log"), {}};

  std::vector<std::string> labels;
  const alpha::game::PhaseRecorder record = [&](std::string_view label, std::chrono::nanoseconds) {
    labels.emplace_back(label);
  };
  int tick = 0;
  for (; tick < 5000 && !running_host(play.session); ++tick) {
    player::HeroControls controls;
    alpha::game::step_world(g, controls, 0, record);
    run_mission_session(play, g, 0);
    if (!running_host(play.session)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(running_host(play.session))
      << (std::holds_alternative<ScriptsFailed>(play.session.scripts)
              ? std::get<ScriptsFailed>(play.session.scripts).text
              : std::string("still reading"));
  // The world step's phases are the world's alone: the scripts run after it in the tick.
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "scripts"), 0);
  EXPECT_EQ(g.scene.combat.health, 100.0f);

  std::optional<int> carried_out;
  for (int t = 0; t < 60 && !carried_out; ++t) {
    player::HeroControls controls;
    alpha::game::step_world(g, controls, 1.0f / 60, record);
    run_mission_session(play, g, 1.0f / 60);
    if (g.scene.combat.health < 99.0f) carried_out = t;
  }
  ASSERT_TRUE(carried_out);
  EXPECT_EQ(g.scene.combat.health, 40.0f);
  // Half a second of host clock is five script steps, the fifth on the thirtieth tick.
  EXPECT_GE(*carried_out, 29);
  EXPECT_FALSE(play.world.bound());
}

}  // namespace
}  // namespace kq::alpha::mission
