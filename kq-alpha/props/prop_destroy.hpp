#pragma once
// Bringing a prop down for good: a prop with a wrecked look of its own collapses (its walls
// sink, its pieces fly off as debris), any other shatters; the launch of the debris and the
// repeatable numbers that vary it.
#include <array>
#include <cstdint>
#include <utility>

#include "kq-alpha/props/prop_shove.hpp"
#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::props {

using Corners = std::array<Vec3, 8>;

// A number in [0, 1] from an integer key and a stream constant, the same every time.
float prop_rand(std::uint32_t key, std::uint32_t stream);

bool destroy_prop(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                  const PropShove& shove);
// Corner i has the maximum x with bit 0 of i, y with bit 1, z with bit 2.
Corners piece_corners(const Mat4& matrix, const engine::ColliderPart& part);
// How far a piece must rise not to start inside the ground, at most 4 m.
float debris_ground_lift(const engine::PhysicsWorld& physics, const Corners& corners);
std::pair<Vec3, Vec3> debris_launch(std::uint32_t index, const Corners& corners,
                                    const Vec3& centroid, const Vec3& facing, const Vec3& from,
                                    float force);

// The collapsing walls' sink after `elapsed` seconds: min(1.25 t^2, h), h when not a number.
float sink_depth(float elapsed, float height);

}  // namespace kq::alpha::props
