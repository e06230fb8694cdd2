#pragma once
// The mission run's HUD steps on the live session: the loading-screen trace while no late HUD
// exists, then the late HUD with the dialog check, and the faction check after it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/mission/game_mission_world.hpp"
#include "kq-alpha/testruns/faction_check.hpp"
#include "kq-alpha/testruns/mission_hud.hpp"
#include "kq-alpha/testruns/mission_run.hpp"
#include "kq-alpha/testruns/scenario.hpp"

namespace kq::alpha::testruns {

struct MissionHudSteps {
  LoadingTrace trace;
  std::unique_ptr<LateHud> late;
  std::optional<std::vector<std::string>> dialog_words;
  std::optional<VisitFaction> visit;
  FactionCheck faction;
};
MissionHudSteps new_mission_hud_steps(const LaunchOptions& options);

// How the late HUD's thread is started; the run starts the game's own HUD thread.
using LateHudStarter = std::function<std::unique_ptr<HudExchange>()>;

// One tick, after the hijack check: a failed faction picture is returned.
std::optional<Error> step_mission_hud(MissionHudSteps& steps, const MissionRun& run, ScenarioInputs& in,
                                      mission::MissionPlay& play, const LateHudStarter& start);

}  // namespace kq::alpha::testruns
