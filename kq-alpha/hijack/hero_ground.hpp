#pragma once
// Putting the player's character back on the ground after the world under her changed (a
// layer change or a teleport), and finding the ground below her.
#include <optional>

#include "kq-alpha/player/hero_character.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::hijack {

// Leaves her alone while she stands near enough the ground (found within 0.25 m of the
// reference height F, or none found and she stands no more than 1 m over F); else resets her
// motion and animation on the spot and, when the ground G lies below her, puts her 5 cm over
// it. Answers whether she was touched.
bool settle_hero_on_ground(player::HeroCharacter& hero, bool ground_found, float ground,
                           bool standing, float reference);

// The ground height under her feet, probed from 0.5 m above them down to 60 m.
std::optional<float> ground_below_hero(const player::HeroCharacter& hero,
                                       const engine::PhysicsWorld& world);

}  // namespace kq::alpha::hijack
