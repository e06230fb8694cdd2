#pragma once
// Bringing a prop down: shattering it into loose bodies, breaking one of its parts at a time
// (toppling it once nothing it stands on is left), and the shove a blow gives it.
#include <cstdint>

#include "kq-alpha/props/destruction_state.hpp"
#include "kq-alpha/props/prop_shove.hpp"
#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::props {

bool shatter_prop(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                  const Vec3& linear, const Vec3& angular);
bool break_prop_if_standing(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                            const Vec3& linear, const Vec3& angular, bool force_break);
// The shove of a blow along `direction` (any length) weighing `force` against the prop's mass.
PropShove toppling_shove(const PropsState& props, std::uint32_t id, const Vec3& direction,
                         float force);
bool topple_prop(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                 const Vec3& direction, float force);
// The hit's point is the blow's direction.
bool topple_prop_on_damage(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                           const destruct::DestructHit& hit);
bool break_prop_parts(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                      std::uint32_t part, const Vec3& direction, float force);
bool break_prop_parts_on_damage(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
                                std::uint32_t part, const destruct::DestructHit& hit);
// A copy of the set in which every part weighs `mass`.
PropPartSet pieces_with_part_mass(const PropPartSet& pieces, float mass);

}  // namespace kq::alpha::props
