#pragma once
// --look with the drive run: she stops and swings the camera that far, the turret following,
// with a line every quarter second of where the turret, the gun and the camera point;
// --gunner moves her to the next seat as the swing starts.
#include <cstdint>
#include <string>

#include "kq-alpha/game/game.hpp"

namespace kq::alpha::testruns {

inline constexpr std::uint32_t kSwingBrakeTicks = 60;
inline constexpr std::uint32_t kSwingTicks = 90;
inline constexpr std::uint32_t kSwingTurnTicks = 10;
inline constexpr std::uint32_t kSwingLineEvery = 15;
inline constexpr float kDegreesPerRadian = 57.29578f;

// Radians in degrees (an f32 product), for the lines.
float degrees(float radians);
// Degrees reduced modulo 360 in double precision and moved into 0..360: -30 gives 330.
double degrees_round(float degrees);

// The line of one look at the turret; empty without a vehicle she sits in.
std::string turret_line(game::Game& game);

// The swing by `look` radians; nothing when the angle is 0.
void swing_turret(game::Game& game, float look, bool gunner);

}  // namespace kq::alpha::testruns
