#pragma once
// Inside "game: on foot": the best loose pickup within her reach is taken when she walks over
// it (or pressed `use` for it, as its class asks), or reported once as left lying. One pickup
// a tick; never while she sits in a vehicle or mans a gun.
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/game/pickup_choice.hpp"

namespace kq::alpha::game {

// `use_left_to_pickups`: this tick's press of `use` found a loose pickup in reach.
void walk_over_pickups(Game& game, bool use_left_to_pickups);

// The missions code's rules for a loose pickup as the walk takes them, for the prompts that
// offer it: its classifier, the rounds its ammunition would give her, and whether she can use
// it. Without an island's tables the rules are empty and offer nothing. They read `game` when
// called, so it must outlive them.
PickupRules mission_pickup_rules(const Game& game);

}  // namespace kq::alpha::game
