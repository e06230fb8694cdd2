#pragma once
// Inside "game: on foot": the best loose pickup within her reach is taken when she walks over
// it (or pressed `use` for it, as its class asks), or reported once as left lying. One pickup
// a tick; never while she sits in a vehicle or mans a gun.
#include "kq-alpha/game/game.hpp"

namespace kq::alpha::game {

// `use_left_to_pickups`: this tick's press of `use` found a loose pickup in reach.
void walk_over_pickups(Game& game, bool use_left_to_pickups);

}  // namespace kq::alpha::game
