#pragma once
// What one HUD turn hands back to the game thread, and the menu requests that ride in it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kq-alpha/gamehud/hud_quad.hpp"
#include "kq-alpha/gamehud/hud_thread_request.hpp"
#include "kq-core/text.hpp"

namespace kq::alpha::gamehud {

struct HudPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  friend bool operator==(const HudPicture&, const HudPicture&) = default;
};

// The menus' requests to the game: what the front end and the pause menu ask it to carry out.
struct HudUpdate {
  std::optional<std::array<double, 3>> volumes_preview;  // sfx, music, dialog
  bool continue_game = false;
  std::optional<std::uint32_t> load_slot;
  std::optional<std::uint32_t> delete_slot;
  bool exit = false;
  std::optional<Settings> settings;
  std::optional<Video> video;
  // The pause menu's own: a slot to save to, the key map to apply, a medevac, and whether to
  // capture the player's next key or mouse input for the key-map page (true) or stop (false).
  std::optional<std::uint32_t> save_slot;
  std::optional<input::KeyTable> keys;
  bool medevac = false;
  std::optional<bool> key_capture;
  std::vector<std::string> sounds_to_play;
  std::vector<std::string> sounds_to_stop;
  std::vector<std::string> changed_variables;
  friend bool operator==(const HudUpdate&, const HudUpdate&) = default;
};

struct MenuMovie {
  std::string name;
  std::array<float, 4> rect{};
  std::uint32_t quads_before = 0;
  friend bool operator==(const MenuMovie&, const MenuMovie&) = default;
};

struct FrontEndPanel {
  HudUpdate update;
  std::optional<MenuMovie> movie;
  std::optional<std::string> new_game_hero;
  bool start_pressed = false;
  friend bool operator==(const FrontEndPanel&, const FrontEndPanel&) = default;
};

// The pause-menu bridge's pending requests with what the scripts asked of the turn.
struct PauseRequests {
  HudUpdate update;
  std::string music_score;
  bool in_game = false;
  bool unloading = false;
  friend bool operator==(const PauseRequests&, const PauseRequests&) = default;
};

struct PausePanel {
  PauseRequests requests;
  bool pause_layout = false;
  friend bool operator==(const PausePanel&, const PausePanel&) = default;
};

struct HudFrame {
  std::vector<HudQuad> quads;
  std::vector<std::pair<std::uint32_t, std::optional<HudPicture>>> pictures;
  std::vector<std::string> log;
  std::vector<std::uint32_t> finished_calls;
  std::vector<std::pair<std::uint32_t, std::string>> answers;
  FrontEndPanel front_end;
  PausePanel pause;
  friend bool operator==(const HudFrame&, const HudFrame&) = default;
};

struct HudEnd {
  std::string text;
  friend bool operator==(const HudEnd&, const HudEnd&) = default;
};

using HudReply = std::variant<HudEnd, HudFrame>;

// "HudUpdate { ... }" and "PauseRequests { ... }", every field, for the picture runs' lines.
void debug_fmt(DebugFormatter& f, const HudUpdate& u);
void debug_fmt(DebugFormatter& f, const PauseRequests& r);

}  // namespace kq::alpha::gamehud
