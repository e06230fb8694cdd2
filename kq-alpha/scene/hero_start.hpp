#pragma once
// The weapon the hero starts with: the one her object in the island's layers carries.
#include <optional>

#include "kq-alpha/scene/scene_state.hpp"
#include "kq-alpha/weapons/hero_weapon.hpp"

namespace kq::alpha::scene {

// From the weapon template of the first island object named after the chosen hero, else from
// the weapon record the object carries; none without a streamed world, such an object or a
// weapon on it.
std::optional<combat::HeroWeapon> hero_start_weapon(const SceneState& scene);

}  // namespace kq::alpha::scene
