#pragma once
// Her grapple line as the player fires it: the tick looks for a helicopter ahead of her and
// hooks it on `use`, and a second `use` lets go. The world step flies the hook and reels her
// in (game/flying_objects.hpp); the grapple test run fires it the same way.
#include <cstdint>
#include <string_view>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/input/input_state.hpp"

namespace kq::alpha::hijack {

// The line attaches to the vehicle in play `vehicle`: the hook leaves her hand from the next
// world step. Logs "grapple: hook fired at the {name}".
void attach_grapple_line(game::GrappleRecord& grapple, std::uint32_t vehicle, std::string_view name);

// One tick of the line. `allowed` (the program's switch or the scripts') is kept on the record;
// with it off no target is looked for, so `use` stays for the world step. With no line out,
// `use` is taken only when a helicopter lies ahead along her heading (the free camera's while
// the view does not follow her), and fires the hook at it; with a line out, `use` lets go.
// Returns whether a line is attached after the step.
bool step_grapple_line(game::Game& game, input::InputState& input, bool allowed);

}  // namespace kq::alpha::hijack
