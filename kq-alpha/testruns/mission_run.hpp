#pragma once
// The mission run of the picture run (--mission): the game's own mission scripts started on
// the live game, waited for, then played for a budget of ticks with the world step, the
// scripts and, with --autoplay, self-play; the world let settle, the mission's state summed
// up, and the session handed back for the runs after it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kq-alpha/autoplay/autoplay_state.hpp"
#include "kq-alpha/mission/game_mission_world.hpp"
#include "kq-alpha/mission/script_support.hpp"
#include "kq-alpha/player/hero_controls.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-core/error.hpp"

namespace kq::alpha::testruns {

inline constexpr double kScriptsWaitCap = 300.0;  // s of the run clock
inline constexpr double kMissionSettleCap = 400.0;  // s of the game's time since the run began
inline constexpr auto kScriptsWaitPause = std::chrono::milliseconds(50);
inline constexpr std::uint32_t kDefaultMissionTicks = 600;
inline constexpr std::uint32_t kHurtTick = 480;
inline constexpr std::uint32_t kSelfPlayDrawInterval = 10;
inline constexpr std::uint32_t kMissionDrawInterval = 30;

// The run's own state; the checks keep their fields here too.
struct MissionRun {
  std::uint32_t tick = 0;
  std::uint32_t ticks = 0;
  std::uint32_t after_contract_ticks = 0;
  std::uint32_t draw_interval = kMissionDrawInterval;
  std::uint32_t contracts_wanted = 1;  // --contracts, 0 counting as 1
  double run_began = 0;                // on the run's wall clock, s
  double play_began = 0;
  player::HeroControls controls;
  std::uint32_t contracts_done = 0;
  bool after_contract = false;
  std::uint32_t contract_done_tick = 0;
  bool self_play_finished = false;
  std::uint32_t finish_tick = 0;
  std::optional<autoplay::AutoplayState> self_play;
  // Self-play's view of the contract: the last contract and tutorial text logged.
  std::optional<mission::CurrentContract> last_contract;
  std::optional<std::string> last_tutorial;
};

// --mission-seconds as ticks of the step: rounded when above 0 (saturating), else 600.
std::uint32_t mission_tick_budget(float seconds);
// --after-contract as ticks: rounded, none for a negative value or not a number.
std::uint32_t after_contract_tick_count(float seconds);
// The run's state before its first tick, from the options.
MissionRun new_mission_run(const LaunchOptions& options);

// Whether the run ends after this tick: self-play finished and its after-contract ticks
// played, or the budget's last tick.
bool mission_run_ends(const MissionRun& run);

// The contract count the session reports, after this tick's pictures: a count above the last
// one seen starts the after-contract phase and, once enough are done, finishes self-play.
void note_completed_contracts(MissionRun& run, std::uint32_t completed, double play_seconds);

// The session the offscreen run keeps for the runs after this one, or the error of a failed
// draw or picture write. The mission log goes to `log_path` when given.
std::expected<std::shared_ptr<mission::MissionPlay>, Error> run_mission_shot(
    ScenarioInputs& in, std::optional<std::filesystem::path> log_path = std::nullopt);

}  // namespace kq::alpha::testruns
