#pragma once
// The scene handler: the request kinds that move, seat, kill or remove objects, steer people,
// open and shut gates, load and unload layers, set the atmosphere, start and end camera shots
// and play actions and raw clips. It reads the script host and never writes it.
#include "kq-alpha/mission/mission_session.hpp"

namespace kq::alpha::mission {

namespace game = ::kq::game;

// Jumps longer than this raise the loading screen.
inline constexpr float kLoadingScreenJump = 300.0f;
// A move to this height or below puts a vehicle out of play.
inline constexpr float kOutOfPlayHeight = -1000.0f;
inline constexpr std::uint32_t kSeatWaitTicks = 1800;

// True only when `EnterVehicle` put her at the recorded place of an object that stands for no
// vehicle template; the session's ashore watch is then opened. A `Move` of another object flags
// its host record as moved by the scripts, which places a vehicle anew from it.
bool apply_scene_request(MissionWorld& world, game::ScriptHost& host, MissionSession& session,
                         const game::ScriptRequest& request);

// Once a tick: carries out the seat held for the game's vehicle templates when they have come
// in, or when the wait for them ran out; true (and the ashore watch opened) as for
// `apply_scene_request`.
bool carry_out_held_seat(MissionWorld& world, game::ScriptHost& host, MissionSession& session);

}  // namespace kq::alpha::mission
