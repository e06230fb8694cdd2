#pragma once
// The mission run's checks that need no HUD of their own: the context check (--context), the
// held lines of --jump-with-enter, the medevac check (--medevac) and the report every 5 s
// after the contract.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/mission/script_support.hpp"
#include "kq-alpha/player/hero_controls.hpp"
#include "kq-alpha/testruns/mission_run.hpp"
#include "kq-game/mission/host_queries.hpp"

namespace kq::alpha::testruns {

inline constexpr float kMomentTolerance = 1.0f / 120.0f;
inline constexpr float kContextPutDistance = 0.6f;
inline constexpr std::uint32_t kContextRetries = 5;
inline constexpr std::uint32_t kEnterTicks = 240;
inline constexpr std::uint32_t kHeldLineTicks = 15;
inline constexpr float kHeldLineSeconds = 4.0f;
inline constexpr std::uint32_t kAfterContractReportTicks = 300;

// Seconds since the contract was done, in f32 from the tick count; 0 before it.
float seconds_since_contract(const MissionRun& run);
// The one tick whose clock lies within 1/120 s of the moment.
bool at_moment(float clock, float moment);

// --context: the entries between commas, as they stand.
std::vector<std::string> context_entries(std::string_view list);

struct ContextCheck {
  std::uint32_t entry = 0;
  bool taken = false;
  bool put = false;
  float since_put = 0;
  std::uint32_t retries = 0;
  float since_taken = 0;
  engine::Vec3 taken_at{0, 0, 0};
  std::vector<float> logged;  // 1, 4, 10, or 0 for "not offered"
};
// The scripts' map item named by an entry (`find_host_item_by_name` in the run).
using FindHostItem = std::function<std::optional<::kq::game::MapItem>(std::string_view name)>;
// One tick of the check, after the world step and the session's step.
void step_context_check(ContextCheck& check, const std::vector<std::string>& entries,
                        const FindHostItem& find, game::Game& game);

// --jump-with-enter: whether the scripts held her controls last tick and for how long.
struct HeldLines {
  bool held = false;
  float hold_time = 0;
};
void step_held_lines(HeldLines& lines, const MissionRun& run, const game::Game& game,
                     player::HeroControls& controls);

// --medevac: asked once M s after the contract, then where she is 1, 10 and 30 s on.
struct MedevacCheck {
  bool done = false;
  bool running = false;
  float timer = 0;
  engine::Vec3 from{0, 0, 0};
};
struct MedevacSide {
  std::function<std::optional<mission::MedevacAnswer>()> query;
  std::function<void()> call;
  std::function<double()> cash;  // the HUD snapshot's, 0 without one
};
void step_medevac_check(MedevacCheck& check, float medevac_seconds, const MissionRun& run,
                        const MedevacSide& side, const game::Game& game);

// The checks' states, kept by the run from its first tick.
struct MissionChecks {
  std::vector<std::string> context_entries;
  ContextCheck context;
  HeldLines held;
  MedevacCheck medevac;
};

// The three lines every 300th tick after the contract.
void after_contract_report(const MissionRun& run, const game::Game& game,
                           const std::vector<std::string>& objectives);

}  // namespace kq::alpha::testruns
