#pragma once
// The engine side of the front end's Flash menus: the saved and the working copy of the
// player's settings, the video mode being chosen, the profile's character, the key-map page,
// the calls waiting for the movie, and the update that carries the menus' requests to the game.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/gamehud/hud_reply.hpp"
#include "kq-alpha/gamehud/menu_settings.hpp"
#include "kq-alpha/pause/keymap_page.hpp"

namespace kq::alpha::frontend {

struct ShellMenu {
  gamehud::HudUpdate update;
  std::optional<Settings> settings_to_apply;
  std::optional<Video> video_to_apply;
  pause::KeymapRequests keymap_requests;
  Settings saved;
  Settings working;
  std::optional<Video> video_choice;
  std::optional<std::string> profile_character;
  pause::KeymapEdit keymap;
  std::vector<MenuCall> queued;
  std::optional<std::string> pending_op;
  bool initialised = false;
  bool press_start = false;
};

std::vector<MenuCall> initial_shell_calls(ShellMenu& menu, const Settings& snapshot);
bool handle_shell_command(ShellMenu& menu, std::string_view name, std::string_view argument);
bool handle_options_command(ShellMenu& menu, std::string_view name, std::string_view argument,
                            const Video& in_use, const std::vector<Mode>& modes);
void commit_shell_settings(ShellMenu& menu);

std::vector<MenuCall> shell_game_page_calls(const ShellMenu& menu);
std::vector<MenuCall> shell_audio_page_calls(const ShellMenu& menu);
std::vector<MenuCall> shell_controls_page_calls(const ShellMenu& menu);
std::vector<MenuCall> shell_video_page_calls(const ShellMenu& menu, const Video& video);
std::vector<MenuCall> advanced_page_calls(const ShellMenu& menu);

}  // namespace kq::alpha::frontend
