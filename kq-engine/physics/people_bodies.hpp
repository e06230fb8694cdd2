#pragma once
// A person's bodies moved bodily: a push left by a blast, a vehicle or a death shifts every
// rigid body of its ragdoll by the same offset.
#include <cstdint>

#include "kq-engine/physics/physics_world.hpp"

namespace kq::engine {

// Every body of the character moved by the offset and woken; an unknown or free id does
// nothing.
void place_character_bodies(PhysicsWorld& world, std::uint32_t id, const Vec3& offset);

}  // namespace kq::engine
