#pragma once
// The one physical simulation of the streamed island: the rigid-body engine plus what the game
// keeps on top of it: placed-object colliders by owner key, the reverse map used to give query
// results their meaning, material runs for shots, the sea level and water grid, and three slot
// lists (vehicles, ragdolls, dynamic bodies) whose positions are the ids the game holds. Ids
// are never reused while the world lives; an unknown or freed id gives a neutral answer.
// Single-threaded: the world belongs to the game's thread.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kq-assets/model/water.hpp"
#include "kq-engine/physics/collision.hpp"
#include "kq-engine/physics/physics_math.hpp"
#include "kq-engine/physics/rigid_engine.hpp"
#include "kq-engine/templates/vehicle_physics_template.hpp"

namespace kq::engine {

// Who a static collider belongs to. Kinds 0, 1 and 3 use `id`; kind 2 also `sub_id`.
struct ColliderOwner {
  std::uint32_t kind = 0xFFFFFFFF;  // 0xFFFFFFFF: none
  std::uint32_t id = 0;
  std::uint32_t sub_id = 0;
  friend bool operator==(const ColliderOwner& a, const ColliderOwner& b) {
    return a.kind == b.kind && a.id == b.id && (a.kind != 2 || a.sub_id == b.sub_id);
  }
};
inline constexpr ColliderOwner kNoOwner{};
struct ColliderOwnerHash {
  std::size_t operator()(const ColliderOwner& o) const {
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    };
    mix(o.kind);
    mix(o.id);
    if (o.kind == 2) mix(o.sub_id);
    return static_cast<std::size_t>(h);
  }
};

// The collision groups of every kind of body.
inline constexpr CollisionGroups kObjectGroups{0xFFFFFFFF, 0xFFFFFFFF};
inline constexpr CollisionGroups kRagdollGroups{0x2, 0xFFFFFFFD};
inline constexpr CollisionGroups kShardGroups{0x4, 0xFFFFFFF3};
inline constexpr CollisionGroups kChassisGroups{0x8, 0xFFFFFFFF};
inline constexpr CollisionGroups kDebrisGroups{0x10, 0xFFFFFFE1};

// The settings of every character move; lengths in metres.
struct CharacterControllerSettings {
  float offset = 0.02f;
  bool autostep = true;
  float max_step_height = 0.5f;
  float min_step_width = 0.2f;
  bool step_onto_dynamic = true;
  float snap_to_ground = 0.3f;
  Vec3 up{0, 1, 0};
  float max_climb_slope = 0.8726646f;  // 50 degrees
  float min_slide_slope = 0.8726646f;
  float normal_nudge = 0.0001f;
  bool slide = true;
};

struct DynamicBodySlot {
  std::uint32_t present = 0;
  EngineHandle body;
};

// A vehicle's wheel as the rig gives it.
struct RigWheel {
  Vec3 centre{0, 0, 0};
  float radius = 0;
  float width = 0;
  std::uint8_t steered = 0;
};

struct RigBox {
  Vec3 min{0, 0, 0};
  Vec3 max{0, 0, 0};
};

// What a vehicle body reads of its drivable rig. The rig (built from the vehicle model) fills
// it; the template values come from the vehicle's physics template.
struct VehicleRigView {
  std::string drivable_kind;
  RigBox hull_box;
  std::vector<RigWheel> wheels;
  float mass = 0;
  bool tracked = false;
  std::optional<RigBox> turret_box;
  const VehiclePhysicsTemplate* template_block = nullptr;  // none: no template values
};

struct BoatInput {
  float throttle = 0;
  float steering = 0;
  std::uint8_t brake = 0;
  std::uint8_t idle = 0;
};

struct HeliInput {
  float climb = 0;
  float forward = 0;
  float turn = 0;
};

struct VehicleBody {
  bool live = true;
  std::optional<BikeTuning> bike;
  Vec3 inertia_per_mass{0, 0, 0};
  std::optional<Gearbox> gearbox;
  std::optional<TorqueCurve> torque_curve;
  std::optional<Handling> handling;
  EngineHandle chassis;
  std::uint32_t controller = 0;  // the engine's ray-cast vehicle
  std::vector<std::uint8_t> steered_wheels;
  std::optional<std::vector<Vec3>> hull_points;
  BoatInput boat_input;
  BoatTuning boat;
  FlightTuning helicopter;
  HeliInput heli_input;
  std::uint8_t heli_brake = 0;
  std::uint8_t heli_state = 2;  // 0 flying, 1 engine off, 2 not a helicopter
  float mass = 0;
  float max_speed = 0;
  float max_reverse_speed = 0;
  std::uint32_t gear = 0;
  float shift_timer = 0;
  float steering = 0;
  Vec3 velocity_before_step{0, 0, 0};
  bool tracked = false;
  bool brake_lights = false;
  bool wrecked = false;
  bool parked = false;
};

