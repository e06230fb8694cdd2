#pragma once
// The menus' bridges as the HUD thread holds them, and what makes the game's own front-end
// scripts run on it: the console platform's stand-ins, the new-game choice the scripts leave,
// and the scripts' game-state requests turned into `GuiGameStateChange` events.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/gamehud/flash_gui.hpp"
#include "kq-alpha/gamehud/hud_state.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-game/gui/gui_runtime.hpp"

namespace kq::alpha::frontend {

// The script library's namespace, which this folder's code means by `game`.
namespace game = ::kq::game;

std::unique_ptr<gamehud::ShellBridge> make_shell_bridge();
std::unique_ptr<gamehud::PauseBridge> make_pause_bridge();
// The HUD thread's services as the program runs them: the Flash pass, its painter and pictures,
// and both menus' bridges.
gamehud::HudServices menu_hud_services();

// The "kq shell" snippet's text.
std::string_view shell_stand_ins_snippet();
// Runs the "kq shell" snippet, then the GUI tick twice with no time.
std::expected<void, std::string> install_shell_stand_ins(game::ScriptHost& host);
// The text the scripts left in `__kq_new_game`, taken (the global set to nil); none when it
// holds nothing readable as text.
std::optional<std::string> take_new_game_choice(lua_State* L);
// The Flash front end's "LTIStartNewGame": sets `sCharacter` to the chosen character, then hands
// the command to the scripts' callback bound for it, else to the one bound for "newGame";
// whether a callback took it.
std::expected<bool, std::string> handle_start_new_game(lua_State* L, game::gui::GuiRuntime& rt,
                                                       std::string_view character);
// The hero the choice names; a choice that names none is reported on standard error.
std::optional<Hero> hero_from_choice(std::string_view choice);
// Fires `GuiGameStateChange` (state, event) and adds its one log line.
void post_game_state_change(std::vector<std::string>& log, lua_State* L, std::string_view state,
                            std::string_view event);
// Each game-state request first exits the state before it (the slot), then enters its own.
std::vector<std::string> apply_game_state_requests(lua_State* L, const std::vector<game::ScriptRequest>& requests,
                                                   std::optional<std::string>& last_state);

}  // namespace kq::alpha::frontend
