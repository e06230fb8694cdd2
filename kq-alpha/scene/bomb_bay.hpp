#pragma once
// The bomb bay of a vehicle coming into play: the tilt-rotor the program builds in code opens
// one under its belly, loaded with the island's dumb bomb.
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/vehicle/drivable_rig.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::alpha::scene {

// The tilt-rotor's bay: the "Dumb Bomb Projectile" template with its blast, at the aircraft's
// belly, one drop a second. Any other vehicle, or an island without that template, has none
// (bomb -1).
traffic::BombBay bomb_bay_for(const engine::WorldTables* tables, const engine::DrivableRig& rig);

}  // namespace kq::alpha::scene
