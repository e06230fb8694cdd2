#pragma once
// What the loading movie is told each frame: when the screen comes up, which hint it shows and
// when it fades out. Pure over its state, so the driving code only carries the commands out.
#include <cstdint>
#include <variant>
#include <vector>

namespace kq::alpha::gamehud {

inline constexpr uint32_t loading_hint_count = 57;

enum class LoadingPhase : uint8_t { Down, Shown, Hinting };

// Timers, cursor and counters are never reset after set-up: the hints resume where the last
// showing stopped.
struct LoadingSchedule {
  float up_timer = 0;
  float hint_timer = 0;
  LoadingPhase phase = LoadingPhase::Down;
  uint32_t hint_cursor = 0;
  float last_fade = 0;
  float island_loading_time = 0;
  uint32_t times_up = 0;
  uint32_t hints_shown = 0;
  bool fade_rising = false;
};

struct LoadingUp {
  bool pre_roll = false;
  friend bool operator==(const LoadingUp&, const LoadingUp&) = default;
};
struct LoadingHint {
  uint32_t index = 0;
  friend bool operator==(const LoadingHint&, const LoadingHint&) = default;
};
struct LoadingFadeOut {
  friend bool operator==(const LoadingFadeOut&, const LoadingFadeOut&) = default;
};
using LoadingCommand = std::variant<LoadingUp, LoadingHint, LoadingFadeOut>;

// Whether the screen is up this frame, from the fade level (0 none, 1 or more full) and the
// island's loading state; updates the fade direction and the loading time.
bool loading_screen_up(LoadingSchedule& s, bool island_loading, float fade, float dt);

// The commands for this frame, in the order they are to be carried out.
std::vector<LoadingCommand> step_loading_schedule(LoadingSchedule& s, bool up, float dt,
                                                  bool first_call);

}  // namespace kq::alpha::gamehud
