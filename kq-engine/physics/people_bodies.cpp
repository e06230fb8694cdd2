/*
 * Shifts each present bone body that has a pose, leaving its rotation alone, so the ragdoll keeps
 * its posture as it moves.
 */
#include "kq-engine/physics/people_bodies.hpp"

namespace kq::engine {

void place_character_bodies(PhysicsWorld& world, std::uint32_t id, const Vec3& offset) {
  Ragdoll* r = find_ragdoll(world, id);
  if (!r) return;
  for (const BoneBody& b : r->bone_bodies) {
    if (b.present == 0) continue;
    auto pose = world.engine->pose(b.body);
    if (!pose) continue;
    pose->translation += offset;
    world.engine->set_pose(b.body, *pose);
    world.engine->wake(b.body);
  }
}

}  // namespace kq::engine
