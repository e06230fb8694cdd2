// The rigid-body engine over Bullet (float build). Everything that knows Bullet lives here.
#include "kq-engine/physics/rigid_engine.hpp"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

#include "kq-core/fatal.hpp"

// make_mesh_shape hands its float vertex array to Bullet as btScalar, without a conversion, so the
// two types must have the same size.
static_assert(sizeof(btScalar) == 4, "the engine runs on Bullet's float build");

namespace kq::engine {

// One collision shape with two views of it: Bullet's object, used for collision, and the plain
// dimensions, which shape_inertia_parts reads to work out volume and inertia. Both must describe
// the same solid. Bullet's compounds and collision objects hold the inner shape by raw pointer, so
// an EngineShape has to outlive whatever was built from it.
struct EngineShape {
  ShapeKind kind = ShapeKind::Box;
  std::unique_ptr<btCollisionShape> shape;
  Vec3 half{0, 0, 0};  // box
  float radius = 0;    // ball, capsule
  float half_segment = 0;
  // Kept beside the Bullet compound because the inertia code walks these children with their
  // placements, and compound_children returns them.
  std::vector<CompoundChild> children;
  // A mesh keeps its arrays, which Bullet reads in place.
  std::vector<float> mesh_vertices;
  // Flattened, three entries per triangle, each an index of a whole vertex and not of a float.
  std::vector<int> mesh_indices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh_array;
  // Stays 0 for shapes that are not meshes. ray_cast also uses it as the offset that marks a hit
  // on a triangle's back.
  std::uint32_t triangles = 0;
};

namespace {

// The step length that damping is converted for until step() is given a different one.
constexpr float kDefaultStep = 1.0f / 60.0f;
// Used for the world's setting and, times the gravity scale, for the body's own gravity in
// apply_gravity.
constexpr float kGravity = -9.81f;
// Rays and casts with an endless reach stop here, far beyond the island.
constexpr float kMaxReach = 100000.0f;

btVector3 bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 gv(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
// The component order differs: Bullet takes x, y, z, w, while Quat is built as w, x, y, z. The
// identity is therefore Quat(1, 0, 0, 0).
btQuaternion bt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
Quat gq(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }
btTransform bt(const Isometry& iso) { return btTransform(bt(iso.rotation), bt(iso.translation)); }
Isometry giso(const btTransform& t) { return Isometry{gq(t.getRotation()), gv(t.getOrigin())}; }
// Bullet's filters are signed ints. The bits are carried over unchanged, so a mask with its top
// bit set becomes a negative int that still tests correctly with &.
int group_bits(std::uint32_t v) { return std::bit_cast<int>(v); }

// The mean of the two frictions, where Bullet would take their product.
btScalar mean_friction(const btCollisionObject* a, const btCollisionObject* b) {
  // Frictions of 0.2 and 0.8 combine to 0.5 here; their product would be 0.16.
  return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}

// The callback is a Bullet global shared by all worlds in the process. call_once makes it a single
// write even when engines are created on several threads.
void install_globals() {
  static std::once_flag once;
  std::call_once(once, [] { gCalculateCombinedFrictionCallback = &mean_friction; });
}

// Infinity and NaN both become kMaxReach, which keeps the ray's end point finite. A finite reach
// is cut to the same limit.
float clamp_reach(float d) { return std::isfinite(d) ? std::min(d, kMaxReach) : kMaxReach; }

// One solid part of a shape. The tensor is per unit mass, and the volume later decides what share
// of the total mass the part receives.
struct Box3Inertia {
  Vec3 centre;
  glm::mat3 tensor;  // about the centre, body frame
  float volume;
};

// Appends one entry per primitive, with its placement already applied, and recurses through
// compounds by composing the child's placement with its parent's. The density is taken as uniform,
// so volume alone weighs the parts against each other.
void shape_inertia_parts(const EngineShape& s, const Isometry& place, std::vector<Box3Inertia>& out) {
  const glm::mat3 r = glm::mat3_cast(place.rotation);
  // The diagonal is given in the part's own axes; r * local * transpose(r) turns it into the axes
  // of the frame that the placement refers to.
  auto add = [&](float volume, Vec3 diag) {
    const glm::mat3 local(Vec3(diag.x, 0, 0), Vec3(0, diag.y, 0), Vec3(0, 0, diag.z));
    out.push_back({place.translation, r * local * glm::transpose(r), volume});
  };
  switch (s.kind) {
    case ShapeKind::Box: {
      // Full edge lengths, since the 1/12 formula expects them. Half extents (1, 0.5, 2) give d =
      // (2, 1, 4), a volume of 8 and a diagonal of (17, 20, 5) / 12.
      const Vec3 d = 2.0f * s.half;
      add(d.x * d.y * d.z, Vec3(d.y * d.y + d.z * d.z, d.x * d.x + d.z * d.z,
                                d.x * d.x + d.y * d.y) / 12.0f);
      break;
    }
    case ShapeKind::Ball: {
      // Two fifths of the squared radius on each axis: a radius of 0.5 gives 0.1.
      const float rr = s.radius;
      add(4.0f / 3.0f * std::numbers::pi_v<float> * rr * rr * rr, Vec3(0.4f * rr * rr));
      break;
    }
    case ShapeKind::Capsule: {
      // vc is the cylinder of length 2a, and vs is the two half-ball caps taken together as one
      // ball.
      const float rr = s.radius, a = s.half_segment, pi = std::numbers::pi_v<float>;
      const float vc = pi * rr * rr * 2 * a, vs = 4.0f / 3.0f * pi * rr * rr * rr;
      const float v = vc + vs;
      // A capsule without volume would divide by zero below. The negated test also catches a NaN
      // size.
      if (!(v > 0)) {
        add(0, Vec3(0));
        break;
      }
      // Per unit mass: the cylinder and the two caps about the centre.
      const float iy = (vc * rr * rr / 2 + vs * 0.4f * rr * rr) / v;
      // About a sideways axis, the cylinder gives a²/3 + r²/4. The caps give a ball's 0.4r² plus
      // a² + 0.75ar for being moved out by a, as a half ball's centroid lies 3r/8 beyond its flat
      // face. With r = a = 0.5 the result is about 0.30, against 0.115 about the long axis.
      const float ix = (vc * (a * a / 3 + rr * rr / 4) +
                        vs * (0.4f * rr * rr + a * a + 0.75f * a * rr)) / v;
      add(v, Vec3(ix, iy, ix));
      break;
    }
    case ShapeKind::Mesh: {
      // A triangle mesh is a surface, so its local bounding box stands in for it as a solid.
      const auto [lo, hi] = shape_local_bounds(s);
      const Vec3 d = hi - lo;
      // The box's centre need not be the mesh's origin, so the part is placed at the transformed
      // centre, keeping the same rotation.
      const Isometry p{place.rotation, isometry_apply(place, (lo + hi) * 0.5f)};
      const glm::mat3 rr = glm::mat3_cast(p.rotation);
      const glm::mat3 local(Vec3((d.y * d.y + d.z * d.z) / 12, 0, 0),
                            Vec3(0, (d.x * d.x + d.z * d.z) / 12, 0),
                            Vec3(0, 0, (d.x * d.x + d.y * d.y) / 12));
      out.push_back({p.translation, rr * local * glm::transpose(rr), d.x * d.y * d.z});
      break;
    }
    case ShapeKind::Compound:
      // Volumes of overlapping children are simply added, so the shared space counts once per
      // child.
      for (const CompoundChild& c : s.children) {
        shape_inertia_parts(*c.shape, isometry_compose(place, c.place), out);
      }
      break;
  }
}

}  // namespace

// Converts a damping rate d, which scales velocity by 1 / (1 + dt d) in a step, into Bullet's
// coefficient b, which scales it by (1 - b)^dt. For d = 2 and dt = 0.5 the wanted factor is 1/2; b
// = 1 - 2^-2 = 0.75, and 0.25^0.5 is 1/2 again. The result holds for this dt alone, so it must be
// recomputed when the step changes.
float engine_damping_for(float d, float dt) {
  // Zero, negative and NaN inputs mean no damping. A dt of zero would otherwise divide by zero in
  // the exponent.
  if (!(d > 0) || !(dt > 0)) return 0;
  // (1 - b)^dt = 1 / (1 + dt d)
  const double b = 1.0 - std::pow(1.0 + double(dt) * d, -1.0 / double(dt));
  return static_cast<float>(std::clamp(b, 0.0, 1.0));
}

SharedShape make_box_shape(const Vec3& half) {
  auto s = std::make_shared<EngineShape>();
  s->kind = ShapeKind::Box;
  s->half = half;
  s->shape = std::make_unique<btBoxShape>(bt(half));
  return s;
}

SharedShape make_ball_shape(float radius) {
  auto s = std::make_shared<EngineShape>();
  s->kind = ShapeKind::Ball;
  s->radius = radius;
  s->shape = std::make_unique<btSphereShape>(radius);
  return s;
}

SharedShape make_capsule_shape(float radius, float half_segment) {
  auto s = std::make_shared<EngineShape>();
  s->kind = ShapeKind::Capsule;
  s->radius = radius;
  s->half_segment = half_segment;
  // Bullet wants the full distance between the cap centres, along y. A radius of 0.3 and a half
  // segment of 0.6 pass 1.2 and make a capsule 1.8 tall.
  s->shape = std::make_unique<btCapsuleShape>(radius, 2 * half_segment);
  return s;
}

// Returns null for an empty mesh, one too large, a vertex that is not finite, or an index out of
// range. Callers must test for it, because add_fixed and make_compound_shape dereference the shape
// they are given.
SharedShape make_mesh_shape(std::vector<Vec3> vertices,
                            std::vector<std::array<std::uint32_t, 3>> triangles) {
  // A third of the int range, so that three times the count still fits in an int.
  constexpr std::size_t kIntMax = std::numeric_limits<int>::max() / 3;
  if (vertices.empty() || triangles.empty() || vertices.size() > kIntMax ||
      triangles.size() > kIntMax) {
    return nullptr;
  }
  auto s = std::make_shared<EngineShape>();
  s->kind = ShapeKind::Mesh;
  s->mesh_vertices.reserve(vertices.size() * 3);
  for (const Vec3& v : vertices) {
    // One NaN or infinite vertex would spoil the bounds that Bullet builds its tree from.
    if (!all_finite(v)) return nullptr;
    s->mesh_vertices.insert(s->mesh_vertices.end(), {v.x, v.y, v.z});
  }
  s->mesh_indices.reserve(triangles.size() * 3);
  for (const auto& t : triangles) {
    for (std::uint32_t i : t) {
      // Bullet reads vertices through these indices without a range check. Below the size limit
      // tested above, the cast to int loses nothing.
      if (i >= vertices.size()) return nullptr;
      s->mesh_indices.push_back(static_cast<int>(i));
    }
  }
  s->triangles = static_cast<std::uint32_t>(triangles.size());
  // Bullet stores these data pointers, so both vectors must be complete by now and must not grow
  // or shrink afterwards. The strides are in bytes: 12 for a triangle's three ints and 12 for a
  // vertex's three floats.
  s->mesh_array = std::make_unique<btTriangleIndexVertexArray>(
      static_cast<int>(triangles.size()), s->mesh_indices.data(), int(3 * sizeof(int)),
      static_cast<int>(vertices.size()), s->mesh_vertices.data(), int(3 * sizeof(float)));
  // The flags ask for compressed tree boxes and for the tree to be built now, which reads the
  // arrays through mesh_array.
  s->shape = std::make_unique<btBvhTriangleMeshShape>(s->mesh_array.get(), true, true);
  return s;
}

// The children must be non-null. Their Bullet shapes are added by raw pointer, and the list is
// moved into the result only after the loop has read it.
SharedShape make_compound_shape(std::vector<CompoundChild> children) {
  auto s = std::make_shared<EngineShape>();
  s->kind = ShapeKind::Compound;
  // The first argument turns on Bullet's tree over the children's boxes, so a query need not test
  // them one by one.
  auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(children.size()));
  for (const CompoundChild& c : children) compound->addChildShape(bt(c.place), c.shape->shape.get());
  s->children = std::move(children);
  s->shape = std::move(compound);
  return s;
}

ShapeKind shape_kind(const EngineShape& shape) { return shape.kind; }

std::optional<Vec3> shape_box_half_extents(const EngineShape& shape) {
  if (shape.kind != ShapeKind::Box) return std::nullopt;
  // Bullet keeps the extents with its margin inside them; this is the box it collides with.
  const auto* box = static_cast<const btBoxShape*>(shape.shape.get());
  return gv(box->getHalfExtentsWithMargin());
}

std::vector<CompoundChild> compound_children(const EngineShape& shape) { return shape.children; }

// Bounds in the shape's own frame. A mesh has them stored in Bullet; other kinds are asked for
// their box at the identity transform.
std::pair<Vec3, Vec3> shape_local_bounds(const EngineShape& shape) {
  if (shape.kind == ShapeKind::Mesh) {
    const auto* mesh = static_cast<const btTriangleMeshShape*>(shape.shape.get());
    return {gv(mesh->getLocalAabbMin()), gv(mesh->getLocalAabbMax())};
  }
  btVector3 lo, hi;
  shape.shape->getAabb(btTransform::getIdentity(), lo, hi);
  return {gv(lo), gv(hi)};
}

std::uint32_t mesh_triangle_count(const EngineShape& shape) { return shape.triangles; }

// Inherits the rules of shape_inertia_parts: a mesh counts as its bounding box, and overlapping
// compound children are added in full.
float shape_volume(const EngineShape& shape) {
  std::vector<Box3Inertia> parts;
  shape_inertia_parts(shape, Isometry{}, parts);
  float v = 0;
  for (const auto& p : parts) v += p.volume;
  return v;
}

// Shares the mass among the parts by volume, finds the volume-weighted centre, then sums the
// parts' tensors moved to that centre. The centre comes out in the frame that place refers to, not
// in the shape's own.
MassProperties shape_mass_properties(const EngineShape& shape, const Isometry& place, float mass) {
  std::vector<Box3Inertia> parts;
  shape_inertia_parts(shape, place, parts);
  float volume = 0;
  Vec3 centre(0);
  for (const auto& p : parts) {
    volume += p.volume;
    centre += p.centre * p.volume;
  }
  MassProperties out;
  out.mass = mass;
  // With nothing to weigh by, the centre falls back to the placement's origin, and the inertia
  // keeps the default of MassProperties. This return also guards the divisions by volume below.
  if (!(volume > 0)) {
    out.centre_of_mass = place.translation;
    return out;
  }
  centre /= volume;
  glm::mat3 total(0.0f);
  for (const auto& p : parts) {
    // The parallel axis theorem. Two equal parts at x = -1 and x = 1 with a total mass of 4 get 2
    // each; each shift is diag(0, 1, 1), so together they add 4 about y and z and nothing about x.
    const float m = mass * p.volume / volume;
    const Vec3 d = p.centre - centre;
    const glm::mat3 shift = (glm::dot(d, d) * glm::mat3(1.0f)) - glm::outerProduct(d, d);
    total += m * p.tensor + m * shift;
  }
  out.centre_of_mass = centre;
  out.principal_inertia = Vec3(total[0][0], total[1][1], total[2][2]);
  return out;
}

// ---------------------------------------------------------------------------------------------

namespace {

// One slot of the engine's table, for either fixed geometry from add_fixed or a body from
// add_body. The slot's index is also the Bullet object's user index, which is how handle_of gets
// from a hit back to a handle.
struct Object {
  // Outlives the slot's contents: remove() carries it over and allocate() raises it, so handles to
  // an earlier occupant stop matching.
  std::uint32_t generation = 0;
  bool live = false;
  // Decides whether the object below may be cast to btRigidBody, so it must be set before rigid()
  // is used on the slot.
  bool body = false;
  // True for a body that set_fixed is holding in place. Geometry from add_fixed leaves it false
  // and is told apart by body, which is why is_dynamic tests both.
  bool fixed = false;
  std::unique_ptr<btCollisionObject> object;  // a btRigidBody for bodies
  // The compound the body collides with, built around the centre of mass. The Bullet object points
  // at it without owning it.
  std::unique_ptr<btCompoundShape> body_shape;
  // Keeps the shape of fixed geometry alive, and gives ray_cast the triangle count of a hit mesh.
  SharedShape fixed_shape;
  // Placements are relative to the body's origin as callers know it, before the shift to the
  // centre of mass.
  std::vector<BodyCollider> colliders;
  // The mass for when the body is dynamic. It is kept while set_fixed has zeroed Bullet's own
  // copy, and is used to restore it.
  MassProperties mass;
  // Damping as the caller gave it. Bullet holds the converted values, which depend on the step
  // length.
  float linear_damping = 0, angular_damping = 0, gravity_scale = 1;
  CollisionGroups groups;
};

// The two handles let remove() find the joints of a body that is about to go.
struct Joint {
  EngineHandle a, b;
  std::unique_ptr<btPoint2PointConstraint> constraint;
};

class WheelRaycaster;

// Members are destroyed in reverse order, so the vehicle goes before the raycaster that it holds
// by raw pointer.
struct Vehicle {
  EngineHandle chassis;
  std::unique_ptr<WheelRaycaster> raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  btRaycastVehicle::btVehicleTuning tuning;
};

}  // namespace

// The world is built from pointers to the four members above it, so they must stay declared first.
// The objects are declared after the world and so are destroyed before it; that is why the
// engine's destructor takes them out of the world by hand.
struct RigidEngine::Impl {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  // Adding an object may move the whole table, so an Object pointer or reference must not be kept
  // across allocate().
  std::vector<Object> objects;
  std::vector<std::uint32_t> free_slots;
  std::vector<Joint> joints;
  // A vehicle's id is its index here. Removal empties the entry and add_vehicle appends, so an id
  // is not given out again.
  std::vector<std::optional<Vehicle>> vehicles;
  float damping_step = kDefaultStep;

