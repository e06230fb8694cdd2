#pragma once
// --look with the drive run: she stops and swings the camera that far, the turret following,
// with a line every quarter second of where the turret, the gun and the camera point;
// --gunner moves her to the next seat as the swing starts, --switch presses the weapon switch
// as a key would before it, and --fire fires at its last tick and reports the shot: the gun
// chosen, what the gun box shows and where the muzzle flash appeared.
#include <cstdint>
#include <string>

#include "kq-alpha/game/game.hpp"
#include "kq-core/numeric.hpp"

namespace kq::alpha::testruns {

inline constexpr std::uint32_t kSwingBrakeTicks = 60;
inline constexpr std::uint32_t kSwingTicks = 90;
inline constexpr std::uint32_t kSwingTurnTicks = 10;
inline constexpr std::uint32_t kSwingLineEvery = 15;

// Radians in degrees (an f32 product), for the lines.
float degrees(float radians);
// Degrees reduced modulo 360 in double precision and moved into 0..360: -30 gives 330.
double degrees_round(float degrees);

// The line of one look at the turret; empty without a vehicle she sits in.
std::string turret_line(game::Game& game);

struct SwingAsks {
  float look = 0;  // radians
  bool gunner = false;
  bool switch_weapon = false;
  bool fire = false;
};
// The swing; nothing when the angle is 0 and no shot is asked for.
void swing_turret(game::Game& game, const SwingAsks& asks);

// The gun box text of the fire report: the machine gun's rounds, the cannon's shells, or "none".
std::string gun_box_text(const traffic::VehicleInPlay& vehicle, bool machine_gun_chosen);

// The report after the shot: the gun chosen with its gun box, then where the flash appeared
// on the model and in the world; nothing while she is in no vehicle.
void drive_fire_report(game::Game& game);

}  // namespace kq::alpha::testruns
