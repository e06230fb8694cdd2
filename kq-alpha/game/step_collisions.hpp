#pragma once
// After the vehicles moved: what they ran into, the crashes between them, the objects that
// fall with destroyed ones along the world's destruction links, the wreck props taking over
// broken objects, the break sounds and the wrecks still waiting for their props.
#include <cstdint>
#include <set>

#include "kq-alpha/game/game.hpp"

namespace kq::alpha::game {

// With a world only.
void settle_collisions(Game& game, float dt);

// Lets what is linked to the destroyed objects fall with them: the props state's destroyed
// ids and the newly gone placed objects start the work list, taken from its end.
void follow_destruction_links(Game& game);

}  // namespace kq::alpha::game
