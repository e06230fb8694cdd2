#pragma once
// The self-play driver's fighting goals: a person shot on foot or from her vehicle, a target
// blown up with the launcher or C4.
#include <cstddef>
#include <cstdint>

#include "kq-alpha/autoplay/autoplay_state.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/player/hero_controls.hpp"

namespace kq::alpha::autoplay {

void shoot_person(AutoplayState& state, player::HeroControls& controls, game::Game& game, std::size_t person,
                  float step);
void blow_up(AutoplayState& state, player::HeroControls& controls, game::Game& game, std::uint32_t guid,
             const Vec3& target, float step);
void fight_from_vehicle(AutoplayState& state, player::HeroControls& controls, game::Game& game, std::size_t vehicle,
                        const Vec3& target, float step);

}  // namespace kq::alpha::autoplay
