#pragma once
// The wait the picture runs take before each world step and each frame's streaming: for the
// loads their threads still have in hand (the scene's one-job loaders, the catalogue, the
// streaming loader, the prop builders), so that each result is queued before the tick or frame
// that would take it.
#include "kq-alpha/game/game.hpp"

namespace kq::alpha::game {

// Waits until every load started so far has queued its result. A load still out after two
// minutes is a fault: it is logged once, and the process's steps then go on without waiting.
void wait_for_loads_in_flight(Game& game);

}  // namespace kq::alpha::game
