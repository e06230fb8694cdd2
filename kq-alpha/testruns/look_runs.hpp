#pragma once
// The views before the picture: the runs that aim the free camera at something and say what
// it is (the mission look of --mission-look at the marker nearest her, the look-pickup of
// --look-pickup down on the pickup lying nearest her), the words of a marker's text, and the
// hits of --hit-from, which show on the HUD's hit markers.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "kq-alpha/game/game.hpp"
#include "kq-alpha/testruns/scenario.hpp"
#include "kq-core/error.hpp"

namespace kq::alpha::mission {
struct MissionSession;
}

namespace kq::alpha::testruns {

inline constexpr float kNearPickupPerson = 3.0f;  // m: a person this near a pickup is named
inline constexpr float kPickupRaise = 0.2f;       // m the view aims above the pickup
inline constexpr float kMarkerEyeRise = 0.4f;     // m up for each metre away from the marker
inline constexpr std::uint32_t kMissionLookTicks = 122;      // at least, frames at 0, 10, ..., 120
inline constexpr std::uint32_t kMissionLookDrawEvery = 10;
inline constexpr double kMissionLookCap = 60.0;              // s of the game's time
inline constexpr float kHitFromAmount = 10.0f;    // health each test hit takes (never below 1)
inline constexpr float kHitFromDistance = 10.0f;  // m from her the hit comes from
inline constexpr float kHitFromHeight = 1.2f;     // m above her feet: about her chest

// The marker's text without its leading "HUD_objective_" prefixes, underscores as blanks.
std::string objective_text_after_marker(std::string_view text);

// The free camera at `eye` looking at `target`, and the view handed to it.
void aim_free_camera(game::Game& game, const engine::Vec3& eye, const engine::Vec3& target);

// Puts the view `metres` above the pickup nearest her, looking down at it from her side, and
// logs the pickup and the person nearest it. Plays no ticks.
void run_look_pickup_shot(game::Game& game, float metres);

// Puts the view `metres` from the session's marker nearest her place, raised 0.4 m a metre,
// looking at it, and plays until the streaming around the new view has settled: at least 122
// ticks, then until nothing is pending, never past 60 s of the run clock. The error of a
// failed draw.
std::expected<void, Error> run_mission_look_shot(ScenarioInputs& in, float metres,
                                                 mission::MissionSession& session);

// Hurts her once from each bearing (degrees, 0 is +z and 90 is +x, as --face) with the test
// hit, from a point 10 m away at her chest, and logs each hit. Without her nothing happens.
void run_hit_from_shot(game::Game& game, std::span<const float> degrees);

}  // namespace kq::alpha::testruns