struct BoneBody {
  std::uint32_t present = 0;
  EngineHandle body;
};

struct LooseBone {
  std::uint32_t bone = 0;
  std::uint32_t root = 0;
  Mat4 offset{1.0f};
};

struct Tether {
  std::uint32_t bone = 0;
  std::uint32_t carrier = 0;
  Vec3 anchor{0, 0, 0};
};

struct Ragdoll {
  bool live = true;
  std::vector<std::optional<std::uint32_t>> bones;
  std::vector<Mat4> local_matrices;
  std::vector<BoneBody> bone_bodies;
  std::vector<LooseBone> loose_bones;
  std::vector<Tether> tethers;
};

struct PhysicsWorld {
  CharacterControllerSettings controller;
  std::unique_ptr<RigidEngine> engine = std::make_unique<RigidEngine>();
  float step_length = 1.0f / 60.0f;  // written by every step
  std::unordered_map<ColliderOwner, EngineHandle, ColliderOwnerHash> object_colliders;
  std::unordered_map<EngineHandle, ColliderOwner, EngineHandleHash> collider_owners;
  std::unordered_map<EngineHandle, std::shared_ptr<const ModelCollision>, EngineHandleHash>
      collider_surfaces;
  std::optional<float> sea_level;
  std::vector<VehicleBody> vehicles;
  std::vector<Ragdoll> ragdolls;
  std::vector<DynamicBodySlot> dynamic_bodies;
  std::shared_ptr<const assets::WaterGrid> water;
};

PhysicsWorld new_physics_world();

void add_object_body(PhysicsWorld& world, const ColliderOwner& owner,
                     std::shared_ptr<const ModelCollision> collision, const Vec3& translation,
                     const Quat& rotation);
std::optional<EngineHandle> find_object_body(const PhysicsWorld& world, const ColliderOwner& owner);
void remove_object_body(PhysicsWorld& world, const ColliderOwner& owner);
// The owner of a collider; kind 0xFFFFFFFF when it has none.
ColliderOwner collider_owner(const PhysicsWorld& world, EngineHandle collider);

std::uint32_t spawn_dynamic_body(PhysicsWorld& world, const PieceShape& piece,
                                 const Mat4& world_matrix, const Vec3& linear_velocity,
                                 const Vec3& angular_velocity, CollisionGroups groups);
std::uint32_t spawn_shard_body(PhysicsWorld& world, const PieceShape& piece,
                               const Mat4& world_matrix, const Vec3& linear_velocity,
                               const Vec3& angular_velocity);
std::uint32_t spawn_debris_body(PhysicsWorld& world, const PieceShape& piece,
                                const Mat4& world_matrix, const Vec3& linear_velocity,
                                const Vec3& angular_velocity);
std::optional<Mat4> prop_body_matrix(const PhysicsWorld& world, std::uint32_t index);
std::optional<std::pair<Vec3, Vec3>> prop_body_velocity(const PhysicsWorld& world,
                                                        std::uint32_t index);
void remove_prop_body(PhysicsWorld& world, std::uint32_t index);
// The live body of a dynamic-body index, or none.
std::optional<EngineHandle> prop_body_handle(const PhysicsWorld& world, std::uint32_t index);

std::optional<float> water_height(const PhysicsWorld& world, float x, float z);

// The live vehicle or ragdoll of an id, or none.
VehicleBody* find_vehicle(PhysicsWorld& world, std::uint32_t id);
const VehicleBody* find_vehicle(const PhysicsWorld& world, std::uint32_t id);
Ragdoll* find_ragdoll(PhysicsWorld& world, std::uint32_t id);
const Ragdoll* find_ragdoll(const PhysicsWorld& world, std::uint32_t id);

// The pose of a body as a matrix (rotation, translation in the last column).
std::optional<Mat4> body_matrix(const PhysicsWorld& world, EngineHandle body);

}  // namespace kq::engine
