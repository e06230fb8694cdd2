#pragma once
// The drive run's hijack (--drive --hijack): she takes a vehicle from its driver the way a
// player would. The run loads the hijack scripts, puts her at the entry of a hijackable vehicle
// with a driver, presses `use` at the prompt and lets the hijack play, answering the prompts of
// the scripts' minigames, logging the GUI calls they make and writing pictures every 2 s and
// when the HUD shows a button. With --grapple the hijack starts from afar with the grapple.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kq-alpha/hijack/gui_call_recorder.hpp"
#include "kq-alpha/hijack/hijack_state.hpp"
#include "kq-alpha/input/input_state.hpp"
#include "kq-alpha/player/shop_check.hpp"
#include "kq-alpha/testruns/scenario.hpp"

namespace kq::alpha::testruns {

inline constexpr double kHijackScriptsWaitCap = 120.0;  // s of the game's time
// The test build's wait for the hijack data loader's message, which steps no tick.
inline constexpr double kHijackDataWait = 120.0;  // s of the wall clock
inline constexpr double kCrewmanWaitCap = 60.0;         // s of the game's time
inline constexpr std::uint32_t kHijackEntryTicks = 60;
inline constexpr float kHijackLimit = 60.0f;           // s of hijack time
inline constexpr float kHijackPictureEvery = 2.0f;     // s of hijack time
inline constexpr float kHijackTick = 0.016666666f;     // the hijack clock's step
inline constexpr float kButtonPictureSoon = 0.1f, kButtonPictureLate = 1.0f;

// The run's HUD: its pass at a hijack time, answering the GUI calls the hijack scripts made
// since the last pass (drained into the pass's request), and a frame with its paint.
struct HijackRunHud {
  std::function<std::vector<hijack::RecordedGuiCall>(float t)> pass;
  std::function<std::optional<Error>()> frame;
};

inline constexpr double kSeatedWaitCap = 120.0;  // s of the game's time
inline constexpr std::uint32_t kSeatedTicks = 60;

// The hijack data loader's end as a run takes it: the test build first waits for its message
// (within `seconds`), so that the ticks run while the scripts load, and with them the run,
// repeat; the released program polls it as it comes.
Receiver<hijack::HijackDataMessage> settled_hijack_load(Receiver<hijack::HijackDataMessage> rx,
                                                        double seconds);

// The hijack machinery for the install: the loader thread of the hijack scripts, with the crew
// name that drives the vehicles that have no driver; it replaces the game's.
void start_hijack_machinery(game::Game& game, const engine::GameInstall& install,
                            const std::optional<std::string>& crew);
// The scripts still wait on their loader.
bool hijack_scripts_loading(const game::Game& game);
// Her hold in a hijack, then the hijack driver, with the running scripts' clock and the step.
void step_hijack_driver(game::Game& game);
// The runs' machinery is dropped when they return: no scripts, and her seat no longer posed.
void drop_hijack_machinery(game::Game& game);

// One step of the hijack scripts with the run's input, as the window's tick makes it.
void hijack_scripts_step(game::Game& game, input::InputState& input);
// That step, then one tick with neutral controls.
void hijack_scripts_tick(game::Game& game, input::InputState& input);

// Each ShowButton call queues two button pictures, 0.1 s and 1 s after it, in call order.
void queue_button_pictures(std::vector<float>& times,
                           std::span<const hijack::RecordedGuiCall> calls, float t);
// The first queued time that `t` has reached, taken out of the queue.
std::optional<float> take_due_button_picture(std::vector<float>& times, float t);

// The scripts' live minigames as the prompt answers read them; none while they do not run.
std::vector<player::HijackPrompt> hijack_prompts(game::Game& game);

// The stem of the run's files: the out path's, "hijack" without one.
std::string hijack_stem(const std::filesystem::path& out);

// From the prompt step on, with the machinery in the game and her at the entry of vehicle
// `vehicle`: the prompt line, the crewman's wait, the `use` press and the hijack to its end.
// `crew` is the --hijack-crew name. Without a HUD no HUD calls are drained.
std::expected<void, Error> hijack_from_prompt(ScenarioInputs& in, std::uint32_t vehicle,
                                              input::InputState& input,
                                              const std::optional<std::string>& crew,
                                              const std::optional<HijackRunHud>& hud);

// The whole run; success at once without an install.
std::expected<void, Error> run_hijack_shot(ScenarioInputs& in);

}  // namespace kq::alpha::testruns
