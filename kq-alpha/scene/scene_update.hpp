#pragma once
// The world step's last phase ("game: scene"): the scene's falling chunks move, land and age
// out, and their missing models are asked for. The vehicles' damage models, debris pieces and
// wreck throws (debris_pieces.hpp, wreck_chunks.hpp) join this phase with the vehicles in play.
#include "kq-alpha/scene/scene_state.hpp"

namespace kq::alpha::scene {

// Nothing happens without a streamed world. `dt` is the step in seconds (1/60 in play).
void update_scene(SceneState& scene, float dt);

}  // namespace kq::alpha::scene
