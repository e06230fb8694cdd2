#pragma once
// The HUD side of the mission run: before the contract a trace of when the loading screen would
// come up, which hint it would show and when it would fade; after it a HUD thread of its own
// (the late HUD) fed the game's frame request each tick, with Enter every 4 s, the callbacks
// and dialog answers the HUD reports handed to the scripts, and --dialog-keys pressed in the
// scripts' dialog boxes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/gamehud/loading_schedule.hpp"
#include "kq-alpha/overlay/overlay_pass.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::testruns {

inline constexpr std::uint32_t kLateHudEnterTicks = 240;
inline constexpr float kFirstDialogKey = 3.0f;  // s into a box
inline constexpr std::string_view kLateHudLog = "late-hud.log";

// What the loading screen would do, in its debug form.
struct LoadingScreenEvent {
  enum class Kind : std::uint8_t { Start, Hint, FadeOut } kind = Kind::Start;
  bool covered = false;
  std::uint32_t hint = 0;
  friend bool operator==(const LoadingScreenEvent&, const LoadingScreenEvent&) = default;
};
void debug_fmt(DebugFormatter& f, const LoadingScreenEvent& e);

// The loading screen's rule, as the HUD's own loading movie follows it.
struct LoadingTrace {
  gamehud::LoadingSchedule schedule;
};
// One tick: `level` the scripts' loading-screen level (0 without scripts), `hold` the game's
// arrival hold, `seconds` the run's clock. Each event is logged and returned.
std::vector<LoadingScreenEvent> step_loading_trace(LoadingTrace& trace, float level, bool hold,
                                                    float seconds);

// --dialog-keys: the words between commas as given; the HUD button a known word presses.
std::vector<std::string> dialog_key_words(std::string_view list);
std::optional<std::string_view> dialog_key_button(std::string_view word);

// The words are one sequence for the run: the n-th is pressed once the box open then has been
// open 3 + 2n s.
struct DialogCheck {
  float timer = 0;  // 0 while no box is open
  std::uint32_t next = 0;
};
// One tick; the buttons pressed go to `presses`.
void step_dialog_check(DialogCheck& check, bool pending, const std::vector<std::string>* words,
                       std::vector<std::string>& presses);

// What the late HUD asks of the run each tick.
struct LateHudSide {
  std::function<HudView()> view;  // the frame's view, built as the game loop builds it
  std::function<bool()> dialog_pending;
  std::function<void(std::int64_t call)> callback;
  std::function<void(std::int64_t box, std::int64_t option)> choice;
  std::array<std::uint32_t, 2> screen{0, 0};  // the renderer's target
};

struct LateHud {
  OverlayState overlay = new_overlay_state();
  gamehud::HudLink* link = nullptr;  // none when the HUD thread did not start
  DialogCheck dialog;
};

// The late HUD's start: the thread behind its exchange (none when it cannot start), its log
// moved to "<stem>-late-hud.log" beside the out path; the loading picture for its loading
// screen when there is one.
std::unique_ptr<LateHud> start_late_hud(std::unique_ptr<HudExchange> hud, const std::filesystem::path& out,
                                        std::optional<gamehud::LoadingScreen> loading);

// One tick after the contract.
void step_late_hud(LateHud& hud, std::uint32_t tick, float step, const std::vector<std::string>* words,
                   const LateHudSide& side);

}  // namespace kq::alpha::testruns
