#pragma once
// When the mission run's test hooks act on its tick: the thrown designator and --bombs on the
// tick's controls, the cheat check every tick, and the placed and props checks every 5 s once
// she is ashore (the props check only after four such tests in a row before it).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/player/hero_controls.hpp"
#include "kq-alpha/settings/launch_options.hpp"
#include "kq-alpha/testruns/cheat_check.hpp"
#include "kq-alpha/testruns/mission_shop.hpp"
#include "kq-alpha/testruns/placed_check.hpp"
#include "kq-alpha/testruns/props_check_run.hpp"

namespace kq::alpha::testruns {

inline constexpr std::uint32_t kHookTestTicks = 300;  // every 5 s of game time
inline constexpr std::uint32_t kBombTicks = 120;
inline constexpr float kPropsCounterStep = 5.0f, kPropsCounterAbove = 20.0f;
inline constexpr std::string_view kLandOnTheBeach = "Land on the beach";

// The hooks' own state in the run: the shop check's (with --shop-check), the cheat check's
// (with --cheat-check), the placed check's tried set and the props counter.
struct MissionHooks {
  std::optional<player::ShopCheck> shop;
  std::optional<CheatCheck> cheat;
  PlacedTried placed;
  float props_counter = 0;
  bool camera_shot_seen = false;  // the scripts' camera shot was in the game last tick
};
MissionHooks new_mission_hooks(const LaunchOptions& options);

// No objective reads "Land on the beach" and she stands on the ground.
bool ashore(const std::vector<std::string>& objectives, const game::Game& game);

// She drives the vehicle she sits in: its driver's seat, or seat 0 when it names none.
bool she_drives(const game::Game& game);

// Throw pressed for a thrown designator (with --support or --cheat-check) and, with --bombs,
// every 120th tick while she drives; with --fire, fire held every tick.
void hook_controls(const LaunchOptions& options, std::uint32_t tick, const game::Game& game,
                   player::HeroControls& controls);

// The props counter on a 5-s test: +5 when the test passes, back to 0 when it fails; whether
// the check runs (the counter above 20).
bool props_check_due(float& counter, bool passes);

// The placed and props checks of a tick; true when the props check tried something and the
// run ends.
// The objective texts are asked for only on a tick that tests.
using ObjectiveTexts = std::function<std::vector<std::string>()>;
bool step_placed_and_props_checks(MissionHooks& hooks, const LaunchOptions& options, std::uint32_t tick,
                                  game::Game& game, const ObjectiveTexts& objectives, const PropsFrame& frame);

// The scripts' camera shot as the game's camera takes it: "mission run: the scripts' camera shot
// from {eye} looking at {target}" on the tick it starts, "mission run: the scripts' camera
// shot ended" on the tick it goes.
void note_camera_shot(MissionHooks& hooks, const game::Game& game);

// With --fire, at the run's end: "mission run: she held fire: {} rounds fired, {} in her clip".
std::string held_fire_line(const game::Game& game);

}  // namespace kq::alpha::testruns