  // Returns null for an index out of range, a removed object, or a handle from an earlier use of
  // the slot. The methods rely on this to treat a stale handle as a no-op or an empty answer.
  Object* find(EngineHandle h) {
    if (h.index >= objects.size()) return nullptr;
    Object& o = objects[h.index];
    return o.live && o.generation == h.generation ? &o : nullptr;
  }
  const Object* find(EngineHandle h) const { return const_cast<Impl*>(this)->find(h); }
  // Accepts null and returns null for fixed geometry, so callers can chain it straight onto
  // find().
  static btRigidBody* rigid(const Object* o) {
    return o && o->body ? static_cast<btRigidBody*>(o->object.get()) : nullptr;
  }
  // Checks that the slot still owns this very object. The temporary probes used by the queries
  // have no user index set, so they yield no handle.
  std::optional<EngineHandle> handle_of(const btCollisionObject* obj) const {
    const int index = obj->getUserIndex();
    if (index < 0 || std::size_t(index) >= objects.size()) return std::nullopt;
    const Object& o = objects[std::size_t(index)];
    if (!o.live || o.object.get() != obj) return std::nullopt;
    return EngineHandle{std::uint32_t(index), o.generation};
  }
  // Takes the most recently freed slot, or grows the table. If the object in slot 3 had generation
  // 1, the next one there gets {3, 2}, and an old {3, 1} no longer resolves. Generations start at
  // 1.
  EngineHandle allocate() {
    std::uint32_t index;
    if (!free_slots.empty()) {
      index = free_slots.back();
      free_slots.pop_back();
    } else {
      index = static_cast<std::uint32_t>(objects.size());
      objects.emplace_back();
    }
    Object& o = objects[index];
    // Read before the slot is wiped on the next line, which would reset it.
    const std::uint32_t generation = o.generation + 1;
    o = Object{};
    o.generation = generation;
    o.live = true;
    return EngineHandle{index, o.generation};
  }
  // Must run again whenever the rates or the step length change; step() takes care of the latter.
  void apply_damping(Object& o) {
    if (auto* rb = rigid(&o)) {
      rb->setDamping(engine_damping_for(o.linear_damping, damping_step),
                     engine_damping_for(o.angular_damping, damping_step));
    }
  }
  // Bullet turns this acceleration into a force using the current mass, so it has to be set again
  // after a change of mass, as set_fixed does.
  void apply_gravity(Object& o) {
    if (auto* rb = rigid(&o)) rb->setGravity(btVector3(0, kGravity * o.gravity_scale, 0));
  }
  // Passes the object's own groups explicitly; the overloads without them would make Bullet pick
  // its default filters.
  void add_to_world(Object& o) {
    if (auto* rb = rigid(&o)) {
      world.addRigidBody(rb, group_bits(o.groups.membership), group_bits(o.groups.filter));
    } else {
      world.addCollisionObject(o.object.get(), group_bits(o.groups.membership),
                               group_bits(o.groups.filter));
    }
  }
  void remove_from_world(Object& o) {
    if (auto* rb = rigid(&o)) {
      world.removeRigidBody(rb);
    } else {
      world.removeCollisionObject(o.object.get());
    }
  }
  // Bullet puts a body's origin at its centre of mass, so the colliders are shifted by minus that
  // centre. With the centre at (0, 0.5, 0), a collider at (0, 0.2, 0) lands at (0, -0.3, 0). The
  // mass and the collider list must be set first.
  void build_body_shape(Object& o) {
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(o.colliders.size()));
    const Isometry to_com{Quat(1, 0, 0, 0), -o.mass.centre_of_mass};
    for (const BodyCollider& c : o.colliders) {
      compound->addChildShape(bt(isometry_compose(to_com, c.place)), c.shape->shape.get());
    }
    // This frees the previous compound while the object still points at it, so the next line must
    // follow at once. Both callers run this with the object out of the world.
    o.body_shape = std::move(compound);
    o.object->setCollisionShape(o.body_shape.get());
  }
  // Leads from the caller's origin to Bullet's. It is the identity for fixed geometry, so pose()
  // and set_pose() need no separate case.
  Isometry com_offset(const Object& o) const {
    return Isometry{Quat(1, 0, 0, 0), o.body ? o.mass.centre_of_mass : Vec3(0)};
  }
};

