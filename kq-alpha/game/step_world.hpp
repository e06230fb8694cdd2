#pragma once
// One fixed tick of the whole game: twelve timed phases in a fixed order, each recorded in the
// thread's profile under its label after its work. Everything the step reads and changes lives
// in `Game`; the tick's controls may be made neutral before her phase reads them.
#include <chrono>
#include <functional>
#include <string_view>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/player/hero_controls.hpp"

namespace kq::alpha::game {

// Where each phase's time goes; the game records into the thread's profile.
using PhaseRecorder = std::function<void(std::string_view label, std::chrono::nanoseconds elapsed)>;

void step_world(Game& game, player::HeroControls& controls, float dt);
void step_world(Game& game, player::HeroControls& controls, float dt, const PhaseRecorder& record);

// A neutral controls record: nothing pressed or held, no weapon chosen.
inline player::HeroControls neutral_controls() { return player::HeroControls{}; }

// She is controlled by the player: a hero is placed, there is a world and the camera follows her.
bool hero_controlled(const Game& game);

// The vehicle she sits in while the camera follows her, when its index is inside the list.
std::optional<std::size_t> her_vehicle(const Game& game);

// Her armour class as the people choose their weapons by it: her vehicle's while she sits in
// one that has one (1 to 4), else 1.
std::uint32_t hero_armor_class(const Game& game);

}  // namespace kq::alpha::game
