#pragma once
// The engine side of the game's pause menu: a working copy of the player's settings as the
// menu shows them, the menu's commands turned into edits and into requests for the game, and
// the calls that fill the menu's pages. The front end's bridge shares the page calls, the menu
// variables and the video stepping.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/gamehud/menu_settings.hpp"
#include "kq-alpha/pause/keymap_page.hpp"

namespace kq::alpha::pause {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

using Volumes = std::array<double, 3>;  // sfx, music, dialog

struct PauseMenu {
  std::optional<Volumes> volumes_preview;
  std::optional<std::uint32_t> save_request;
  std::optional<std::uint32_t> load_request;
  std::optional<Settings> settings_to_apply;
  std::optional<Video> video_to_apply;
  KeymapRequests keymap_requests;  // keys to apply and the key capture request
  std::vector<std::string> sounds_to_play;
  std::vector<std::string> sounds_to_stop;
  std::vector<std::string> changed_variables;
  bool medevac = false;

  Settings working;
  Video video_choice;
  KeymapEdit keymap;
  std::vector<MenuCall> queued;
  std::map<std::string, std::string> other_variables;
  bool initialised = false;
  std::uint8_t wide_choice = 0;
};

// The menu's calls when it (re)starts, then what is queued.
std::vector<MenuCall> initial_pause_calls(PauseMenu& menu, const Settings& snapshot);
// Not initialised, the queue emptied, a pending key wait cancelled.
void reset_pause_menu(PauseMenu& menu);
bool handle_pause_command(PauseMenu& menu, std::string_view name, std::string_view argument);
bool handle_pause_options_command(PauseMenu& menu, std::string_view name,
                                  std::string_view argument);

// Shared with the front end's bridge.
std::vector<MenuCall> options_page_calls(const Settings& s, const Video& choice, std::uint8_t wide);
std::vector<MenuCall> controls_page_calls(const Settings& s);
std::vector<MenuCall> video_page_calls(const Video& choice, std::uint8_t wide);
// Takes the assignment when it knows the name and the value is good for it.
bool set_menu_variable(Settings& s, std::string_view name, std::string_view value);
// Highest rate first, repeats dropped, then the windowed choice (none).
std::vector<std::optional<std::uint32_t>> refresh_choices(const std::vector<Mode>& modes,
                                                          std::uint32_t width,
                                                          std::uint32_t height);
Video step_resolution(const Video& choice, const std::vector<Mode>& modes, std::uint32_t own_width,
                      std::uint32_t own_height, int direction);
Video step_refresh(const Video& choice, const std::vector<Mode>& modes, int direction);
std::vector<game::gui::FlashArg> save_entry_args(const SaveEntry& e);
// "1280 x 720", and "60 Hz" or "Windowed".
std::string video_size_text(const Video& v);
std::string video_rate_text(const Video& v);

// The menus' number grammar: trimmed, then an unsigned decimal with an optional "+".
std::optional<std::uint32_t> menu_unsigned(std::string_view text);
// Trimmed, then a decimal float.
std::optional<double> menu_number(std::string_view text);
// "1" or "true".
bool menu_bool(std::string_view text);
// Rounded to the nearest whole number, halves away from zero.
double menu_rounded(double v);

}  // namespace kq::alpha::pause
