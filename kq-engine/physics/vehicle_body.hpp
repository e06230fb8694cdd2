#pragma once
// Every vehicle in play has one entry in the world's vehicle list: a dynamic chassis with a
// hull box (and a turret box), the engine's ray-cast vehicle with one wheel per model wheel,
// and the per-class values that the step and driving read.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kq-engine/physics/physics_world.hpp"

namespace kq::engine {

inline constexpr float kWheelLift = 0.3f;  // connection points sit this far above the centre

std::uint32_t build_vehicle_body(PhysicsWorld& world, const VehicleRigView& rig,
                                 const Vec3& position, const Quat& rotation);
std::uint32_t spawn_vehicle_body(PhysicsWorld& world, const VehicleRigView& rig,
                                 const Vec3& position, float yaw);
void remove_vehicle_body(PhysicsWorld& world, std::uint32_t id);
void set_vehicle_parked(PhysicsWorld& world, std::uint32_t id, bool parked);
void right_vehicle(PhysicsWorld& world, std::uint32_t id);
void wreck_vehicle_body(PhysicsWorld& world, std::uint32_t id);
void push_vehicle(PhysicsWorld& world, std::uint32_t id, const Vec3& impulse, const Vec3& point);
void set_vehicle_velocity(PhysicsWorld& world, std::uint32_t id, const Vec3& velocity);
std::optional<Mat4> vehicle_matrix(const PhysicsWorld& world, std::uint32_t id);
Vec3 vehicle_velocity(const PhysicsWorld& world, std::uint32_t id);
Vec3 vehicle_velocity_before_step(const PhysicsWorld& world, std::uint32_t id);
float vehicle_speed(const PhysicsWorld& world, std::uint32_t id);
float vehicle_forward_speed(const PhysicsWorld& world, std::uint32_t id);
bool vehicle_engine_driven(const PhysicsWorld& world, std::uint32_t id);
std::pair<std::uint32_t, std::uint32_t> wheels_on_ground(const PhysicsWorld& world, std::uint32_t id);
std::vector<std::pair<float, float>> wheel_draw_angles(const PhysicsWorld& world, std::uint32_t id);
// How far its first wheel has rolled so far (its turned angle times its radius), metres; 0
// without wheels.
float wheels_rolled(const PhysicsWorld& world, std::uint32_t id);
std::vector<float> wheel_drop_offsets(const PhysicsWorld& world, std::uint32_t id);

}  // namespace kq::engine
