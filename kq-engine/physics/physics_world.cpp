/*
 * Keeps the world's own records in line with the bodies held by the rigid engine. Placed objects
 * are found by owner through maps that lead both ways between owner and handle, so adding and
 * removing must touch them together. Loose bodies are found by their index in a list, and removal
 * marks the slot instead of erasing it, so other indices stay good. Lookups answer with an empty
 * value, a null pointer or kNoOwner when nothing matches.
 */
#include "kq-engine/physics/physics_world.hpp"

#include <algorithm>

namespace kq::engine {

namespace {

// The engine's default material for placed objects.
constexpr float kObjectFriction = 0.5f;
constexpr float kPieceFriction = 0.8f;
constexpr float kPieceDamping = 0.2f;

}  // namespace

PhysicsWorld new_physics_world() { return PhysicsWorld{}; }

// An earlier body of the same owner goes first, so an owner has one at most. Without a shape the
// call amounts to a removal.
void add_object_body(PhysicsWorld& world, const ColliderOwner& owner,
                     std::shared_ptr<const ModelCollision> collision, const Vec3& translation,
                     const Quat& rotation) {
  remove_object_body(world, owner);
  if (!collision || !collision->shape) return;
  const EngineHandle h = world.engine->add_fixed(
      collision->shape, Isometry{rotation, translation}, kObjectFriction, 0, kObjectGroups);
  world.object_colliders[owner] = h;
  world.collider_owners[h] = owner;
  // The surface entry exists only for models with material runs. Moving the pointer in keeps the
  // collision data alive for as long as the entry, and has to come after the shape was used.
  if (collision->material_runs && !collision->material_runs->empty()) {
    world.collider_surfaces[h] = std::move(collision);
  }
}

std::optional<EngineHandle> find_object_body(const PhysicsWorld& world, const ColliderOwner& owner) {
  const auto it = world.object_colliders.find(owner);
  if (it == world.object_colliders.end()) return std::nullopt;
  return it->second;
}

void remove_object_body(PhysicsWorld& world, const ColliderOwner& owner) {
  const auto it = world.object_colliders.find(owner);
  if (it == world.object_colliders.end()) return;
  // The handle is copied out before the erase, which invalidates the iterator.
  const EngineHandle h = it->second;
  world.object_colliders.erase(it);
  world.collider_owners.erase(h);
  world.collider_surfaces.erase(h);
  world.engine->remove(h);
}

ColliderOwner collider_owner(const PhysicsWorld& world, EngineHandle collider) {
  const auto it = world.collider_owners.find(collider);
  return it == world.collider_owners.end() ? kNoOwner : it->second;
}

std::uint32_t spawn_dynamic_body(PhysicsWorld& world, const PieceShape& piece,
                                 const Mat4& world_matrix, const Vec3& linear_velocity,
                                 const Vec3& angular_velocity, CollisionGroups groups) {
  // The matrix is split because a rigid body takes only rotation and position.
  const MatrixParts parts = decompose_matrix(world_matrix);  // the scale is not used
  BodyDesc desc;
  desc.pose = isometry_from_parts(parts.rotation, parts.translation);
  // The collider sits at the body's origin, so the body's pose is also the piece's placement.
  desc.colliders.push_back({piece.shape, Isometry{}});
  desc.mass = shape_mass_properties(*piece.shape, Isometry{}, piece.mass);
  desc.linear_velocity = linear_velocity;
  desc.angular_velocity = angular_velocity;
  desc.linear_damping = kPieceDamping;
  desc.angular_damping = kPieceDamping;
  desc.gravity_scale = 1;
  desc.friction = kPieceFriction;
  desc.groups = groups;
  const EngineHandle h = world.engine->add_body(desc);
  world.dynamic_bodies.push_back({1, h});
  // The index stands for the body from here on; prop_body_handle and remove_prop_body take it.
  return static_cast<std::uint32_t>(world.dynamic_bodies.size() - 1);
}

std::uint32_t spawn_shard_body(PhysicsWorld& world, const PieceShape& piece,
                               const Mat4& world_matrix, const Vec3& linear_velocity,
                               const Vec3& angular_velocity) {
  // Shards and debris differ only in their collision groups.
  return spawn_dynamic_body(world, piece, world_matrix, linear_velocity, angular_velocity,
                            kShardGroups);
}

std::uint32_t spawn_debris_body(PhysicsWorld& world, const PieceShape& piece,
                                const Mat4& world_matrix, const Vec3& linear_velocity,
                                const Vec3& angular_velocity) {
  return spawn_dynamic_body(world, piece, world_matrix, linear_velocity, angular_velocity,
                            kDebrisGroups);
}

std::optional<EngineHandle> prop_body_handle(const PhysicsWorld& world, std::uint32_t index) {
  // An index past the end and a slot already freed are treated alike.
  if (index >= world.dynamic_bodies.size() || world.dynamic_bodies[index].present != 1) {
    return std::nullopt;
  }
  return world.dynamic_bodies[index].body;
}

std::optional<Mat4> body_matrix(const PhysicsWorld& world, EngineHandle body) {
  const auto pose = world.engine->pose(body);
  if (!pose) return std::nullopt;
  // Holds rotation and translation only; a scale in the matrix the body was spawned from has to be
  // put back by whoever draws it.
  return isometry_matrix(*pose);
}

std::optional<Mat4> prop_body_matrix(const PhysicsWorld& world, std::uint32_t index) {
  const auto h = prop_body_handle(world, index);
  return h ? body_matrix(world, *h) : std::nullopt;
}

std::optional<std::pair<Vec3, Vec3>> prop_body_velocity(const PhysicsWorld& world,
                                                        std::uint32_t index) {
  const auto h = prop_body_handle(world, index);
  // The slot may still name a handle that the engine no longer holds, so that is checked before
  // the velocities are read.
  if (!h || !world.engine->contains(*h)) return std::nullopt;
  return std::pair{world.engine->linear_velocity(*h), world.engine->angular_velocity(*h)};
}

void remove_prop_body(PhysicsWorld& world, std::uint32_t index) {
  if (index >= world.dynamic_bodies.size()) return;
  DynamicBodySlot& slot = world.dynamic_bodies[index];
  // Remembered before the slot is cleared, so a second call for the same index does not remove the
  // handle again.
  const bool was = slot.present == 1;
  slot.present = 0;
  if (was) world.engine->remove(slot.body);
}

std::optional<float> water_height(const PhysicsWorld& world, float x, float z) {
  // The higher of the two surfaces counts: water at 3 over a sea at 0 gives 3. Where the water
  // data has nothing at the point, the sea level alone answers, and that may be empty.
  if (world.water) {
    const auto h = assets::water_height_at(*world.water, x, z);
    if (!h) return world.sea_level;
    return world.sea_level ? std::max(*h, *world.sea_level) : *h;
  }
  return world.sea_level;
}

// The id is the place in world.vehicles, and a slot that is not live counts as missing. The
// pointer leads into that array, so it should not be kept while vehicles are added.
VehicleBody* find_vehicle(PhysicsWorld& world, std::uint32_t id) {
  return id < world.vehicles.size() && world.vehicles[id].live ? &world.vehicles[id] : nullptr;
}
const VehicleBody* find_vehicle(const PhysicsWorld& world, std::uint32_t id) {
  return id < world.vehicles.size() && world.vehicles[id].live ? &world.vehicles[id] : nullptr;
}
// Follows the same rule as find_vehicle, for ragdolls: a free slot gives null.
Ragdoll* find_ragdoll(PhysicsWorld& world, std::uint32_t id) {
  return id < world.ragdolls.size() && world.ragdolls[id].live ? &world.ragdolls[id] : nullptr;
}
const Ragdoll* find_ragdoll(const PhysicsWorld& world, std::uint32_t id) {
  return id < world.ragdolls.size() && world.ragdolls[id].live ? &world.ragdolls[id] : nullptr;
}

}  // namespace kq::engine