namespace {

// Wheel rays: the wheel groups and the chassis left out, any object with contact response.
class WheelRaycaster : public btVehicleRaycaster {
 public:
  WheelRaycaster(btCollisionWorld* world, const btCollisionObject* chassis)
      : world_(world), chassis_(chassis) {}
  void* castRay(const btVector3& from, const btVector3& to,
                btVehicleRaycasterResult& result) override {
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
      const btCollisionObject* skip;
      Callback(const btVector3& a, const btVector3& b, const btCollisionObject* s)
          : ClosestRayResultCallback(a, b), skip(s) {}
      bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return obj != skip && obj->hasContactResponse() &&
               ClosestRayResultCallback::needsCollision(proxy);
      }
    } cb(from, to, chassis_);
    cb.m_collisionFilterGroup = group_bits(kWheelRayGroups.membership);
    cb.m_collisionFilterMask = group_bits(kWheelRayGroups.filter);
    world_->rayTest(from, to, cb);
    // A null result tells the Bullet vehicle that this wheel has no ground under it.
    if (!cb.hasHit()) return nullptr;
    result.m_hitPointInWorld = cb.m_hitPointWorld;
    result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
    result.m_distFraction = cb.m_closestHitFraction;
    // The vehicle only tests the pointer; it resolves friction against a fixed body.
    return const_cast<btCollisionObject*>(cb.m_collisionObject);
  }

 private:
  btCollisionWorld* world_;
  const btCollisionObject* chassis_;
};

}  // namespace

