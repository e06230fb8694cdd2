#pragma once
// The HUD's game values, gathered once a frame on the game thread: her health, position and
// heading, the person under the reticle, her weapon and the vehicle's gun, the scope or the
// binoculars and the hits she took. The frame adds the rest of the request before it is sent.
#include <array>
#include <optional>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/gamehud/hud_thread_request.hpp"

namespace kq::alpha {

// A fresh request with the game's values and every other field at its none value. Takes the
// hits she took since the last call, leaving the game's list empty.
gamehud::HudRequest gather_hud_values(game::Game& game);

// The reticle target's (mark, health, maximum health) for a person under the reticle: the mark
// is -1 while the person is hostile and fighting, the healths rounded (the maximum at least 1,
// the health within 0 and the maximum).
std::array<std::int32_t, 3> reticle_target_of(const npc::PersonState& person);

// Degrees from her (x, z) towards a hit's source, 0 straight ahead on +z and 270 on +x; 0
// without a source or for a source at her feet.
float hit_direction(float x0, float z0, const std::optional<engine::Vec3>& source);

// A heading in degrees brought into [-180, 180).
float signed_heading(float degrees);

}  // namespace kq::alpha
