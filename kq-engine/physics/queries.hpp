#pragma once
// What the game asks the physics world: rays for ground probes, sight lines and shots, a ball
// cast, a box overlap and the contact lists, all answered in the game's terms (distances along
// unit directions, owners, vehicle ids, material keys). Rays and the ball cast do not see
// ragdoll parts or debris; rays are solid.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kq-engine/physics/physics_world.hpp"

namespace kq::engine {

struct RayHit {
  float distance = 0;
  Vec3 normal{0, 0, 0};
};

struct OwnedRayHit {
  RayHit hit;
  ColliderOwner owner;
};

struct ShotHit {
  ColliderOwner owner;
  float distance = 0;
  Vec3 normal{0, 0, 0};
  std::uint32_t material = 0;
};

struct VehicleContact {
  std::uint32_t vehicle = 0;
  Vec3 point{0, 0, 0};
};

struct TouchContact {
  ColliderOwner owner;
  Vec3 point{0, 0, 0};
  Vec3 box_min{0, 0, 0};
  Vec3 box_max{0, 0, 0};
};

std::optional<RayHit> ray_cast(const PhysicsWorld& world, const Vec3& origin, const Vec3& direction,
                               float max_distance);
std::optional<OwnedRayHit> ray_cast_with_owner(const PhysicsWorld& world, const Vec3& origin,
                                               const Vec3& direction, float max_distance);
std::optional<RayHit> ray_cast_excluding_vehicle(const PhysicsWorld& world, const Vec3& origin,
                                                 const Vec3& direction, float max_distance,
                                                 std::uint32_t vehicle);
std::optional<std::pair<float, std::optional<std::uint32_t>>> ray_cast_vehicle(
    const PhysicsWorld& world, const Vec3& origin, const Vec3& direction, float max_distance,
    std::optional<std::uint32_t> leave_out);
std::optional<ShotHit> shot_ray_cast(const PhysicsWorld& world, const Vec3& origin,
                                     const Vec3& direction, float max_distance);
std::optional<float> ground_height_below(const PhysicsWorld& world, const Vec3& point,
                                         float max_distance);
std::optional<float> sphere_cast(const PhysicsWorld& world, const Vec3& origin,
                                 const Vec3& direction, float max_distance, float radius,
                                 std::optional<std::uint32_t> leave_out);
std::vector<ColliderOwner> overlapping_owners(const PhysicsWorld& world, const Mat4& object_matrix,
                                              const Vec3& box_min, const Vec3& box_max);
std::vector<ColliderOwner> vehicle_contacts(const PhysicsWorld& world, std::uint32_t vehicle);
std::vector<ColliderOwner> prop_body_contacts(const PhysicsWorld& world, std::uint32_t index);
std::vector<TouchContact> vehicle_touching_owners(const PhysicsWorld& world, std::uint32_t vehicle);
std::vector<VehicleContact> vehicle_contacts_for_damage(const PhysicsWorld& world,
                                                        std::uint32_t vehicle);

// The material key of a triangle of a surface: the last run starting at or before it.
std::uint32_t surface_material(const ModelCollision& surface, std::uint32_t triangle);

}  // namespace kq::engine