RigidEngine::RigidEngine() : impl_(std::make_unique<Impl>()) {
  install_globals();
  // Bodies do not follow this setting: add_body flags them to ignore it, and they get theirs from
  // apply_gravity.
  impl_->world.setGravity(btVector3(0, kGravity, 0));
}

// Vehicles and constraints point at bodies, and the world points at the objects, so they are let
// go in that order before the members themselves are destroyed.
RigidEngine::~RigidEngine() {
  Impl& m = *impl_;
  m.vehicles.clear();
  for (Joint& j : m.joints) m.world.removeConstraint(j.constraint.get());
  m.joints.clear();
  for (Object& o : m.objects) {
    if (o.live) m.remove_from_world(o);
  }
}

// The shape must not be null. It is shared and not copied, and the pose is that of the shape's own
// origin, with no centre-of-mass shift.
EngineHandle RigidEngine::add_fixed(const SharedShape& shape, const Isometry& pose, float friction,
                                    float restitution, CollisionGroups groups) {
  Impl& m = *impl_;
  const EngineHandle h = m.allocate();
  Object& o = m.objects[h.index];
  o.fixed_shape = shape;
  o.groups = groups;
  o.object = std::make_unique<btCollisionObject>();
  o.object->setCollisionShape(shape->shape.get());
  o.object->setWorldTransform(bt(pose));
  o.object->setFriction(friction);
  o.object->setRestitution(restitution);
  o.object->setUserIndex(static_cast<int>(h.index));
  m.add_to_world(o);
  return h;
}

// Builds the Bullet body in stages: the slot's data, the body without a shape, the compound around
// the centre of mass, then its state, and last the entry into the world, by which time the
// filters, damping and gravity are in place.
EngineHandle RigidEngine::add_body(const BodyDesc& desc) {
  Impl& m = *impl_;
  const EngineHandle h = m.allocate();
  Object& o = m.objects[h.index];
  o.body = true;
  o.colliders = desc.colliders;
  o.mass = desc.mass;
  o.linear_damping = desc.linear_damping;
  o.angular_damping = desc.angular_damping;
  o.gravity_scale = desc.gravity_scale;
  o.groups = desc.groups;
  // No motion state, so the world transform is the one source of the pose. The shape is null
  // because build_body_shape needs the object to exist before it can attach one.
  btRigidBody::btRigidBodyConstructionInfo info(desc.mass.mass, nullptr, nullptr,
                                                bt(desc.mass.principal_inertia));
  auto rb = std::make_unique<btRigidBody>(info);
  o.object = std::move(rb);
  m.build_body_shape(o);
  auto* body = static_cast<btRigidBody*>(o.object.get());
  // Without this flag, adding the body to the world would overwrite its scaled gravity with the
  // world's.
  body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  // desc.pose places the body's origin, while Bullet wants the centre of mass, hence the offset
  // applied on the right, in the body's own frame.
  body->setWorldTransform(bt(isometry_compose(desc.pose, m.com_offset(o))));
  body->setInterpolationWorldTransform(body->getWorldTransform());
  body->setLinearVelocity(bt(desc.linear_velocity));
  body->setAngularVelocity(bt(desc.angular_velocity));
  body->setFriction(desc.friction);
  body->setRestitution(desc.restitution);
  body->setUserIndex(static_cast<int>(h.index));
  m.apply_damping(o);
  m.apply_gravity(o);
  m.add_to_world(o);
  return h;
}

// Everything that refers to the object goes first: joints, then vehicles, then the world's entry.
// The slot is wiped last, as that frees the Bullet object.
void RigidEngine::remove(EngineHandle h) {
  Impl& m = *impl_;
  Object* o = m.find(h);
  if (!o) return;
  // Bullet's bodies must lose their constraints before they go.
  std::erase_if(m.joints, [&](Joint& j) {
    // The test also does work: a joint is taken out of the world here, just before erase_if
    // destroys it.
    if (j.a != h && j.b != h) return false;
    m.world.removeConstraint(j.constraint.get());
    return true;
  });
  for (auto& v : m.vehicles) {
    // The vehicle holds a raw pointer to the chassis body. Its id stays taken but now leads
    // nowhere.
    if (v && v->chassis == h) v.reset();
  }
  m.remove_from_world(*o);
  const std::uint32_t generation = o->generation;
  *o = Object{};
  o->generation = generation;
  m.free_slots.push_back(h.index);
}

bool RigidEngine::contains(EngineHandle h) const { return impl_->find(h) != nullptr; }
bool RigidEngine::is_body(EngineHandle h) const {
  const Object* o = impl_->find(h);
  return o && o->body;
}

// Undoes the offset that set_pose and add_body apply. An unrotated body whose Bullet origin is (0,
// 2, 0) and whose centre of mass is (0, 0.5, 0) reports (0, 1.5, 0).
std::optional<Isometry> RigidEngine::pose(EngineHandle h) const {
  const Object* o = impl_->find(h);
  if (!o) return std::nullopt;
  const Isometry com = giso(o->object->getWorldTransform());
  return isometry_compose(com, isometry_inverse(impl_->com_offset(*o)));
}

// A teleport: velocities stay as they are and a sleeping body is not woken. The broadphase box is
// refreshed at once, so queries made before the next step find the object in its new place.
void RigidEngine::set_pose(EngineHandle h, const Isometry& pose) {
  Impl& m = *impl_;
  Object* o = m.find(h);
  if (!o) return;
  const btTransform t = bt(isometry_compose(pose, m.com_offset(*o)));
  o->object->setWorldTransform(t);
  o->object->setInterpolationWorldTransform(t);
  m.world.updateSingleAabb(o->object.get());
}

// The velocity of the centre of mass, not of the body's origin. Fixed geometry and stale handles
// read as zero.
Vec3 RigidEngine::linear_velocity(EngineHandle h) const {
  const auto* rb = Impl::rigid(impl_->find(h));
  return rb ? gv(rb->getLinearVelocity()) : Vec3(0);
}
Vec3 RigidEngine::angular_velocity(EngineHandle h) const {
  const auto* rb = Impl::rigid(impl_->find(h));
  return rb ? gv(rb->getAngularVelocity()) : Vec3(0);
}
// Has no effect on a body held by set_fixed. The wake is needed because Bullet does not move a
// sleeping body, whatever its velocity.
void RigidEngine::set_linear_velocity(EngineHandle h, const Vec3& v) {
  Object* o = impl_->find(h);
  if (auto* rb = Impl::rigid(o); rb && !o->fixed) {
    rb->setLinearVelocity(bt(v));
    rb->activate(true);
  }
}
void RigidEngine::set_angular_velocity(EngineHandle h, const Vec3& w) {
  Object* o = impl_->find(h);
  if (auto* rb = Impl::rigid(o); rb && !o->fixed) {
    rb->setAngularVelocity(bt(w));
    rb->activate(true);
  }
}
void RigidEngine::apply_impulse(EngineHandle h, const Vec3& impulse, const Vec3& world_point) {
  Object* o = impl_->find(h);
  if (auto* rb = Impl::rigid(o); rb && !o->fixed) {
    rb->activate(true);
    // Bullet expects the point as an offset from the centre of mass, in world axes.
    rb->applyImpulse(bt(impulse), bt(world_point) - rb->getCenterOfMassPosition());
  }
}
void RigidEngine::wake(EngineHandle h) {
  Object* o = impl_->find(h);
  if (auto* rb = Impl::rigid(o); rb && !o->fixed) rb->activate(true);
}
bool RigidEngine::is_dynamic(EngineHandle h) const {
  const Object* o = impl_->find(h);
  return o && o->body && !o->fixed;
}

