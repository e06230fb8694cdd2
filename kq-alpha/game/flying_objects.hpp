#pragma once
// The two world-step helpers for things that move by themselves: aircraft flying straight
// over a target and ordnance in flight (with their arrivals and impacts, which the world step
// takes and acts on), and the player's grapple line (the hook flying to a helicopter's
// entrance, then her being reeled to it). Both are plain updates of records kept in the game.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kq-alpha/game/game.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::game {

// A flyover is dropped this far past its target; a round that never bursts lives this long.
inline constexpr float kFlyoverTrail = 1500.0f;  // m
inline constexpr float kRoundLifetime = 30.0f;   // s

void step_flyovers(FlyingObjects& state, const engine::PhysicsWorld& physics, float dt);

// Her hand is this far above her feet, and she arrives this far below the entrance.
inline constexpr float kGrappleHandHeight = 1.3f;

GrappleOutcome step_grapple_hook(GrappleRecord& grapple, Game& game, float dt);

// The world step's line for an outcome, without its line ending; empty for nothing to report.
std::string grapple_outcome_line(const GrappleOutcome& outcome);

}  // namespace kq::alpha::game
