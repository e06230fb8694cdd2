#pragma once
// The drive state line of the test drives (speed, lean, wheels, what lies ahead, how the ground
// rises, what touches the body) and the props' loading line.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kq-alpha/props/props_state.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::combat {

// The log text of what a collider owner stands for (the shell's form of a hit target).
using DescribeOwner = std::function<std::string(const engine::ColliderOwner&)>;

std::vector<std::string> describe_ahead_rays(const engine::PhysicsWorld& physics, const engine::Mat4& m,
                                             const traffic::ModelBox& box, const DescribeOwner& describe);
// The ground under the vehicle's own body is looked for past it, so a car's roof is not ground.
std::vector<std::string> describe_ground_ahead(const engine::PhysicsWorld& physics, std::uint32_t vehicle,
                                               const engine::Mat4& m, const traffic::ModelBox& box);
std::vector<std::string> describe_body_contacts(const engine::PhysicsWorld& physics, std::uint32_t vehicle,
                                                const engine::Mat4& m, const DescribeOwner& describe);
std::string describe_drive_state(const engine::PhysicsWorld& physics, std::uint32_t vehicle,
                                 const traffic::ModelBox& box, bool backing_out, const DescribeOwner& describe);
std::string write_props_status(const props::PropsStatus& status);

}  // namespace kq::alpha::combat