// Switches a body between dynamic and immovable while keeping its handle, joints and colliders.
// Asking for the state it is already in does nothing, not even a wake. Velocities are cleared both
// ways, so a released body starts from rest.
void RigidEngine::set_fixed(EngineHandle h, bool fixed, bool wake) {
  Impl& m = *impl_;
  Object* o = m.find(h);
  auto* rb = Impl::rigid(o);
  if (!rb || o->fixed == fixed) return;
  // Out of the world and back with its own groups, so Bullet's default filters never apply.
  m.remove_from_world(*o);
  o->fixed = fixed;
  rb->setLinearVelocity(btVector3(0, 0, 0));
  rb->setAngularVelocity(btVector3(0, 0, 0));
  if (fixed) {
    // Zero mass means infinite mass to Bullet. The static flag has to be right before the body is
    // added again, since the world sorts bodies into moving and static at that point.
    rb->setMassProps(0, btVector3(0, 0, 0));
    rb->setCollisionFlags(rb->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
  } else {
    rb->setCollisionFlags(rb->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    rb->setMassProps(o->mass.mass, bt(o->mass.principal_inertia));
  }
  // Setting the mass changes just the local inertia; the world-space tensor has to be refreshed
  // from it.
  rb->updateInertiaTensor();
  m.apply_gravity(*o);
  m.add_to_world(*o);
  // Bullet puts a static body to sleep when it is added, so without the wake a released body hangs
  // where it is until something rouses it.
  if (!fixed && wake) rb->activate(true);
}

float RigidEngine::gravity_scale(EngineHandle h) const {
  const Object* o = impl_->find(h);
  return o ? o->gravity_scale : 0;
}
void RigidEngine::set_gravity_scale(EngineHandle h, float scale) {
  Object* o = impl_->find(h);
  if (!o || !o->body) return;
  o->gravity_scale = scale;
  impl_->apply_gravity(*o);
}
void RigidEngine::set_damping(EngineHandle h, float linear, float angular) {
  Object* o = impl_->find(h);
  if (!o || !o->body) return;
  o->linear_damping = linear;
  o->angular_damping = angular;
  impl_->apply_damping(*o);
}
// The rates as the caller set them; engine_damping returns what Bullet holds after conversion.
std::pair<float, float> RigidEngine::damping(EngineHandle h) const {
  const Object* o = impl_->find(h);
  return o ? std::pair{o->linear_damping, o->angular_damping} : std::pair{0.0f, 0.0f};
}
std::pair<float, float> RigidEngine::engine_damping(EngineHandle h) const {
  const auto* rb = Impl::rigid(impl_->find(h));
  return rb ? std::pair{rb->getLinearDamping(), rb->getAngularDamping()} : std::pair{0.0f, 0.0f};
}
void RigidEngine::set_friction(EngineHandle h, float friction) {
  if (Object* o = impl_->find(h)) o->object->setFriction(friction);
}
float RigidEngine::friction(EngineHandle h) const {
  const Object* o = impl_->find(h);
  return o ? o->object->getFriction() : 0;
}
// Reads the filters that Bullet is really using, and falls back to the stored ones if the object
// has no broadphase entry.
CollisionGroups RigidEngine::groups(EngineHandle h) const {
  const Object* o = impl_->find(h);
  if (!o) return {};
  const btBroadphaseProxy* p = o->object->getBroadphaseHandle();
  if (!p) return o->groups;
  return {std::bit_cast<std::uint32_t>(p->m_collisionFilterGroup),
          std::bit_cast<std::uint32_t>(p->m_collisionFilterMask)};
}
// Mass and inertia are worked back from Bullet's inverses, so a body held fixed reports zeros. The
// centre of mass comes from the stored data and does not change with it.
std::optional<MassProperties> RigidEngine::mass_properties(EngineHandle h) const {
  const Object* o = impl_->find(h);
  const auto* rb = Impl::rigid(o);
  if (!rb) return std::nullopt;
  MassProperties out = o->mass;
  const btScalar inv = rb->getInvMass();
  out.mass = inv > 0 ? 1 / inv : 0;
  const btVector3 ii = rb->getInvInertiaDiagLocal();
  out.principal_inertia = Vec3(ii.x() > 0 ? 1 / ii.x() : 0, ii.y() > 0 ? 1 / ii.y() : 0,
                               ii.z() > 0 ? 1 / ii.z() : 0);
  return out;
}
// The reference points into the object table, so it may dangle once an object is added or this one
// is removed. Fixed geometry has an empty list too, since its shape is held elsewhere.
const std::vector<BodyCollider>& RigidEngine::colliders(EngineHandle h) const {
  static const std::vector<BodyCollider> none;
  const Object* o = impl_->find(h);
  return o ? o->colliders : none;
}
// Swaps one collider and rebuilds the whole compound. Mass, centre of mass and inertia stay as
// they were given to add_body.
void RigidEngine::replace_collider(EngineHandle h, std::size_t index,
                                   const BodyCollider& collider) {
  Impl& m = *impl_;
  Object* o = m.find(h);
  if (!o || !o->body || index >= o->colliders.size()) return;
  // Out and back in, so that no pair keeps collision state for the old shape.
  m.remove_from_world(*o);
  o->colliders[index] = collider;
  m.build_body_shape(*o);
  m.add_to_world(*o);
}
std::pair<Vec3, Vec3> RigidEngine::world_bounds(EngineHandle h) const {
  const Object* o = impl_->find(h);
  if (!o) return {Vec3(0), Vec3(0)};
  btVector3 lo, hi;
  o->object->getCollisionShape()->getAabb(o->object->getWorldTransform(), lo, hi);
  return {gv(lo), gv(hi)};
}
std::vector<EngineHandle> RigidEngine::objects() const {
  std::vector<EngineHandle> out;
  for (std::uint32_t i = 0; i < impl_->objects.size(); ++i) {
    const Object& o = impl_->objects[i];
    if (o.live) out.push_back({i, o.generation});
  }
  return out;
}

// Anchors are given from each body's own origin and shifted to its centre of mass, where Bullet
// measures pivots from. If either handle is not a live body, no joint is made.
void RigidEngine::add_ball_joint(EngineHandle a, EngineHandle b, const Vec3& anchor_a,
                                 const Vec3& anchor_b) {
  Impl& m = *impl_;
  Object* oa = m.find(a);
  Object* ob = m.find(b);
  auto* ra = Impl::rigid(oa);
  auto* rb = Impl::rigid(ob);
  if (!ra || !rb) return;
  Joint j{a, b,
          std::make_unique<btPoint2PointConstraint>(*ra, *rb, bt(anchor_a - oa->mass.centre_of_mass),
                                                    bt(anchor_b - ob->mass.centre_of_mass))};
  // False leaves collisions between the two linked bodies on, subject to their groups.
  m.world.addConstraint(j.constraint.get(), false);
  m.joints.push_back(std::move(j));
}
std::size_t RigidEngine::joint_count() const { return impl_->joints.size(); }

// Damping is converted again for all live objects before a step of a new length; otherwise the
// same rate would slow them by a different amount. A dt of zero keeps the old conversion.
void RigidEngine::step(float dt) {
  Impl& m = *impl_;
  if (dt > 0 && dt != m.damping_step) {
    m.damping_step = dt;
    for (Object& o : m.objects) {
      if (o.live) m.apply_damping(o);
    }
  }
  // No sub-steps: exactly one step of dt.
  m.world.stepSimulation(dt, 0);
}

// --- queries ---------------------------------------------------------------------------------

namespace {

using Accept = std::function<bool(EngineHandle)>;

// The object filter shared by the query callbacks. It points at the caller's data, so it must not
// outlive the query that made it.
struct Filtering {
  const RigidEngine::Impl* impl;
  CollisionGroups groups;
  std::optional<EngineHandle> exclude;
  const Accept* accept;
  bool pass(const btCollisionObject* obj) const {
    const auto h = impl->handle_of(obj);
    // Objects that do not resolve to a live handle are refused, whatever the other filters say.
    if (!h) return false;
    if (exclude && *h == *exclude) return false;
    // A null pointer and an empty function both mean that there is no extra condition.
    return !accept || !*accept || (*accept)(*h);
  }
};

// Both sides must agree. A query with membership 1 and filter 2 meets an object of group 2 with
// mask 1, but not one of group 2 with mask 4.
bool groups_meet(CollisionGroups q, const btBroadphaseProxy* proxy) {
  return (std::bit_cast<std::uint32_t>(proxy->m_collisionFilterGroup) & q.filter) != 0 &&
         (q.membership & std::bit_cast<std::uint32_t>(proxy->m_collisionFilterMask)) != 0;
}

// Finds the object that contains a point, by testing a tiny ball placed there. The zeros it
// returns carry no meaning; the answer is left in best.
struct PointInside : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* probe;
  const Filtering* filtering;
  float depth;
  std::optional<EngineHandle> best;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return groups_meet(filtering->groups, proxy) &&
           filtering->pass(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    const btCollisionObjectWrapper* other = a->getCollisionObject() == probe ? b : a;
    // Triangle meshes have no inside.
    if (other->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE) return 0;
    // With ray_cast's ball radius of 0.0001 and depth of 0.00005, a point up to 0.00005 outside a
    // surface still counts as inside.
    if (cp.getDistance() > -depth) return 0;
    const auto h = filtering->impl->handle_of(other->getCollisionObject());
    // The lowest slot index wins when several objects contain the point, so the answer does not
    // hang on the order in which Bullet visits them.
    if (h && (!best || h->index < best->index)) best = h;
    return 0;
  }
};

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  const Filtering* filtering;
  std::optional<int> triangle;
  RayCallback(const btVector3& a, const btVector3& b, const Filtering* f)
      : ClosestRayResultCallback(a, b), filtering(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return ClosestRayResultCallback::needsCollision(proxy) &&
           filtering->pass(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  // Bullet reports a hit when it is nearer than the best so far, so the last call describes the
  // final one. The triangle must therefore be cleared when something other than a mesh takes over.
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
    const btScalar f = ClosestRayResultCallback::addSingleResult(r, normal_in_world);
    // The object's own shape has to be a mesh, because for a compound Bullet puts the child's
    // index in the same field.
    if (r.m_localShapeInfo && r.m_collisionObject->getCollisionShape()->getShapeType() ==
                                  TRIANGLE_MESH_SHAPE_PROXYTYPE) {
      triangle = r.m_localShapeInfo->m_triangleIndex;
    } else {
      triangle.reset();
    }
    return f;
  }
};

}  // namespace

// Two stages: a point test at the origin, since Bullet's ray misses a convex shape it starts in,
// then the ray itself. The distance is counted in lengths of dir, so dir should be a unit vector.
std::optional<RayResult> RigidEngine::ray_cast(const Vec3& origin, const Vec3& dir,
                                               float max_distance, CollisionGroups filter,
                                               std::optional<EngineHandle> exclude,
                                               const Accept& accept) const {
  const Impl& m = *impl_;
  // Written as a negation so that NaN is turned away along with negative distances. Zero is
  // allowed and still runs the point test.
  if (!(max_distance >= 0)) return std::nullopt;
  const Filtering filtering{&m, filter, exclude, &accept};

  // Solid: a start inside a convex collider is a hit at 0.
  {
    btSphereShape probe_shape(0.0001f);
    btCollisionObject probe;
    probe.setCollisionShape(&probe_shape);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(origin)));
    PointInside cb;
    cb.probe = &probe;
    cb.filtering = &filtering;
    cb.depth = 0.00005f;
    cb.m_collisionFilterGroup = group_bits(filter.membership);
    cb.m_collisionFilterMask = group_bits(filter.filter);
    // Bullet does not declare contactTest const. The probe is passed to it directly and is not
    // added to the world.
    const_cast<btDiscreteDynamicsWorld&>(m.world).contactTest(&probe, cb);
    // A start inside has no meaningful surface direction, so the normal is zero and there is no
    // triangle.
    if (cb.best) return RayResult{0, Vec3(0), *cb.best, std::nullopt};
  }

  const float reach = clamp_reach(max_distance);
  const btVector3 from = bt(origin), to = bt(origin + dir * reach);
  RayCallback cb(from, to, &filtering);
  cb.m_collisionFilterGroup = group_bits(filter.membership);
  cb.m_collisionFilterMask = group_bits(filter.filter);
  // By default Bullet turns a triangle's normal towards the ray, which would hide the side that
  // was hit. Keeping it as wound lets the test for back below work.
  cb.m_flags = btTriangleRaycastCallback::kF_KeepUnflippedNormal;
  m.world.rayTest(from, to, cb);
  if (!cb.hasHit()) return std::nullopt;
  const auto h = m.handle_of(cb.m_collisionObject);
  if (!h) return std::nullopt;
  RayResult out;
  out.distance = cb.m_closestHitFraction * reach;
  out.object = *h;
  Vec3 n = normalize_or_zero(gv(cb.m_hitNormalWorld));
  const bool back = glm::dot(n, dir) > 0;
  if (back) n = -n;  // reported facing the ray
  out.normal = n;
  if (cb.triangle && *cb.triangle >= 0) {
    const Object& hit = m.objects[h->index];
    const std::uint32_t count = hit.fixed_shape ? hit.fixed_shape->triangles : 0;
    // Back faces are numbered after the front ones: in a mesh of 12 triangles, triangle 5 is
    // reported as 5 from the front and 17 from behind.
    out.triangle = std::uint32_t(*cb.triangle) + (back ? count : 0u);
  }
  return out;
}

