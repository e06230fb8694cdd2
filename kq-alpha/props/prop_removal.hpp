#pragma once
// Props leaving the world or put somewhere else, with every trace of their damage: collapse,
// shards and debris with their physics bodies.
#include <cstdint>
#include <span>
#include <vector>

#include "kq-alpha/props/props_state.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::props {

void remove_prop(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id);
void remove_props(PropsState& props, engine::PhysicsWorld& physics,
                  std::span<const std::uint32_t> ids);
void remove_mission_props(PropsState& props, engine::PhysicsWorld& physics,
                          std::vector<std::uint32_t> ids);
// False when the prop is not placed or the position is not finite (nothing changes then).
bool move_prop(PropsState& props, engine::PhysicsWorld& physics, std::uint32_t id,
               const Vec3& position);

}  // namespace kq::alpha::props
