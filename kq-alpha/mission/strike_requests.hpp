#pragma once
// The scripts' air strikes turned into pending strike records for the combat step: a flyby of
// a vehicle template from one point over another, and an ordnance released at a point.
#include "kq-alpha/game/flying_records.hpp"
#include "kq-alpha/mission/mission_world.hpp"

namespace kq::alpha::mission {

namespace game = ::kq::game;

inline constexpr float kDefaultLaunchSpeed = 80.0f;

// Handles `Flyby` and `Ordnance`; every other kind passes untouched. Never fails.
void apply_strike_request(StrikeState& strikes, const game::ScriptRequest& request,
                          const engine::WorldTables& tables);

// Hands the pending strikes to the game's flying objects, which fly them from the next tick
// on, and empties the two pending lists. A flyby becomes a flyover and an ordnance a round,
// both known by the request's guid, under which their arrival or burst goes back to the
// scripts. An ordnance aimed at a target homes in on it when its template can turn; its
// fuse is the request's (impact, obstructed, distance, or a named one) with the template's
// fuse time, else a named fuse's own value.
void launch_strikes(StrikeState& strikes, alpha::game::FlyingObjects& flying);

}  // namespace kq::alpha::mission
