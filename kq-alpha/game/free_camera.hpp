#pragma once
// The developers' free camera: its per-tick step from the look totals and the held movement
// actions, and the yaw and pitch that look from one point at another.
#include "kq-alpha/game/game.hpp"
#include "kq-alpha/input/input_state.hpp"
#include "kq-alpha/settings/config.hpp"
#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::hijack {

using game::FreeCamera;

// One step: takes (and zeroes) the mouse and pad look totals, turns the camera and moves it at
// the camera speed (five times it while sprinting) along the held movement actions.
void apply_mouse_look(FreeCamera& camera, input::InputState& input, const CameraConfig& config,
                      bool mouse_steers, float step);

// The from point with the yaw and pitch that look at `to`; a point looking at itself gets 0, 0.
FreeCamera look_angles_toward(engine::Vec3 from, engine::Vec3 to);

}  // namespace kq::alpha::hijack
