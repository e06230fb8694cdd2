#pragma once
// The outfit the scripts chose for her: taken from the session's view of the game, her model
// key set to the outfit name's hash and the people templates loaded again for her hero.
#include "kq-alpha/mission/game_mission_world.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-render/gpu.hpp"

namespace kq::alpha::mission {

// Logs "outfit: {} dressed as {}"; without a GPU her templates stay as they were. True when
// the scripts had set one.
bool dress_her_in_scripts_outfit(MissionPlay& play, alpha::game::Game& game, render::Gpu* gpu,
                                 Hero hero);

}  // namespace kq::alpha::mission
