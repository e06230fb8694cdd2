#pragma once
// What the tick makes of her view before the world step: the zoom toward the weapon's aim
// zoom with the scope level, and the binoculars' level.
#include <cstdint>
#include <optional>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/player/hero_controls.hpp"
#include "kq-engine/templates/weapon_template.hpp"

namespace kq::alpha::game {

// The tick the interactive game steps by.
inline constexpr float kTickSeconds = 1.0f / 60;

// The aim settings and zoom levels of the weapon in her hands, from its template.
struct AimData {
  std::optional<engine::CameraModifier> aim;
  std::optional<engine::ScopeZoom> zoom;
};
AimData aim_data_in_hand(const Game& game);

// Moves the view zoom toward the weapon's target (min(8 dt, 1) of the way), keeps the scope
// level while she aims a scoped weapon on foot, and scales the look while aiming.
void blend_aim_zoom(Game& game, player::HeroControls& controls, std::int32_t zoom_delta, float dt);

// The binoculars' level after a tick they are up: from `level` (2 when they just came up)
// plus the zoom delta, clamped to 1..7; a weapon switch without a zoom steps it, 7 wrapping
// to 1.
std::uint8_t binocular_level_after(std::uint8_t level, bool just_up, std::int32_t zoom_delta, bool switch_pressed);

}  // namespace kq::alpha::game
