#pragma once
// The damage tests the drive run ends with: --wreck turns her vehicle into a wreck while it
// still moves and watches it come to rest for four seconds; --shoot-up stops it and puts
// rifle rounds into the parts of its damage model one after another, then says which parts
// changed state and what its health became.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kq-alpha/game/game.hpp"

namespace kq::alpha::testruns {

inline constexpr std::uint32_t kWreckWatchTicks = 240;
inline constexpr float kStoppedSpeed = 0.3f;  // m/s
inline constexpr std::uint32_t kShootUpSettleTicks = 60, kShootUpAfterTicks = 300;
inline constexpr float kShootUpRoundDamage = 9.0f;

// The stop text: "after {:.1} s" with the stop time, else "never".
std::string stop_text(std::optional<float> stopped_after);

// With her in a vehicle with a body and a known matrix: the wreck, the watch and its line;
// otherwise nothing.
void wreck_and_watch(game::Game& game);

// The centres of the parts a round can hit: each part's box centre in part order, leaving out
// the part its damage state keeps from hits and parts without a box.
std::vector<engine::Vec3> parts_to_hit(const traffic::VehicleInPlay& vehicle);

// The damage taken after one round: it grows by the round times the bullet scale (0 without
// one) but stays at least 1 below the vehicle's health, so rounds alone never wreck it.
float damage_after_round(const traffic::VehicleInPlay& vehicle);

// The health percentage of the report: 0 when wrecked, else what is left of its health, 0..100.
float health_percent(const traffic::VehicleInPlay& vehicle);

// --shoot-up with `rounds`: the brake, the rounds over the parts, five seconds and the report.
void shoot_up(game::Game& game, std::uint32_t rounds);

}  // namespace kq::alpha::testruns
