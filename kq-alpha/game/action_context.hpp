#pragma once
// What the tick makes of the player's actions before the world step: the free camera switch,
// the scripts' offered action, the controls, the binoculars, the zoom toward the weapon's aim
// zoom with the scope level, and the weapon or vehicle-gun switch.
#include <cstdint>
#include <functional>
#include <optional>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/input/input_state.hpp"
#include "kq-alpha/player/hero_controls.hpp"
#include "kq-alpha/settings/config.hpp"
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

// One interactive tick: turns the player's pressed and held actions into the tick's controls
// and steps the world with them (neutral ones while the free camera flies).
void update_action_context(Game& game, input::InputState& input, const CameraConfig& camera, bool mouse_look,
                           float dt);
// The same with the world step given, so a caller can see the controls it hands on.
using WorldStepper = std::function<void(Game&, player::HeroControls&, float)>;
void update_action_context(Game& game, input::InputState& input, const CameraConfig& camera, bool mouse_look,
                           float dt, const WorldStepper& step);

// Puts her down to land again at a point through her controller: not grounded, no motion,
// the landing clocks cleared.
void put_down_to_land(player::HeroCharacter& hero, const engine::Vec3& at);

}  // namespace kq::alpha::game
