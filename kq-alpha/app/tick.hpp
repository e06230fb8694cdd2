#pragma once
// One fixed step of game time. The tick's own rules (which actions it takes, the menu freeze,
// the developer keys, the delayed load, the scripts' save requests) live here; what each step
// asks of the game's subsystems goes through `TickCalls`, so the order can be checked apart.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/app/play_flags.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-alpha/settings/save.hpp"
#include "kq-core/error.hpp"

namespace kq::alpha {

class TickCalls {
 public:
  virtual ~TickCalls() = default;
  // The front end's part of the tick; none without a front end, else whether it still shows
  // its menus after this tick.
  virtual std::optional<bool> run_front_end(PlayFlags& flags, Config& config) = 0;
  virtual void close_menus(PlayFlags& flags) = 0;
  // Gives the pause window a fresh settings page.
  virtual void open_pause(PlayFlags& flags, const Config& config) = 0;
  virtual void open_shop(PlayFlags& flags, std::uint32_t faction, bool unlock_all) = 0;
  // Opens the cheat window; returns its catalogue's summary.
  virtual std::string open_cheats(PlayFlags& flags) = 0;
  virtual void update_capture(PlayFlags& flags) = 0;
  // The camera view taken and the queued voice lines started.
  virtual void camera_and_voices() = 0;
  // The fullscreen toggle's outcome text.
  virtual std::string toggle_fullscreen(Config& config) = 0;
  virtual void save_settings(const Config& config, std::string_view prefix) = 0;
  // Saves the game to `path`; whether it was written.
  virtual bool save_now(const std::filesystem::path& path) = 0;
  virtual void load_save_in_play(PlayFlags& flags, const std::filesystem::path& path) = 0;
  virtual std::filesystem::path quick_save_path() = 0;
  // The newer of the quick save and the autosave.
  virtual std::filesystem::path newest_quick_save() = 0;
  virtual Clock::time_point now() = 0;
  virtual void next_music_track() = 0;
  virtual void cycle_model_gait() = 0;
  // The scene's materials made again; an error text on failure.
  virtual std::optional<std::string> set_double_sided(bool double_sided) = 0;
  // The steps after the menu part, each doing nothing when its subsystem is absent.
  virtual void hijack_scripts(PlayFlags& flags) = 0;
  virtual void grapple(PlayFlags& flags) = 0;
  virtual void world_step(PlayFlags& flags, const Config& config) = 0;
  virtual void hold_cheats(bool invincible, bool endless_ammo) = 0;
  virtual void coop_step() = 0;
  virtual void hijack_driver() = 0;
  // Runs the mission scripts and their outfit and sound requests; returns the save names the
  // scripts asked for (taken whole), none without a mission session.
  virtual std::vector<std::string> mission_scripts(PlayFlags& flags) = 0;
  virtual void sounds(PlayFlags& flags) = 0;
};

void step_tick(PlayFlags& flags, Config& config, TickCalls& calls);

// What starting play from a save in the front end asks of the game.
class SaveStartCalls {
 public:
  virtual ~SaveStartCalls() = default;
  virtual Result<SaveGame> read_save(const std::filesystem::path& path) = 0;
  virtual Hero game_hero() = 0;
  // The hero applied to the game and told to the scripts that run.
  virtual void apply_hero(Hero hero) = 0;
  virtual bool scripts_started() = 0;
  // The mission scripts start from the save's data.
  virtual void start_scripts_from(SaveGame save) = 0;
  virtual void load_save_in_play(PlayFlags& flags, const std::filesystem::path& path) = 0;
};

// The front end starts play from the save at `path`: its hero applied, then the scripts
// started from its data when they have not started yet, else its world loaded at once.
void start_from_save(PlayFlags& flags, Config& config, const std::filesystem::path& path,
                     SaveStartCalls& calls);

}  // namespace kq::alpha
