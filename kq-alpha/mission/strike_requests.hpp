#pragma once
// The scripts' air strikes turned into pending strike records for the combat step: a flyby of
// a vehicle template from one point over another, and an ordnance released at a point.
#include "kq-alpha/mission/mission_world.hpp"

namespace kq::alpha::mission {

namespace game = ::kq::game;

inline constexpr float kDefaultLaunchSpeed = 80.0f;

// Handles `Flyby` and `Ordnance`; every other kind passes untouched. Never fails.
void apply_strike_request(StrikeState& strikes, const game::ScriptRequest& request,
                          const engine::WorldTables& tables);

}  // namespace kq::alpha::mission