// The plain ray: none of the engine's groups, exclusions or accept test, and no check for a start
// inside a shape.
std::optional<float> RigidEngine::bare_ray_cast(const Vec3& origin, const Vec3& dir,
                                                float max_distance) const {
  const float reach = clamp_reach(max_distance);
  const btVector3 from = bt(origin), to = bt(origin + dir * reach);
  btCollisionWorld::ClosestRayResultCallback cb(from, to);
  impl_->world.rayTest(from, to, cb);
  if (!cb.hasHit()) return std::nullopt;
  return cb.m_closestHitFraction * reach;
}

namespace {

struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  const Filtering* filtering;
  SweepCallback(const btVector3& a, const btVector3& b, const Filtering* f)
      : ClosestConvexResultCallback(a, b), filtering(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    // Unlike ray_cast, the sweeps and capsule_contacts pass over objects that give no contact
    // response.
    return groups_meet(filtering->groups, proxy) && obj->hasContactResponse() &&
           filtering->pass(obj);
  }
};

}  // namespace

// Returns how far the ball's centre travels before it touches something, in lengths of dir, so dir
// should be a unit vector.
std::optional<float> RigidEngine::ball_cast(const Vec3& origin, const Vec3& dir,
                                            float max_distance, float radius,
                                            CollisionGroups filter,
                                            std::optional<EngineHandle> exclude) const {
  const Impl& m = *impl_;
  if (!(max_distance >= 0)) return std::nullopt;
  const float reach = clamp_reach(max_distance);
  const Accept none;
  const Filtering filtering{&m, filter, exclude, &none};
  btSphereShape ball(radius);
  const btTransform from(btQuaternion::getIdentity(), bt(origin));
  const btTransform to(btQuaternion::getIdentity(), bt(origin + dir * reach));
  SweepCallback cb(from.getOrigin(), to.getOrigin(), &filtering);
  cb.m_collisionFilterGroup = group_bits(filter.membership);
  cb.m_collisionFilterMask = group_bits(filter.filter);
  m.world.convexSweepTest(&ball, from, to, cb, 0);
  if (!cb.hasHit()) return std::nullopt;
  return cb.m_closestHitFraction * reach;
}

