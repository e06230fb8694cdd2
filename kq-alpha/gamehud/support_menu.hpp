#pragma once
// The support item, the support menu and the script options mirrored into the GUI scripts.
#include <string>
#include <vector>

#include "kq-alpha/gamehud/hud_state.hpp"

namespace kq::alpha::gamehud {

// Step G8's support part; gives false when a failure skips the rest of the group (the support
// menu and satellite targeting).
bool run_support(HudState& state, const HudRequest& request, std::vector<std::string>& log);
// Step G12.
void run_script_options(HudState& state, const HudRequest& request, std::vector<std::string>& log);
// The options text: two statements setting `Sys.RumbleEnabled` and `Sys.YAxisInverted`.
std::string options_text(bool rumble, bool y_inverted);

}  // namespace kq::alpha::gamehud
