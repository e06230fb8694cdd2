#pragma once
// The height of the ground or the sea under a point: the terrain cells' surface, raised to
// the sea level when the world has a sea.
#include <optional>

#include "kq-engine/physics/physics_world.hpp"

namespace kq::engine {

// Terrain cells are the colliders of owner kind 0; nothing else (buildings, props, vehicles)
// counts. The sea level alone where no cell lies under the point; none with neither.
std::optional<float> ground_or_sea_height(const PhysicsWorld& world, float x, float z);

}  // namespace kq::engine
