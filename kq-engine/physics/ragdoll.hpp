#pragma once
// Living people have no body: each tick they move as a kinematic capsule swept through the
// world (`character_move`). A dead one becomes a ragdoll: one small body per sizeable bone,
// ball joints between them, and tethers the step enforces; read back as bone matrices.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-engine/physics/physics_world.hpp"

namespace kq::engine {

struct CharacterMotion {
  Vec3 position{0, 0, 0};  // the feet
  float velocity_x = 0;
  float vertical_velocity = 0;
  float velocity_z = 0;
  float radius = 0.3f;
  float height = 1.8f;
  bool grounded = false;
};

struct ShapeMove {
  Vec3 translation{0, 0, 0};
  bool grounded = false;
};

// Moves a capsule (centre, radius, half segment along y) by the wanted translation with the
// world's controller settings: offset, autostep, snap to ground, slope limits, sliding.
ShapeMove move_capsule(const PhysicsWorld& world, float radius, float half_segment,
                       const Vec3& centre, const Vec3& translation);

void character_move(const PhysicsWorld& world, CharacterMotion& motion, float wanted_x,
                    float wanted_z, bool jump, float jump_speed, float dt);

std::uint32_t add_ragdoll(PhysicsWorld& world, std::span<const std::optional<std::uint32_t>> bones,
                          std::span<const Mat4> pose, const Vec3& initial_velocity);
std::optional<std::vector<Mat4>> ragdoll_bone_matrices(const PhysicsWorld& world, std::uint32_t id);
void push_ragdoll(PhysicsWorld& world, std::uint32_t id, const Vec3& velocity_change);
void remove_ragdoll(PhysicsWorld& world, std::uint32_t id);

// Step 6 of the physics step: every tether of every live ragdoll.
void enforce_ragdoll_tethers(PhysicsWorld& world);

}  // namespace kq::engine
