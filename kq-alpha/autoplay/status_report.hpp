#pragma once
// The self-play driver's three report lines, every 15 s of its clock: where she is and what she
// is about, how the shooting goes, and how the people around her behave.
#include <array>
#include <string>

#include "kq-alpha/autoplay/autoplay_state.hpp"
#include "kq-alpha/game/game.hpp"

namespace kq::alpha::autoplay {

// The status, tally and checks lines, in that order.
std::array<std::string, 3> status_report_lines(const AutoplayState& state, const game::Game& game);

// The game's accumulated soldier-seconds near her and its people checks, as the report lines
// (here and after the contract) print them.
std::string soldier_seconds_text(const game::Game& game);
std::string people_checks_text(const game::Game& game);

}  // namespace kq::alpha::autoplay