namespace {

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  const RigidEngine::Impl* impl;
  const btCollisionObject* probe;
  std::vector<EngineHandle> found;
  bool needsCollision(btBroadphaseProxy*) const override { return true; }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    // Bullet may report points that are still apart; touching at exactly zero counts as overlap.
    if (cp.getDistance() > 0) return 0;
    const btCollisionObjectWrapper* other = a->getCollisionObject() == probe ? b : a;
    const auto h = impl->handle_of(other->getCollisionObject());
    // A mesh or compound can report many points for one object, so a handle already found is not
    // added again.
    if (h && std::find(found.begin(), found.end(), *h) == found.end()) found.push_back(*h);
    return 0;
  }
};

// Collects the points within margin of the capsule, including those not yet touching. One object
// may appear several times, as its contacts can have different normals.
struct CapsuleContactCallback : btCollisionWorld::ContactResultCallback {
  const Filtering* filtering;
  const btCollisionObject* probe;
  float margin;
  std::vector<ShapeContact> found;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return groups_meet(filtering->groups, proxy) && obj->hasContactResponse() &&
           filtering->pass(obj);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    if (cp.getDistance() > margin) return 0;
    const bool probe_is_a = a->getCollisionObject() == probe;
    const btCollisionObjectWrapper* other = probe_is_a ? b : a;
    const auto h = filtering->impl->handle_of(other->getCollisionObject());
    if (!h) return 0;
    // Bullet's normal points from B to A.
    const Vec3 n = gv(cp.m_normalWorldOnB);
    // The stored normal points from the other object towards the capsule, whichever side Bullet
    // put the probe on.
    found.push_back({probe_is_a ? n : -n, cp.getDistance(), *h});
    return 0;
  }
};

}  // namespace

// Applies no filter: objects of whatever group are returned, including those without contact
// response.
std::vector<EngineHandle> RigidEngine::box_overlap(const Isometry& place,
                                                   const Vec3& half_extents) const {
  const Impl& m = *impl_;
  btBoxShape box(bt(half_extents));
  btCollisionObject probe;
  probe.setCollisionShape(&box);
  probe.setWorldTransform(bt(place));
  OverlapCallback cb;
  cb.impl = &m;
  cb.probe = &probe;
  cb.m_collisionFilterGroup = -1;
  cb.m_collisionFilterMask = -1;
  const_cast<btDiscreteDynamicsWorld&>(m.world).contactTest(&probe, cb);
  return cb.found;
}

// The result holds a fraction of the way from one centre to the other, not a distance: a sweep
// from y = 2 to y = 0 that hits at 0.25 stops at y = 1.5. Its last field tells whether the hit
// object can be pushed.
std::optional<SweepResult> RigidEngine::capsule_sweep(float radius, float half_segment,
                                                      const Vec3& from, const Vec3& to,
                                                      CollisionGroups filter) const {
  const Impl& m = *impl_;
  const Accept none;
  const Filtering filtering{&m, filter, std::nullopt, &none};
  btCapsuleShape capsule(radius, 2 * half_segment);
  const btTransform a(btQuaternion::getIdentity(), bt(from));
  const btTransform b(btQuaternion::getIdentity(), bt(to));
  SweepCallback cb(a.getOrigin(), b.getOrigin(), &filtering);
  cb.m_collisionFilterGroup = group_bits(filter.membership);
  cb.m_collisionFilterMask = group_bits(filter.filter);
  m.world.convexSweepTest(&capsule, a, b, cb, 0);
  if (!cb.hasHit()) return std::nullopt;
  const auto h = m.handle_of(cb.m_hitCollisionObject);
  if (!h) return std::nullopt;
  const Object& o = m.objects[h->index];
  return SweepResult{cb.m_closestHitFraction, normalize_or_zero(gv(cb.m_hitNormalWorld)),
                     gv(cb.m_hitPointWorld), *h, o.body && !o.fixed};
}

std::vector<ShapeContact> RigidEngine::capsule_contacts(float radius, float half_segment,
                                                        const Vec3& centre, float margin,
                                                        CollisionGroups filter) const {
  const Impl& m = *impl_;
  const Accept none;
  const Filtering filtering{&m, filter, std::nullopt, &none};
  btCapsuleShape capsule(radius, 2 * half_segment);
  btCollisionObject probe;
  probe.setCollisionShape(&capsule);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(centre)));
  CapsuleContactCallback cb;
  cb.filtering = &filtering;
  cb.probe = &probe;
  cb.margin = margin;
  // Bullet's default threshold is zero, which would drop the near points before the callback could
  // compare them with margin.
  cb.m_closestDistanceThreshold = margin;
  cb.m_collisionFilterGroup = group_bits(filter.membership);
  cb.m_collisionFilterMask = group_bits(filter.filter);
  const_cast<btDiscreteDynamicsWorld&>(m.world).contactTest(&probe, cb);
  return cb.found;
}

// Reads the contact manifolds left in the dispatcher, so it tells of the last step and not of
// poses set since. Manifolds are grouped by the other object, and the points lie on the surface of
// h.
std::vector<ContactPair> RigidEngine::contacts(EngineHandle h) const {
  const Impl& m = *impl_;
  std::vector<ContactPair> out;
  const Object* self = m.find(h);
  if (!self) return out;
  const btCollisionObject* me = self->object.get();
  auto& dispatcher = const_cast<btCollisionDispatcher&>(m.dispatcher);
  const int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    const btPersistentManifold* pm = dispatcher.getManifoldByIndexInternal(i);
    const bool first = pm->getBody0() == me;
    if (!first && pm->getBody1() != me) continue;
    const int points = pm->getNumContacts();
    // A manifold can exist as soon as two bounding boxes overlap, before there is any contact in
    // it.
    if (points == 0) continue;
    const auto other = m.handle_of(first ? pm->getBody1() : pm->getBody0());
    if (!other) continue;
    std::vector<ContactPoint> list;
    for (int k = 0; k < points; ++k) {
      const btManifoldPoint& p = pm->getContactPoint(k);
      list.push_back({gv(first ? p.getPositionWorldOnA() : p.getPositionWorldOnB()),
                      p.getDistance()});
    }
    auto it = std::find_if(out.begin(), out.end(), [&](const ContactPair& c) {
      return c.other == *other;
    });
    if (it == out.end()) {
      out.push_back({*other, {}});
      it = out.end() - 1;
    }
    it->manifolds.push_back(std::move(list));
  }
  // Pairs whose every manifold lacks an active point are not touching.
  std::erase_if(out, [](const ContactPair& c) {
    for (const auto& mf : c.manifolds) {
      for (const ContactPoint& p : mf) {
        // One touching point keeps the whole pair, with its separated points. Distances 0.01 and
        // -0.002 stay together, while a pair with 0.01 alone is dropped, so callers still have to
        // look at each distance.
        if (p.distance <= 0) return false;
      }
    }
    return true;
  });
  return out;
}

