#pragma once
// The rigid-body engine as the physics world sees it: shapes, fixed colliders, rigid bodies,
// ball joints, the step, queries, contacts and the ray-cast vehicle. The one implementation,
// rigid_engine.cpp, runs it on Bullet (float build); nothing else includes Bullet's headers.
//
// Frames: a body's pose is the pose of its origin frame, in which its colliders, centre of mass,
// anchors and wheel connection points are given; the adapter keeps Bullet's centre-of-mass frame
// to itself. Damping is given in the form v <- v / (1 + dt d) and friction of two touching
// colliders combines as their mean.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kq-engine/physics/physics_math.hpp"

namespace kq::engine {

// An object of the engine (a fixed collider or a rigid body): its slot and that slot's
// generation. Slots are reused by the engine, but a stale handle never matches.
struct EngineHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  friend bool operator==(const EngineHandle&, const EngineHandle&) = default;
};
struct EngineHandleHash {
  std::size_t operator()(const EngineHandle& h) const {
    // One 64-bit word, hashed whole: shifting a 32-bit size_t by 32 is undefined.
    return std::hash<std::uint64_t>{}((std::uint64_t{h.generation} << 32) | h.index);
  }
};

// Membership and filter masks; two objects meet when each one's membership meets the
// other's filter.
struct CollisionGroups {
  std::uint32_t membership = 0xFFFFFFFF;
  std::uint32_t filter = 0xFFFFFFFF;
  friend bool operator==(const CollisionGroups&, const CollisionGroups&) = default;
};

inline constexpr CollisionGroups kQueryGroups{0xFFFFFFFF, 0xFFFFFFED};
inline constexpr CollisionGroups kWheelRayGroups{0xFFFFFFFF, 0xFFFFFFE9};

struct EngineShape;  // defined by the adapter
using SharedShape = std::shared_ptr<EngineShape>;

enum class ShapeKind : std::uint8_t { Box, Ball, Capsule, Mesh, Compound };

SharedShape make_box_shape(const Vec3& half_extents);
SharedShape make_ball_shape(float radius);
// A capsule along the local y axis: radius and half the length of its segment.
SharedShape make_capsule_shape(float radius, float half_segment);
// A static triangle mesh that keeps its own copy of the arrays; none when the engine refuses it.
SharedShape make_mesh_shape(std::vector<Vec3> vertices,
                            std::vector<std::array<std::uint32_t, 3>> triangles);
struct CompoundChild {
  SharedShape shape;
  Isometry place;
};
SharedShape make_compound_shape(std::vector<CompoundChild> children);

ShapeKind shape_kind(const EngineShape& shape);
// The box's half extents as the engine holds them (a box child of a compound is read through
// compound_children).
std::optional<Vec3> shape_box_half_extents(const EngineShape& shape);
std::vector<CompoundChild> compound_children(const EngineShape& shape);
// Local bounds of the shape (exact for meshes).
std::pair<Vec3, Vec3> shape_local_bounds(const EngineShape& shape);
std::uint32_t mesh_triangle_count(const EngineShape& shape);

// Mass properties of a body in its origin frame.
struct MassProperties {
  float mass = 0;
  Vec3 centre_of_mass{0, 0, 0};
  Vec3 principal_inertia{0, 0, 0};
};
// Mass properties of a solid shape of the given mass: the centre of its volume, and the
// inertia of its boxes, balls and capsules about it (a mesh gives its bounding box's).
MassProperties shape_mass_properties(const EngineShape& shape, const Isometry& place, float mass);
float shape_volume(const EngineShape& shape);

struct BodyCollider {
  SharedShape shape;
  Isometry place;  // in the body's origin frame
};

struct BodyDesc {
  Isometry pose;  // of the origin frame, in the world
  std::vector<BodyCollider> colliders;
  MassProperties mass;
  Vec3 linear_velocity{0, 0, 0};
  Vec3 angular_velocity{0, 0, 0};
  float linear_damping = 0;
  float angular_damping = 0;
  float gravity_scale = 1;
  float friction = 0.5f;
  float restitution = 0;
  CollisionGroups groups;
};

struct RayResult {
  float distance = 0;
  Vec3 normal{0, 0, 0};
  EngineHandle object;
  // The hit triangle of a mesh, raised by the mesh's triangle count on a back face; none for
  // other shapes.
  std::optional<std::uint32_t> triangle;
};

struct SweepResult {
  float fraction = 0;  // of the swept translation
  Vec3 normal{0, 0, 0};  // on the hit object, towards the moving shape
  Vec3 point{0, 0, 0};
  EngineHandle object;
  bool dynamic = false;
};

struct ShapeContact {
  Vec3 normal{0, 0, 0};  // from the other object towards the tested shape
  float distance = 0;    // negative when penetrating
  EngineHandle object;
};

struct ContactPoint {
  Vec3 point_on_self{0, 0, 0};  // world
  float distance = 0;
};
// The contacts of one object with one other object: every manifold between them.
struct ContactPair {
  EngineHandle other;
  std::vector<std::vector<ContactPoint>> manifolds;
};

struct WheelDesc {
  Vec3 connection{0, 0, 0};  // in the chassis' origin frame
  Vec3 direction{0, -1, 0};
  Vec3 axle{-1, 0, 0};
  float rest_length = 0;
  float radius = 0;
  float stiffness = 0;
  float compression = 0;
  float damping = 0;
  float max_travel = 0;  // metres
  float friction_slip = 0;
  float max_force = 0;
};

struct WheelState {
  WheelDesc desc;
  bool in_contact = false;
  float suspension_length = 0;
  float steering = 0;
  float rotation = 0;
  float engine_force = 0;
  float brake = 0;
};

