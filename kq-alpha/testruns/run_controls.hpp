#pragma once
// What the scenario runs share to steer her: her controls while aiming (with a weapon chosen
// and the trigger held, or not), turning her view onto a point, a sixteenth of a turn for
// stepping round a target, and a point as its three coordinates for the lines.
#include <array>
#include <cstdint>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/game/step_world.hpp"
#include "kq-alpha/player/hero_camera.hpp"
#include "kq-alpha/player/hero_controls.hpp"

namespace kq::alpha::testruns {

inline constexpr float kTurn = 6.2831855f;
inline constexpr float kTurnShare = 0.0625f;

inline std::array<float, 3> shown(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

inline player::HeroControls aiming(std::uint8_t slot = player::kNoSlot, bool fire = false) {
  player::HeroControls c = game::neutral_controls();
  c.aim = true;
  c.fire = fire;
  c.weapon_slot = slot;
  return c;
}

inline void aim_her_at(game::Game& game, const engine::Vec3& point) {
  if (game.scene.hero) player::aim_camera_at_point(*game.scene.hero, point);
}

}  // namespace kq::alpha::testruns
