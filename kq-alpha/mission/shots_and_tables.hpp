#pragma once
// The empty template tables used while no world is loaded, and the camera placement of the
// scripts' over-the-shoulder shots.
#include <string_view>
#include <utility>

#include "kq-alpha/mission/mission_world.hpp"

namespace kq::alpha::mission {

// Every look-up into them finds nothing.
const engine::WorldTables& empty_world_tables();
// The loaded world's tables, else the empty ones.
const engine::WorldTables& tables_or_empty(const MissionWorld& world);

// (camera, look-at) behind her, 1.1 back and 0.45 to the side the shot's name says.
std::pair<Position, Position> over_shoulder_shot(std::string_view shot, Position hero,
                                                 Position target);

}  // namespace kq::alpha::mission
