#pragma once
// The window application's running flags that the frame, the tick and the event routing share:
// the input, the mouse capture, the menus, the developer keys and cheats, the one-frame lists
// for the HUD request and the two restart requests.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/app/mouse_capture.hpp"
#include "kq-alpha/input/input_state.hpp"
#include "kq-alpha/overlay/hud_request.hpp"

namespace kq::alpha {

using Clock = std::chrono::steady_clock;

struct PlayFlags {
  input::InputState input;
  CaptureFlags capture;
  bool focused = false;
  bool alt_down = false;
  bool menu_open = false;    // the pause window, the cheat window or the shop
  bool key_capture = false;  // the key table waits for the next key
  bool cheat_request = false;
  bool dev_keys = false;
  bool culling_off = false;
  bool grapple_enabled = false;
  bool invincible = false;
  bool endless_ammo = false;
  std::optional<Clock::time_point> load_at;  // --load-at: when the quick save is loaded
  float ambience_wait = 0;
  float save_indicator = 0;  // seconds the HUD shows that the game was saved
  double rumble_request = 0;  // seconds of pad rumble asked for since the last frame
  std::vector<std::string> hud_texts;
  std::vector<std::string> hud_buttons;
  std::vector<ToolkitEvent> gui_events;
  bool restart_to_front_end = false;
  std::optional<std::filesystem::path> restart_with_load;
  std::string cheat_letters;
};

// How long the HUD shows that the game was saved.
inline constexpr float kSaveIndicatorSeconds = 2.0f;

}  // namespace kq::alpha
