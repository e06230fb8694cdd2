#pragma once
// The windowed launch: SDL's video started as the event loop, the window and everything the
// game needs made on the loop's first turn, the loop run until it ends, then torn down.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/app/running_game.hpp"
#include "kq-alpha/app/save_now.hpp"
#include "kq-alpha/app/window_app.hpp"
#include "kq-alpha/scene/catalogue_thread.hpp"

namespace kq::alpha {

// The world at start on the renderer, from the launch's inputs (the scene, the install, the
// sea level, the hero).
using WorldSpawn = std::function<Result<game::Game>(render::Gpu& gpu, const AppInputs& inputs)>;

// The world at start for the window's inputs, and the save in play the window writes.
// The island's catalogue thread runs `catalogue`: the install catalogue kept beside the settings
// unless a caller keeps it elsewhere.
Result<game::Game> spawn_world_at_start(
    render::Gpu& gpu, const AppInputs& inputs,
    scene::CatalogueBody catalogue = catalogue::build_catalogue);
bool save_game_in_play(game::Game& game, mission::MissionSession* session,
                       const std::filesystem::path& path);

struct WindowLaunch {
  std::filesystem::path settings_file;
  std::vector<std::string> arguments;  // the process's, the program's path left out
  WorldSpawn spawn;
  SaveNow save_now;
  // The test build's KQ_TEST_TICKS: the loop closes once that many ticks have run.
  std::optional<std::uint64_t> tick_limit;
  // The test build's KQ_TEST_KEYS: the keys a test types, by frame.
  std::vector<ScriptedEvent> script;
};

// The launch's outcome: the window library's failure to start, or the outcome the loop left.
Result<void> run_game_window(AppInputs inputs, WindowLaunch launch);

// KQ_TEST_TICKS as a tick count; none when unset or not a decimal count.
std::optional<std::uint64_t> test_tick_limit(const std::optional<std::string>& value);

}  // namespace kq::alpha
