#pragma once
// The runs that aim the free camera at something for the picture and say what it is: the
// look-pickup run of --look-pickup, which looks down on the pickup lying nearest her, and the
// words of a mission marker's text.
#include <string>
#include <string_view>

#include "kq-alpha/game/game.hpp"

namespace kq::alpha::testruns {

inline constexpr float kNearPickupPerson = 3.0f;  // m: a person this near a pickup is named
inline constexpr float kPickupRaise = 0.2f;       // m the view aims above the pickup

// The marker's text without its leading "HUD_objective_" prefixes, underscores as blanks.
std::string objective_text_after_marker(std::string_view text);

// The free camera at `eye` looking at `target`, and the view handed to it.
void aim_free_camera(game::Game& game, const engine::Vec3& eye, const engine::Vec3& target);

// Puts the view `metres` above the pickup nearest her, looking down at it from her side, and
// logs the pickup and the person nearest it. Plays no ticks.
void run_look_pickup_shot(game::Game& game, float metres);

}  // namespace kq::alpha::testruns