// --- vehicles --------------------------------------------------------------------------------

std::uint32_t RigidEngine::add_vehicle(EngineHandle chassis) {
  Impl& m = *impl_;
  auto* rb = Impl::rigid(m.find(chassis));
  if (!rb) fatal_stop("physics: a vehicle needs a rigid body");
  Vehicle v;
  v.chassis = chassis;
  // The raycaster is given the chassis so that wheel rays, which start at the car, do not hit it.
  v.raycaster = std::make_unique<WheelRaycaster>(&m.world, rb);
  v.vehicle = std::make_unique<btRaycastVehicle>(v.tuning, rb, v.raycaster.get());
  // x right-to-left axle, y up, z forward.
  v.vehicle->setCoordinateSystem(0, 1, 2);
  // A chassis that fell asleep would stop answering to its wheels.
  rb->setActivationState(DISABLE_DEACTIVATION);
  m.vehicles.push_back(std::move(v));
  return static_cast<std::uint32_t>(m.vehicles.size() - 1);
}

void RigidEngine::remove_vehicle(std::uint32_t vehicle) {
  if (vehicle < impl_->vehicles.size()) impl_->vehicles[vehicle].reset();
}

namespace {
// Null for an id out of range and for a removed vehicle, so the wheel methods share a single
// check.
btRaycastVehicle* vehicle_of(RigidEngine::Impl& m, std::uint32_t id) {
  if (id >= m.vehicles.size() || !m.vehicles[id]) return nullptr;
  return m.vehicles[id]->vehicle.get();
}
}  // namespace

void RigidEngine::add_wheel(std::uint32_t vehicle, const WheelDesc& w) {
  Impl& m = *impl_;
  btRaycastVehicle* v = vehicle_of(m, vehicle);
  if (!v) return;
  const Object* o = m.find(m.vehicles[vehicle]->chassis);
  btRaycastVehicle::btVehicleTuning tuning;
  tuning.m_suspensionStiffness = w.stiffness;
  tuning.m_suspensionCompression = w.compression;
  tuning.m_suspensionDamping = w.damping;
  tuning.m_maxSuspensionTravelCm = w.max_travel * 100;  // Bullet counts centimetres
  tuning.m_frictionSlip = w.friction_slip;
  tuning.m_maxSuspensionForce = w.max_force;
  // Connection points are read in Bullet's centre-of-mass frame.
  const Vec3 connection = w.connection - (o ? o->mass.centre_of_mass : Vec3(0));
  v->addWheel(bt(connection), bt(w.direction), bt(w.axle), w.rest_length, w.radius, tuning,
              false);
}

std::size_t RigidEngine::wheel_count(std::uint32_t vehicle) const {
  const btRaycastVehicle* v = vehicle_of(*impl_, vehicle);
  return v ? std::size_t(v->getNumWheels()) : 0;
}

// Gives the wheel back in the caller's units and frame, reversing what add_wheel converted.
// Contact, suspension length and rotation date from the last update_vehicle. A bad id or index
// gives a default WheelState.
WheelState RigidEngine::wheel(std::uint32_t vehicle, std::size_t i) const {
  Impl& m = *impl_;
  btRaycastVehicle* v = vehicle_of(m, vehicle);
  WheelState s;
  if (!v || i >= std::size_t(v->getNumWheels())) return s;
  const btWheelInfo& w = v->getWheelInfo(int(i));
  const Object* o = m.find(m.vehicles[vehicle]->chassis);
  s.desc.connection = gv(w.m_chassisConnectionPointCS) + (o ? o->mass.centre_of_mass : Vec3(0));
  s.desc.direction = gv(w.m_wheelDirectionCS);
  s.desc.axle = gv(w.m_wheelAxleCS);
  s.desc.rest_length = w.m_suspensionRestLength1;
  s.desc.radius = w.m_wheelsRadius;
  s.desc.stiffness = w.m_suspensionStiffness;
  s.desc.compression = w.m_wheelsDampingCompression;
  s.desc.damping = w.m_wheelsDampingRelaxation;
  s.desc.max_travel = w.m_maxSuspensionTravelCm / 100;
  s.desc.friction_slip = w.m_frictionSlip;
  s.desc.max_force = w.m_maxSuspensionForce;
  s.in_contact = w.m_raycastInfo.m_isInContact;
  s.suspension_length = w.m_raycastInfo.m_suspensionLength;
  s.steering = w.m_steering;
  s.rotation = w.m_rotation;
  s.engine_force = w.m_engineForce;
  s.brake = w.m_brake;
  return s;
}

void RigidEngine::set_wheel_engine_force(std::uint32_t vehicle, std::size_t i, float force) {
  btRaycastVehicle* v = vehicle_of(*impl_, vehicle);
  if (v && i < std::size_t(v->getNumWheels())) v->applyEngineForce(force, int(i));
}
void RigidEngine::set_wheel_brake(std::uint32_t vehicle, std::size_t i, float brake) {
  btRaycastVehicle* v = vehicle_of(*impl_, vehicle);
  if (v && i < std::size_t(v->getNumWheels())) v->setBrake(brake, int(i));
}
void RigidEngine::set_wheel_steering(std::uint32_t vehicle, std::size_t i, float angle) {
  btRaycastVehicle* v = vehicle_of(*impl_, vehicle);
  if (v && i < std::size_t(v->getNumWheels())) v->setSteeringValue(angle, int(i));
}
void RigidEngine::set_wheel_friction_slip(std::uint32_t vehicle, std::size_t i, float slip) {
  btRaycastVehicle* v = vehicle_of(*impl_, vehicle);
  if (v && i < std::size_t(v->getNumWheels())) v->getWheelInfo(int(i)).m_frictionSlip = slip;
}
void RigidEngine::set_wheel_max_force(std::uint32_t vehicle, std::size_t i, float force) {
  btRaycastVehicle* v = vehicle_of(*impl_, vehicle);
  if (v && i < std::size_t(v->getNumWheels())) v->getWheelInfo(int(i)).m_maxSuspensionForce = force;
}

// The vehicle is not registered with the world, so step() does not run its suspension, drive or
// brakes; they act through this call.
void RigidEngine::update_vehicle(std::uint32_t vehicle, float dt) {
  Impl& m = *impl_;
  btRaycastVehicle* v = vehicle_of(m, vehicle);
  if (!v) return;
  const Object* o = m.find(m.vehicles[vehicle]->chassis);
  // While the chassis is held fixed, the wheels keep the state of their last update.
  if (!o || o->fixed) return;
  v->updateVehicle(dt);
}

float RigidEngine::vehicle_speed(std::uint32_t vehicle) const {
  const btRaycastVehicle* v = vehicle_of(*impl_, vehicle);
  // 72 km/h becomes 20 m/s. The figure is from the last update_vehicle and is negative when
  // rolling backwards.
  return v ? v->getCurrentSpeedKmHour() / 3.6f : 0;  // Bullet reports km/h
}

}  // namespace kq::engine
