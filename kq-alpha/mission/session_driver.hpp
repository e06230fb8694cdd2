#pragma once
// The mission session driver: called once per tick, it brings the scripts up once their files
// have been read, tells the host what happened in the world, and runs the scripts at ten steps
// a second of game time, carrying out their requests after each step.
#include "kq-alpha/mission/mission_session.hpp"

namespace kq::alpha::mission {

namespace game = ::kq::game;

inline constexpr float kScriptStep = 0.1f;  // taken off the f32 step clock
inline constexpr double kHostStep = 0.1;    // the host's own clock runs in f64
inline constexpr float kLoadReportSeconds = 15.0f;
inline constexpr std::uint32_t kSkipToSpawnPoll = 600;

// `step` is the tick's step in seconds (the game passes 1/60). Failures are logged and absorbed.
void run_mission_session(MissionSession& session, MissionWorld& world, float step);

// Brings up the host from the script files; the start sequence runs and the slot becomes
// Running, or Failed with the set-up error.
void start_scripts(MissionSession& session, MissionWorld& world, game::MissionObjects objects);

// One script step: her state, flights, vehicles, the dead, support, the camera view, the
// host's update and the requests it queued.
void run_script_step(MissionSession& session, game::ScriptHost& host, MissionWorld& world);

}  // namespace kq::alpha::mission
