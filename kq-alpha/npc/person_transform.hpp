#pragma once
// Where a person's body stands and faces as it is drawn and as its held weapon is placed: the
// figure turned to the person's yaw at the person's position, and a corpse without a death clip
// tipped over as it falls.
#include "kq-alpha/npc/people_state.hpp"
#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::npc {

engine::Mat4 person_world_transform(const PersonState& person);

}  // namespace kq::alpha::npc
