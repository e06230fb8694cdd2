#pragma once
// Tree heights above the ground for the stream update's census.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/world/world_records.hpp"

namespace kq::engine {

inline constexpr std::uint32_t kTreeEntityIds = 0xF0000000;

// For each tree within `radius` of the centre (3D), its height above the ground under it, from
// the engine's ray cast straight down from 100 above it over at most 300; trees without a hit
// are left out.
std::vector<float> ground_under_objects(std::span<const PlacedObject> objects, const Vec3f& centre, float radius,
                                        const PhysicsWorld& physics);
}  // namespace kq::engine
