#pragma once
// Moving people safely and keeping their bodies on the ground or in the water: the water check
// with its hysteresis and the swimmers' shore search, the guarded move that keeps walkers out
// of deep water, the landing of new or slid people, and the turning, gait and animation speed
// that follow every move.
#include <optional>

#include "kq-alpha/npc/people_state.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::npc {

// What the water check leaves of a person's turn.
enum class WaterTurn { OnFoot, Ended };
WaterTurn water_check(PersonState& person, const engine::PhysicsWorld& world, float dt);

// The kinematic move, undone when it leads into deep water.
void guarded_move(const engine::PhysicsWorld& world, PersonState& person, const Vec3& wanted,
                  float dt);

// The yaw turned toward `wanted` by at most 6 rad/s.
void turn_person(PersonState& person, float wanted, float dt);
// Idle below 0.3 m/s, Run above 2.5 m/s, else Walk.
std::uint8_t person_gait(float speed);
// The facing after a move (its own when it stands), the gait, and the animation by the gait
// clip's speed.
void face_and_animate(PersonState& person, std::optional<float> standing_yaw, float dt);
// Sets the gait (through the figure's gait for a hostile person), then advances by dt × the
// gait clip's speed factor.
void animate_gait(PersonState& person, std::uint8_t gait, std::uint8_t stance, float dt);
// Collects the events over dt (the 16 newest kept) and advances the player.
void advance_person(PersonState& person, float dt);

// Puts a new or slid person on the ground; a far-despawn rider over deep water floats.
void land_person(PersonState& person, const engine::PhysicsWorld& world);

float horizontal_speed(const Vec3& v);

}  // namespace kq::alpha::npc
