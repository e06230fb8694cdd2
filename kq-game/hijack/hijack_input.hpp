#pragma once
// The hijack minigames: "press", "tap", "hold" and "alternate" events judged against the logged
// controller inputs and the held controls, and the prompt the game draws for a live one.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <lua5.1/lua.hpp>

#include "kq-game/events/event_world.hpp"
#include "kq-game/events/events.hpp"

namespace kq::game {

// A minigame event's argument table, fields 2 to 5.
struct MinigameArgs {
  std::optional<double> limit;           // 2: seconds from the start
  std::optional<std::string> kind;       // 3: as written
  std::optional<std::uint32_t> control;  // 4: the control asked for (alternate: the first)
  std::optional<double> fifth;           // 5: hold seconds, or alternate's second control
};
// Reads the fields of the table at `index` (raw reads); a number field counts only as a number.
MinigameArgs read_minigame_args(lua_State* L, int index);

struct MinigameNotice {
  std::string name;  // "update", "success", "failed", "timeout"
  std::optional<double> number;
  friend bool operator==(const MinigameNotice&, const MinigameNotice&) = default;
};

struct MinigameStep {
  std::optional<std::uint32_t> last_alternate;
  std::vector<MinigameNotice> notices;
  std::size_t log_position = 0;  // where the next step starts reading
  bool done = false;
};

// Held since `time`; pressing a held control again keeps its earlier time.
void update_held_inputs(std::map<std::uint32_t, double>& held, std::uint32_t control, bool is_held,
                        double time);

// One step of one minigame. Without a previous position the step reads the inputs logged at or
// after the start; with one, what was logged since.
MinigameStep dispatch_hijack_input_event(const MinigameArgs& args, double start, double now,
                                         std::optional<std::size_t> previous_position,
                                         std::optional<std::uint32_t> last_alternate,
                                         const EventWorld& world);

// The minigame events' handler of every host: its memo keeps the log position and the last
// alternate input between steps.
MinigameHandler hijack_minigame_handler();

struct MinigamePrompt {
  std::string kind;  // lower case
  std::vector<std::uint32_t> controls;
  std::optional<double> hold_seconds;
  double seconds_left = 0;
  friend bool operator==(const MinigamePrompt&, const MinigamePrompt&) = default;
};
// None when the kind is not a text or the time limit not a number.
std::optional<MinigamePrompt> minigame_prompt(const MinigameArgs& args, double elapsed);

}  // namespace kq::game
