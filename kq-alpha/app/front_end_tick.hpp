#pragma once
// The tick's share of the front end: what its menus asked for since the last tick, carried
// out in a fixed order (interface sounds, volumes, the settings the program has no place for,
// the key capture, the keys, the settings page and the video, a deleted slot, Continue or Load
// Game, Exit), then the hero chosen for a new game. What it asks of the game goes through
// `FrontEndCalls`, so the order can be checked apart.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/app/play_flags.hpp"
#include "kq-alpha/gamehud/frontend_records.hpp"
#include "kq-alpha/gamehud/hud_reply.hpp"
#include "kq-alpha/settings/config.hpp"

namespace kq::alpha {

class FrontEndCalls {
 public:
  virtual ~FrontEndCalls() = default;
  virtual void stop_ui_sound(const std::string& name) = 0;
  virtual void play_ui_sound(const std::string& name) = 0;
  virtual void apply_volumes(const std::array<double, 3>& percent) = 0;
  // Writes the settings file; the error text when it could not be written.
  virtual std::optional<std::string> write_settings(const Config& config) = 0;
  virtual std::string settings_file() = 0;  // as the log shows it
  virtual void apply_video_choice(const mission::Video& video, std::string_view prefix) = 0;
  virtual void apply_game_options(const Config& config) = 0;
  virtual void save_settings(const Config& config, std::string_view prefix) = 0;
  // The slot's file removed; the system's reason when it was not.
  virtual std::optional<std::string> delete_save_file(const std::filesystem::path& path) = 0;
  virtual std::filesystem::path save_slot_path(std::uint32_t slot) = 0;
  // The newest slot that reads; none without one.
  virtual std::optional<std::uint32_t> newest_readable_slot() = 0;
  virtual void start_from_save(PlayFlags& flags, Config& config,
                               const std::filesystem::path& path) = 0;
  virtual void quit() = 0;  // asks the event loop to exit
  virtual Hero game_hero() = 0;
  // The hero applied to the game and told to the scripts that run.
  virtual void apply_hero(Hero hero) = 0;
};

// One tick's requests of the front end's menus and its new-game hero, in their fixed order.
// The front end's resume, save, medevac and music have no meaning before play and are dropped.
void carry_out_front_end_news(PlayFlags& flags, Config& config, gamehud::HudUpdate update,
                              std::optional<Hero> new_game_hero, FrontEndCalls& calls);

// The monitor's display modes as the menus list them, each rate in whole hertz.
std::vector<mission::Mode> monitor_modes();

// The file removed; the system's reason when it was not (a file that is not there is not
// removed either).
std::optional<std::string> remove_save_file(const std::filesystem::path& path);

// A save slot's file removed, with its log line: "front end: save {} deleted ({})" or
// "front end: could not delete {}: {}".
void delete_save_slot_file(std::uint32_t slot, const std::filesystem::path& path);

}  // namespace kq::alpha
