/*
 * Turns the fade level and the island's loading state into up or down, and that into commands for
 * the movie. Both steps work on the same LoadingSchedule, and loading_screen_up comes first in a
 * frame because its answer is the `up` of step_loading_schedule.
 */
#include "kq-alpha/gamehud/loading_schedule.hpp"

namespace kq::alpha::gamehud {

namespace {

constexpr float first_hint_delay = 2.0f;
constexpr float hint_interval = 10.0f;
// Loading holds the screen up for at most this much accumulated loading time.
constexpr float loading_hold = 90.0f;

void take_hint(LoadingSchedule& s, std::vector<LoadingCommand>& out) {
  s.phase = LoadingPhase::Hinting;
  s.hint_timer = 0;
  // Index 56 leaves the cursor at 57, which wraps to 0 on the next hint.
  const uint32_t index = s.hint_cursor % loading_hint_count;
  s.hint_cursor = index + 1;
  s.hints_shown += 1;
  out.push_back(LoadingHint{index});
}

}  // namespace

bool loading_screen_up(LoadingSchedule& s, bool island_loading, float fade, float dt) {
  if (fade > s.last_fade) s.fade_rising = true;
  else if (fade < s.last_fade) s.fade_rising = false;
  s.last_fade = fade;
  // A partial fade counts only while rising: 0.5 after 0.2 is up, 0.5 after 0.8 is not. An
  // unchanged level keeps the last direction.
  bool up = fade > 0 && (fade >= 1 || s.fade_rising);
  if (island_loading) {
    s.island_loading_time += dt;
    if (s.island_loading_time < loading_hold) up = true;
  } else {
    s.island_loading_time = 0;
  }
  return up;
}

std::vector<LoadingCommand> step_loading_schedule(LoadingSchedule& s, bool up, float dt,
                                                  bool first_call) {
  std::vector<LoadingCommand> out;
  if (s.phase == LoadingPhase::Down) {
    if (!up) return out;
    s.times_up += 1;
    // Up from the very first frame: the screen was covered, so the first hint is due at once.
    s.up_timer = first_call ? first_hint_delay : 0;
    s.hint_timer = 0;
    s.phase = LoadingPhase::Shown;
    out.push_back(LoadingUp{first_call});
    if (first_call) take_hint(s, out);
    return out;
  }
  if (!up) {
    s.phase = LoadingPhase::Down;
    out.push_back(LoadingFadeOut{});
    return out;
  }
  s.up_timer += dt;
  s.hint_timer += dt;
  // Counted from coming up, hints fall due at about 2, 12 and 22 seconds.
  if (s.up_timer >= first_hint_delay &&
      !(s.phase == LoadingPhase::Hinting && s.hint_timer < hint_interval))
    take_hint(s, out);
  return out;
}

}  // namespace kq::alpha::gamehud