class RigidEngine {
 public:
  RigidEngine();
  ~RigidEngine();
  RigidEngine(const RigidEngine&) = delete;
  RigidEngine& operator=(const RigidEngine&) = delete;

  // Objects.
  EngineHandle add_fixed(const SharedShape& shape, const Isometry& pose, float friction,
                         float restitution, CollisionGroups groups);
  EngineHandle add_body(const BodyDesc& desc);
  // Removes the object with its joints (joints first); a stale handle does nothing.
  void remove(EngineHandle h);
  bool contains(EngineHandle h) const;
  bool is_body(EngineHandle h) const;

  std::optional<Isometry> pose(EngineHandle h) const;  // origin frame
  void set_pose(EngineHandle h, const Isometry& pose);
  Vec3 linear_velocity(EngineHandle h) const;
  Vec3 angular_velocity(EngineHandle h) const;
  // Setting a velocity wakes the body.
  void set_linear_velocity(EngineHandle h, const Vec3& v);
  void set_angular_velocity(EngineHandle h, const Vec3& w);
  void apply_impulse(EngineHandle h, const Vec3& impulse, const Vec3& world_point);
  void wake(EngineHandle h);
  bool is_dynamic(EngineHandle h) const;
  // Fixed keeps the body in place with zero velocity; dynamic restores its mass.
  void set_fixed(EngineHandle h, bool fixed, bool wake);
  float gravity_scale(EngineHandle h) const;
  void set_gravity_scale(EngineHandle h, float scale);
  void set_damping(EngineHandle h, float linear, float angular);
  std::pair<float, float> damping(EngineHandle h) const;  // as given
  // The damping Bullet applies for a step of dt (read back for tests).
  std::pair<float, float> engine_damping(EngineHandle h) const;
  void set_friction(EngineHandle h, float friction);
  float friction(EngineHandle h) const;
  CollisionGroups groups(EngineHandle h) const;
  std::optional<MassProperties> mass_properties(EngineHandle h) const;
  const std::vector<BodyCollider>& colliders(EngineHandle h) const;
  void replace_collider(EngineHandle h, std::size_t index, const BodyCollider& collider);
  std::pair<Vec3, Vec3> world_bounds(EngineHandle h) const;
  // Every object, in slot order.
  std::vector<EngineHandle> objects() const;

  // Joints: a ball joint between two bodies, anchors in each body's origin frame.
  void add_ball_joint(EngineHandle a, EngineHandle b, const Vec3& anchor_a, const Vec3& anchor_b);
  std::size_t joint_count() const;

  // One step of dt with gravity (0, -9.81, 0) scaled per body.
  void step(float dt);

  // Queries. The filter is the query's membership and filter; `exclude` is one object left out,
  // `accept` a predicate on objects. Solid rays: a ray that starts inside a box, ball, capsule
  // or compound of them hits it at distance 0 with a zero normal.
  std::optional<RayResult> ray_cast(const Vec3& origin, const Vec3& unit_dir, float max_distance,
                                    CollisionGroups filter,
                                    std::optional<EngineHandle> exclude = std::nullopt,
                                    const std::function<bool(EngineHandle)>& accept = {}) const;
  // The bare engine ray without the solid test, for comparing costs.
  std::optional<float> bare_ray_cast(const Vec3& origin, const Vec3& unit_dir,
                                     float max_distance) const;
  std::optional<float> ball_cast(const Vec3& origin, const Vec3& unit_dir, float max_distance,
                                 float radius, CollisionGroups filter,
                                 std::optional<EngineHandle> exclude) const;
  // Objects whose shapes meet the box; no group filter. In the engine's order of finding them.
  std::vector<EngineHandle> box_overlap(const Isometry& place, const Vec3& half_extents) const;
  // A capsule (along y) swept from one centre to another.
  std::optional<SweepResult> capsule_sweep(float radius, float half_segment, const Vec3& from,
                                           const Vec3& to, CollisionGroups filter) const;
  std::vector<ShapeContact> capsule_contacts(float radius, float half_segment, const Vec3& centre,
                                             float margin, CollisionGroups filter) const;
  // Contact pairs of an object with at least one active point (distance <= 0), in the order
  // the narrow phase holds them.
  std::vector<ContactPair> contacts(EngineHandle h) const;

  // Vehicles: a ray-cast vehicle over a body, stepped by update_vehicle (not by step).
  std::uint32_t add_vehicle(EngineHandle chassis);
  void remove_vehicle(std::uint32_t vehicle);
  void add_wheel(std::uint32_t vehicle, const WheelDesc& wheel);
  std::size_t wheel_count(std::uint32_t vehicle) const;
  WheelState wheel(std::uint32_t vehicle, std::size_t i) const;
  void set_wheel_engine_force(std::uint32_t vehicle, std::size_t i, float force);
  void set_wheel_brake(std::uint32_t vehicle, std::size_t i, float brake);
  void set_wheel_steering(std::uint32_t vehicle, std::size_t i, float angle);
  void set_wheel_friction_slip(std::uint32_t vehicle, std::size_t i, float slip);
  void set_wheel_max_force(std::uint32_t vehicle, std::size_t i, float force);
  // Casts the wheel rays (wheel ray groups, the chassis left out) and applies suspension,
  // tyre, engine and brake forces for dt.
  void update_vehicle(std::uint32_t vehicle, float dt);
  // Forward speed in m/s (negative backwards), as of the last update.
  float vehicle_speed(std::uint32_t vehicle) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Bullet's damping factor per step for a damping d of the form v / (1 + dt d).
float engine_damping_for(float d, float dt);

}  // namespace kq::engine
