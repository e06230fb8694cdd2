#pragma once
// A player with its interpreter: the frame clock, the order of work in a frame, host calls by
// path, text fields bound to variables, and movie loads with the queued actions they bring.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "kq-assets/flash/avm1/interpreter.hpp"

namespace kq::assets::flash::avm1 {

using MovieLoader = std::function<std::optional<MovieHandle>(std::string_view name)>;

// Frames one advance runs at most; a longer backlog is dropped.
inline constexpr int kMaxFramesPerAdvance = 4;
// Passes of queued actions one load service runs at most.
inline constexpr int kMaxLoadPasses = 64;

struct ScriptedPlayer {
  std::unique_ptr<Interpreter> interpreter;
  MovieLoader loader;
  Player player;
  float accumulator = 0;
};

// `action_budget` bounds each entry of the scripts (kActionBudget for the game's movies).
ScriptedPlayer start_movie_scripts(Player player, uint64_t action_budget = kActionBudget);
int advance_player(ScriptedPlayer& sp, float dt);
ScriptValue call_movie_function(ScriptedPlayer& sp, std::string_view path, Args args);
void sync_text_variables(ScriptedPlayer& sp);
void set_loader(ScriptedPlayer& sp, MovieLoader loader);
void service_loads(ScriptedPlayer& sp);
// The movie name of a URL: after the last "/" or "\", before the first ".", lower case.
std::string movie_name_of_url(std::string_view url);

}  // namespace kq::assets::flash::avm1
