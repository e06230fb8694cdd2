#pragma once
// The GUI host's side of the missions' host functions that the HUD thread calls, and the runner
// of the program's own Lua snippets. Values reach a snippet as chunk arguments, never spliced
// into its source.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <lua5.1/lua.hpp>

#include "kq-game/host/script_host.hpp"
#include "kq-game/mission/script_events.hpp"

namespace kq::alpha::gamehud {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

using PushArgs = std::function<int(lua_State*)>;

// Loads `code` under the chunk name "=" + `label`, calls it protected with the pushed
// arguments and leaves `nresults` results on the stack; a failure gives the Lua error's text
// and leaves nothing.
std::expected<void, std::string> call_snippet(lua_State* L, std::string_view code, std::string_view label,
                                              const PushArgs& push_args = {}, int nresults = 0);

// GUI script events go through the missions' one firing operation.
using game::fire_script_event;

// The heroes' first names and short asset names by hero index (0 torben, 1 rosalyn, 2 dario).
std::string_view hero_first_name(std::uint8_t hero);
// The first name the host is set up with: hero + 1 wraps in eight bits, so no hero (255) gives
// the first entry.
std::string_view setup_first_name(std::uint8_t hero);

// Tells the scripts which hero plays: the player's character record takes the hero's short name
// and health, and the host logs a line beginning with the label.
void set_scripts_hero(game::ScriptHost& host, std::uint8_t hero, float max_health, std::string_view label);
// The text of a Lua value for log lines: "nil", "true"/"false", "lightuserdata", an
// integer's digits, other numbers and strings printed, a stub table its `__kq_stub` name, any
// other table "{}".
std::string describe_script_value(lua_State* L, int index);

}  // namespace kq::alpha::gamehud
