#pragma once
// The HUD thread's side of the mission scripts' calls into the GUI scripts: gui calls, dialog
// boxes, controller presses, HUD panel calls, and the finished calls and answers read back.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/gamehud/hud_state.hpp"

namespace kq::alpha::gamehud {

// Steps G3 to G5 of the game turn: the gui calls, the dialog-box calls, the controller presses
// with the dialog-key report, then the other HUD calls.
void run_script_calls(HudState& state, const HudRequest& request, std::vector<std::string>& log);

// Step G18: takes `__kq_hud_done` and `__kq_hud_choices` out of the globals.
void take_script_answers(lua_State* L, std::vector<std::uint32_t>& finished,
                         std::vector<std::pair<std::uint32_t, std::string>>& answers);

}  // namespace kq::alpha::gamehud
