#pragma once
// Pause, PDA toggling and the PDA stick of the game turn: the top-bar watch and its turn
// counters, TogglePDA with its diagnostic snippets, the pause event, held keys to the PDA map's
// stick, and the check of whether the PDA's script brought up its screen.
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kq-alpha/gamehud/hud_state.hpp"

namespace kq::alpha::gamehud {

// "topbar" itself, or a name of seven bytes or more that contains it.
bool names_top_bar(std::string_view name);

// (horizontal, vertical) of the held keys: W/Up +1 and S/Down -1 vertically, A/Left -1 and
// D/Right +1 horizontally, each clamped to -1..1.
std::array<float, 2> pda_stick(const std::set<std::uint32_t>& held_keys);

// Step G7: the top-bar watch, TogglePDA, then the pause change.
void run_pda_and_pause(HudState& state, const HudRequest& request, std::vector<std::string>& log);
// Step G13: the keys for the Flash movies and the PDA stick.
void run_pda_keys(HudState& state, const HudRequest& request, std::vector<std::string>& log);
// Step G17's PDA check over this turn's paint list; gives whether the HUD must draw the PDA
// screens itself.
bool check_pda(HudState& state, const HudRequest& request, const std::vector<HudPaintItem>& items,
               std::vector<std::string>& log);

}  // namespace kq::alpha::gamehud
