#pragma once
// The gates run of --gates: each of the mission's gates (in ascending instance id) is waited
// for, what shares its box is listed, it is pictured without itself, then brought down four
// times as the satellite bomb does (its pieces as fast as in play, 0.6 and 1.6 times as fast,
// then as in play standing alone in its box) with its pieces reported 2 s and 8 s on.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kq-alpha/testruns/scenario.hpp"

namespace kq::alpha::testruns {

inline constexpr std::uint32_t kGateClass = 0x1923143c;
inline constexpr double kGateWaitCap = 120.0;  // s of the game's time, each gate
inline constexpr std::uint32_t kGateWaitTicks = 30, kGateFrameEvery = 10;
inline constexpr float kGateEyeBack = 50.0f;      // m south of the gate
inline constexpr float kGateFirstEye = 14.0f;     // m above its position
inline constexpr float kGateFirstTarget = 8.0f;   // m above its position
inline constexpr float kGateSecondEye = 6.0f;     // m above its centre
inline constexpr float kEyeOverGround = 2.0f;     // m at least
inline constexpr float kGroundProbeAbove = 200.0f, kGroundProbeReach = 400.0f;  // m
inline constexpr std::size_t kInTheWayListed = 12;
inline constexpr float kBlastBelowCentre = 0.2f;  // m
inline constexpr float kAloneShare = 0.5f;        // of a prop's box inside the gate's
inline constexpr float kFireDrop = 6.0f, kFireReach = 60.0f, kFireLift = 1.2f;  // m
inline constexpr float kGateFireTime = 40.0f;     // s, as the mission session's gate fires
inline constexpr float kRestingReach = 2.5f;      // m

struct GateTry {
  float speed = 1.0f;  // of the pieces, against play
  bool alone = false;
};
inline constexpr std::array<GateTry, 4> kGateTries{{{1.0f, false}, {0.6f, false}, {1.6f, false},
                                                   {1.0f, true}}};

// The eye raised to stand at least 2 m above the ground under it, when a ray from 200 m above
// it finds ground within 400 m.
engine::Vec3 eye_over_ground(const engine::PhysicsWorld& physics, engine::Vec3 eye);

// The ticks from the last check (or the blast) to a check time: the seconds between over the
// step, rounded.
std::uint32_t gate_check_ticks(float seconds);

// The gates of the props state, in ascending instance id.
std::vector<std::uint32_t> gates_in_play(const game::Game& game);

// A collider owner in the gates' words: what the hit would strike, and for a prop the layer
// that placed it ("no layer noted" without one).
std::string describe_gate_owner(const game::Game& game, const engine::ColliderOwner& owner);

std::expected<void, Error> run_gates_shot(ScenarioInputs& in);

}  // namespace kq::alpha::testruns
