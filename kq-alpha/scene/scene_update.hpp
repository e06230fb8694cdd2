#pragma once
// The world step's last phase ("game: scene"): the model scene's figures play on; every
// vehicle in play gets its damage model on first sight, fires its damage and destroy messages,
// turns parts that came off into flying debris and throws its wreck's chunks once; then the
// scene's chunks move, land and age out, and their missing models are asked for.
#include <cstdint>

#include "kq-alpha/scene/scene_state.hpp"
#include "kq-engine/vehicle_damage/damage_model.hpp"

namespace kq::alpha::scene {

// A vehicle without a maximum health counts as having this much.
inline constexpr float kDefaultVehicleHealth = 500.0f;

// Without a streamed world only the figures move. `dt` is the step in seconds (1/60 in play).
void update_scene(SceneState& scene, float dt);

// The sum of the first counter of every part's health entry.
std::uint32_t count_health_parts(const engine::DamageModel& model);

}  // namespace kq::alpha::scene
