#pragma once
// The hijack check of the mission run (--hijack): the vehicle the contract's action marker is
// on is taken from its crew, with her put at its entry and use pressed (or, with self-play,
// self-play's own use press near it); the hijack scripts and the hijack driver play the
// hijack, their prompts are answered, and up to eight pictures 1.5 s apart show it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/input/input_state.hpp"
#include "kq-alpha/mission/session_start.hpp"
#include "kq-alpha/player/shop_check.hpp"
#include "kq-core/error.hpp"
#include "kq-engine/asset/install.hpp"

namespace kq::alpha::testruns {

inline constexpr std::uint32_t kHijackPictures = 8;
inline constexpr float kHijackCheckPictureEvery = 1.5f;  // s of hijack time
inline constexpr std::uint32_t kHijackTries = 5;
inline constexpr std::uint32_t kTargetSettleTicks = 480, kPressAfterTicks = 60, kPressWaitTicks = 600;
inline constexpr std::uint32_t kSelfPlayPressWaitTicks = 180;
inline constexpr float kSelfPlayUseReach = 6.0f;
inline constexpr std::string_view kActionMarker = "action";

struct HijackCheck {
  input::InputState buttons;  // what the hijack scripts see of the pad
  player::PromptTracker prompts;
  float clock = 0;
  float picture_timer = 0;
  std::uint32_t pictures = 0;
  std::optional<std::string> target;
  std::uint32_t target_since = 0;
  bool had_target = false;  // on the tick before
  std::uint32_t tries = 0;
  std::uint32_t press_tick = 0;
  bool press_pending = false;
};

// The hijack data loader started on the install, its scripts waiting on it in the game.
void start_hijack_setup(game::Game& game, const engine::GameInstall& install,
                        const std::optional<std::string>& crew);

// What the check is handed each tick.
struct HijackTickInputs {
  std::uint32_t tick = 0;
  bool autoplay = false;
  bool self_play_pressed_use = false;
  std::vector<mission::ObjectiveMarker> markers;  // the HUD's, in their order
  std::vector<player::HijackPrompt> prompts;      // the scripts' prompts on show
  std::filesystem::path out;
};
// Draws one frame and writes it at the path.
using HijackPicture = std::function<std::optional<Error>(const std::filesystem::path& path)>;

// One tick, after the scripts' saves; a failed picture is returned.
std::optional<Error> step_hijack_check(HijackCheck& check, game::Game& game, const HijackTickInputs& in,
                                       const HijackPicture& picture);

// The name of the vehicle in play the first action marker is on, ASCII letters lower-cased.
std::optional<std::string> hijack_target(const game::Game& game,
                                         const std::vector<mission::ObjectiveMarker>& markers);

}  // namespace kq::alpha::testruns
