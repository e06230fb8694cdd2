#pragma once
// Carrying out the scripts' requests after a script step, in four stages: the driver's own
// kinds (sound, voice, music, saves, her health, weapons and controls), free support items,
// the strike handler, then designators, effects, delivery goals, crates and the scene handler.
#include "kq-alpha/mission/mission_session.hpp"

namespace kq::alpha::mission {

namespace game = ::kq::game;

// The reserve rounds of a weapon: clips of 30 for the carbine, at most 270; else clip size
// times the rounds. In 64 bits, saturated at the 32-bit maximum.
std::uint32_t carbine_reserve(std::uint32_t clips);
std::uint32_t clip_reserve(std::uint32_t clip_size, std::uint32_t clips);

void carry_out_request(MissionSession& session, game::ScriptHost& host, MissionWorld& world,
                       const game::ScriptRequest& request);

}  // namespace kq::alpha::mission
