#pragma once
// Satellite targeting, the wedge wheel and the binoculars in the game turn.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/gamehud/hud_state.hpp"

namespace kq::alpha::gamehud {

// The wedge the marker angle (radians) lies in: 1 within 45 degrees of 180, 2 within 45 degrees
// of 0 (bounds included, the angle wrapped into [-pi, pi)), else none.
std::optional<std::uint8_t> wedge_inside(float marker_angle);

// Step G8's satellite part (after the support menu); gives false when a failure ended it.
void run_satellite(HudState& state, const HudRequest& request, double step, std::vector<std::string>& log);
// Step G8's binoculars part.
void run_binoculars(HudState& state, const HudRequest& request, std::vector<std::string>& log);
// Step G10: the wedge wheel while satellite targeting is on.
void run_wheel(HudState& state, const HudRequest& request, std::vector<std::string>& log);

}  // namespace kq::alpha::gamehud
