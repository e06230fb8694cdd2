#pragma once
// The pause menu in the game turn: the bridge bound to the scripts' "pause_menu" widget, its
// calls, the movies' commands, and the scripts' game-state and music requests.
#include <string>
#include <vector>

#include "kq-alpha/gamehud/hud_state.hpp"

namespace kq::alpha::gamehud {

// Step G14: captured inputs, binding with the first calls, the mouse pass, the Flash pass,
// the scripts' `LTILibName` calls and the Flash commands.
void run_pause_menu(HudState& state, const HudRequest& request, double step, std::vector<std::string>& log);
// Step G16: the host's queued requests.
void run_host_requests(HudState& state, std::vector<std::string>& log);
// Step G19's pause panel: the pending requests moved out.
PausePanel take_pause_panel(HudState& state);

// "Key(KeyW)" or "Mouse(WheelDown)".
std::string control_debug(const input::Control& c);

}  // namespace kq::alpha::gamehud
