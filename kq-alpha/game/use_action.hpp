#pragma once
// The player-facing work of the step: the designator's input (and the controls it takes away
// from her), a press of `use` (step out, leave the gun, or leave it to the pickups), the
// vehicle she sits in or her step on foot, and her vehicle's turret turning to her view.
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/player/hero_controls.hpp"

namespace kq::alpha::game {

// What this tick's press of `use` did.
struct UseOutcome {
  bool left_to_pickups = false;  // a loose pickup was in reach: the pickups phase takes it
};

// Builds the designator's input, steps it, appends "PDA Close" when she lost control with the
// PDA open, and blanks the controls while the designator is busy.
void run_designator(Game& game, player::HeroControls& controls, float dt);

// The designator's screen is showing: the map, the wheel or the satellite's aim.
bool designator_showing(const player::DesignatorState& state);

// Only with a world and her in control, and only when `use` was pressed.
UseOutcome use_action(Game& game, const player::HeroControls& controls);

// The vehicle she drives: the one she sits in (`her_vehicle`) when her seat is its driver's.
std::optional<std::size_t> vehicle_she_drives(const Game& game);

// Her landing after her floor went, with the layer models within 40 m of her (sorted): the
// report's heading line, then one indented line per model.
std::vector<std::string> landing_report(const Game& game);

// Drives the vehicle she sits in, or steps her on foot; runs the tick's one physics step.
// After her floor went, the tick she is on the ground again logs `landing_report`.
void step_seat_or_foot(Game& game, const player::HeroControls& controls, float dt);

}  // namespace kq::alpha::game
