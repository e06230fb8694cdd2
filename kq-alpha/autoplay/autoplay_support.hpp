#pragma once
// The self-play driver's satellite bomb on a gate, and its supply crates and pickups.
#include <cstdint>

#include "kq-alpha/autoplay/autoplay_state.hpp"
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/player/hero_controls.hpp"

namespace kq::alpha::autoplay {

void call_satellite_bomb(AutoplayState& state, player::HeroControls& controls, game::Game& game, const Vec3& target,
                         float step);
void open_crate(AutoplayState& state, player::HeroControls& controls, game::Game& game, std::uint32_t crate,
                float step);
void take_pickup(AutoplayState& state, player::HeroControls& controls, game::Game& game, std::uint32_t crate,
                 std::uint32_t key, const AutoplayWorld& world, float step);

}  // namespace kq::alpha::autoplay
