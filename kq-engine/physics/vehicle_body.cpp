/*
 * Turns a vehicle rig into a chassis body and a ray-cast vehicle in the engine, then serves reads
 * and changes of it. Building makes the body first, the controller over it next and the wheels
 * last, and stores both handles in a record appended to world.vehicles. The record's index is the
 * id the other functions take. They look it up with find_vehicle, and a failed lookup makes them
 * do nothing or return zero, false or an empty result.
 */
#include "kq-engine/physics/vehicle_body.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kq-engine/physics/vehicle_body_steps.hpp"

namespace kq::engine {

namespace {

constexpr float kChassisFriction = 0.6f;
// Touching colliders combine friction as their mean, so against ground of 0.5 a wreck slides at
// 0.7 where an intact chassis slides at 0.55.
constexpr float kWreckFriction = 0.9f;
// Velocity is divided by 1 + dt d: with steps of 1/60 s that is 1.025, a loss of about 2.4 % per
// step.
constexpr float kWreckDamping = 1.5f;

const BikeTuning kBikeDefaults{5, 1.5f, 20, 10, 10, 1};
const BoatTuning kBoatDefaults{{1, 1, 1, 1}, 1, 0.8f, 4, 0.3f, 2.5f, 3, 0.9f};

}  // namespace

// Steps run in dependency order: the box gives the mass properties, the body gives the controller
// its chassis, and the wheel tuning needs the box centre and the steered share. The returned id is
// the new record's index in world.vehicles.
std::uint32_t build_vehicle_body(PhysicsWorld& world, const VehicleRigView& rig,
                                 const Vec3& position, const Quat& rotation) {
  const bool boat = rig.drivable_kind == "boat";
  const bool helicopter = rig.drivable_kind == "helicopter";
  const VehiclePhysicsTemplate* t = rig.template_block;
  // Null for tracked rigs even when the template has handling, which sends every wheel below to
  // the fixed fallback values.
  const Handling* handling = t && t->handling && !rig.tracked ? &*t->handling : nullptr;
  const float m = rig.mass;

  // 1. The chassis box, its bottom where the wheels' centres are.
  const Vec3 lo = rig.hull_box.min, hi = rig.hull_box.max;
  // Starts at the hull's underside, so wheels centred below the hull cannot pull the box down past
  // it.
  float wheel_top = lo.y;
  for (const RigWheel& w : rig.wheels) wheel_top = std::max(wheel_top, w.centre.y);
  float hx = std::max((hi.x - lo.x) / 2, 0.1f);
  if (helicopter) hx = std::min(hx, 1.6f);
  // Keeps at least 0.2 m of box under the hull's top when the wheels sit very high. With a hull
  // from 0 to 1.5 and wheel centres at 0.4, the bottom is 0.4, hy is 0.55 and the centre's y is
  // 0.95.
  const float bottom = std::min(wheel_top, hi.y - 0.2f);
  const float hy = std::max((hi.y - bottom) / 2, 0.1f);
  const float hz = std::max((hi.z - lo.z) / 2, 0.1f);
  const Vec3 centre((lo.x + hi.x) / 2, bottom + hy, (lo.z + hi.z) / 2);

  // 2-5. The body with its explicit mass properties: a low centre of mass, and a box's
  // inertia made half as large again.
  const float w2 = 4 * hx * hx, h2 = 4 * hy * hy, l2 = 4 * hz * hz;
  // A solid box has inertia m/12 times the sum of two squared full sides; the factor 1.5 is the
  // added half. The squares above come from half extents, hence their factor of 4.
  const float k = m / 12 * 1.5f;
  BodyDesc desc;
  desc.pose = Isometry{rotation, position};
  // The hull box has to be the first collider, because wreck_vehicle_body reshapes collider 0. A
  // turret box adds a collision shape but leaves mass, centre of mass and inertia as computed from
  // the hull box.
  desc.colliders.push_back({make_box_shape(Vec3(hx, hy, hz)), Isometry{Quat(1, 0, 0, 0), centre}});
  if (rig.turret_box) {
    const Vec3 th = glm::max((rig.turret_box->max - rig.turret_box->min) / 2.0f, Vec3(0.1f));
    desc.colliders.push_back({make_box_shape(th), Isometry{Quat(1, 0, 0, 0),
                                                           (rig.turret_box->min + rig.turret_box->max) / 2.0f}});
  }
  desc.mass.mass = m;
  // Puts the centre of mass a tenth of the box's height above its bottom: with hy 0.55 and the
  // centre at 0.95 it lies at 0.51, over a bottom of 0.4.
  desc.mass.centre_of_mass = centre + Vec3(0, -0.8f * hy, 0);
  desc.mass.principal_inertia = k * Vec3(h2 + l2, w2 + l2, w2 + h2);
  desc.linear_damping = helicopter ? 0.1f : boat ? 0.0f : 0.02f;
  desc.angular_damping = 0.5f;
  desc.friction = kChassisFriction;
  desc.groups = kChassisGroups;
  VehicleBody v;
  v.chassis = world.engine->add_body(desc);
  v.controller = world.engine->add_vehicle(v.chassis);

  // 6. The steered wheels' share of the weight.
  const std::vector<float> front_z = vehicle_body_wheels(rig.wheels, 1);
  const std::vector<float> rear_z = vehicle_body_wheels(rig.wheels, 0);
  const auto nf = std::uint32_t(front_z.size()), nr = std::uint32_t(rear_z.size());
  float share = 0;
  if (nf > 0 && nr > 0) {
    float zf = 0, zr = 0;
    for (float z : front_z) zf += z;
    for (float z : rear_z) zr += z;
    zf /= float(nf);
    zr /= float(nr);
    const float spread = zf - zr;
    // Lever rule along z: with steered wheels at 1.5 on average, the others at -1.3 and the centre
    // at 0, the steered ones carry 1.3 / 2.8, about 0.46. Axles closer than 0.1 m, or in reversed
    // order, would make the division meaningless, so they share evenly. With no steered wheels the
    // share stays 0.
    share = spread > 0.1f ? std::clamp((centre.z - zr) / spread, 0.1f, 0.9f) : 0.5f;
  } else if (nf > 0) {
    share = 1;
  }

  // 7. Wheels, tuned so that a loaded wheel rests where the rig puts it.
  std::vector<float> rest;
  wheel_rest_compression(rig.wheels, share, nf, nr, handling, rest);
  for (std::size_t i = 0; i < rig.wheels.size(); ++i) {
    const RigWheel& w = rig.wheels[i];
    // Bit 0 of the steered mask picks the front set of handling values, matching the mask of 1
    // used for the share above.
    const bool front = (w.steered & 1) != 0;
    const float s = handling ? (front ? handling->front_suspension_stiffness
                                      : handling->rear_suspension_stiffness)
                             : 40.0f;
    const float c = rest[i];
    WheelDesc d;
    d.connection = w.centre + Vec3(0, kWheelLift, 0);
    // The spring hangs from kWheelLift above the rig's wheel centre and is longer than that lift
    // by c. Once the load has pressed it in by c, its length equals the lift and the wheel is back
    // at the rig's centre. wheel_drop_offsets and wreck_vehicle_body rely on the same lift, so
    // change them together.
    d.rest_length = c + kWheelLift;
    d.radius = w.radius;
    d.stiffness = s;
    d.compression = handling ? (front ? handling->front_suspension_damping
                                      : handling->rear_suspension_damping)
                             : 2.0f;
    d.damping = handling ? d.compression : 3.0f;
    // Travel equals the full rest length, so the limit lets the spring close right up to its
    // connection point.
    d.max_travel = c + kWheelLift;
    d.friction_slip = handling ? (front ? handling->front_side_friction
                                        : handling->rear_side_friction)
                               : 2.0f;
    // Caps each wheel at roughly four times the whole vehicle's weight: 40,000 N for 1000 kg,
    // against a weight of about 9,800 N.
    d.max_force = 40 * m;
    world.engine->add_wheel(v.controller, d);
  }

  // 8-10. Class rules and the values driving reads.
  v.max_speed = t && t->max_speed ? *t->max_speed : boat ? 18.0f : 30.0f;
  if (boat) {
    v.hull_points = hull_buoyancy_points(rig.hull_box, 0, 3);
    v.boat = t && t->boat ? *t->boat : kBoatDefaults;
  }
  // Unlike boats and two-wheelers, a helicopter has no fallback tuning here: without its template
  // block, heli_state is left at its default.
  if (helicopter && t && t->helicopter) {
    v.heli_state = 1;
    v.helicopter = *t->helicopter;
  }
  // Chosen by wheel count, not by drivable kind. The divisor is held at 1 or more so that a tiny
  // or zero mass cannot blow up the ratio.
  if (rig.wheels.size() == 2) {
    v.bike = t && t->bike ? *t->bike : kBikeDefaults;
    v.inertia_per_mass = desc.mass.principal_inertia / std::max(m, 1.0f);
  }
  // Same order as the add_wheel calls, so index i means the same wheel here and in the engine.
  for (const RigWheel& w : rig.wheels) v.steered_wheels.push_back(w.steered);
  v.mass = m;
  v.tracked = rig.tracked;
  if (t && t->gearbox && !rig.tracked) v.gearbox = t->gearbox;
  if (t && t->torque_curve) v.torque_curve = t->torque_curve;
  if (handling) v.handling = *handling;
  // Reads the gearbox and max_speed set above, so it must follow them. Without a gearbox, a top
  // speed of 30 gives 8 in reverse and one of 12 gives 6.
  v.max_reverse_speed = v.gearbox ? v.gearbox->reverse_speed : std::min(0.5f * v.max_speed, 8.0f);
  world.vehicles.push_back(std::move(v));
  return std::uint32_t(world.vehicles.size() - 1);
}

// Yaw turns about the y axis and needs half angles in the quaternion: 0 faces +z and a quarter
// turn faces +x, the convention right_vehicle reads back with atan2(x, z).
std::uint32_t spawn_vehicle_body(PhysicsWorld& world, const VehicleRigView& rig,
                                 const Vec3& position, float yaw) {
  return build_vehicle_body(world, rig, position,
                            Quat(std::cos(yaw / 2), 0, std::sin(yaw / 2), 0));
}

// The record stays in world.vehicles with live cleared, because erasing it would shift the ids of
// later vehicles. The controller is removed before the chassis it runs on.
void remove_vehicle_body(PhysicsWorld& world, std::uint32_t id) {
  VehicleBody* v = find_vehicle(world, id);
  if (!v) return;
  v->live = false;
  world.engine->remove_vehicle(v->controller);
  world.engine->remove(v->chassis);
}

// Parking makes the chassis fixed, which zeroes its velocity; unparking restores its mass and
// wakes it. A repeated call with the same state returns early and leaves the engine untouched.
void set_vehicle_parked(PhysicsWorld& world, std::uint32_t id, bool parked) {
  VehicleBody* v = find_vehicle(world, id);
  if (!v || v->parked == parked) return;
  v->parked = parked;
  world.engine->set_fixed(v->chassis, parked, true);
}

// Keeps just the heading, taken from the horizontal part of the forward axis, and drops pitch and
// roll. The 1.5 m lift gives the upright body room to come down, and clearing both velocities
// stops the old tumble from carrying on.
void right_vehicle(PhysicsWorld& world, std::uint32_t id) {
  VehicleBody* v = find_vehicle(world, id);
  if (!v) return;
  const auto pose = world.engine->pose(v->chassis);
  if (!pose) return;
  const Vec3 f = pose->rotation * Vec3(0, 0, 1);
  const float yaw = std::atan2(f.x, f.z);
  world.engine->set_pose(v->chassis, Isometry{Quat(std::cos(yaw / 2), 0, std::sin(yaw / 2), 0),
                                              pose->translation + Vec3(0, 1.5f, 0)});
  world.engine->set_linear_velocity(v->chassis, Vec3(0));
  world.engine->set_angular_velocity(v->chassis, Vec3(0));
  world.engine->wake(v->chassis);
}

// Turns off the wheels' grip, suspension force, drive and brakes, then stretches the hull box
// downwards so that the wreck rests on its box. The wheels stay in the controller, so wheel reads
// still work.
void wreck_vehicle_body(PhysicsWorld& world, std::uint32_t id) {
  VehicleBody* v = find_vehicle(world, id);
  if (!v) return;
  RigidEngine& e = *world.engine;
  v->wrecked = true;
  float low = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < e.wheel_count(v->controller); ++i) {
    e.set_wheel_friction_slip(v->controller, i, 0);
    e.set_wheel_max_force(v->controller, i, 0);
    e.set_wheel_engine_force(v->controller, i, 0);
    e.set_wheel_brake(v->controller, i, 0);
    const WheelState w = e.wheel(v->controller, i);
    // Removing the lift recovers the rig's wheel centre; a centre at 0.4 with radius 0.35 gives
    // 0.155. Without wheels, low stays infinite and the box keeps its own bottom.
    low = std::min(low, w.desc.connection.y - kWheelLift - 0.7f * w.desc.radius);
  }
  e.set_damping(v->chassis, kWreckDamping, kWreckDamping);
  const auto& colliders = e.colliders(v->chassis);
  if (colliders.empty()) return;
  const BodyCollider first = colliders[0];
  const auto half = shape_box_half_extents(*first.shape);
  if (!half) return;
  const float cy = first.place.translation.y;
  const float bottom = std::min(cy - half->y, low);
  if (!std::isfinite(bottom)) return;
  // Down to where the wheels stood, keeping its top.
  const float new_half = (half->y + cy - bottom) / 2;
  BodyCollider box{make_box_shape(Vec3(half->x, new_half, half->z)), first.place};
  box.place.translation.y = bottom + new_half;
  e.replace_collider(v->chassis, 0, box);
  e.set_friction(v->chassis, kWreckFriction);
}

void push_vehicle(PhysicsWorld& world, std::uint32_t id, const Vec3& impulse, const Vec3& point) {
  if (VehicleBody* v = find_vehicle(world, id)) world.engine->apply_impulse(v->chassis, impulse, point);
}

void set_vehicle_velocity(PhysicsWorld& world, std::uint32_t id, const Vec3& velocity) {
  if (VehicleBody* v = find_vehicle(world, id)) world.engine->set_linear_velocity(v->chassis, velocity);
}

std::optional<Mat4> vehicle_matrix(const PhysicsWorld& world, std::uint32_t id) {
  const VehicleBody* v = find_vehicle(world, id);
  return v ? body_matrix(world, v->chassis) : std::nullopt;
}

Vec3 vehicle_velocity(const PhysicsWorld& world, std::uint32_t id) {
  const VehicleBody* v = find_vehicle(world, id);
  return v ? world.engine->linear_velocity(v->chassis) : Vec3(0);
}

Vec3 vehicle_velocity_before_step(const PhysicsWorld& world, std::uint32_t id) {
  const VehicleBody* v = find_vehicle(world, id);
  return v ? v->velocity_before_step : Vec3(0);
}

// The controller's speed as of its last update, which can lag behind the body; a parked vehicle
// reports 0 whatever the controller still holds.
float vehicle_speed(const PhysicsWorld& world, std::uint32_t id) {
  const VehicleBody* v = find_vehicle(world, id);
  if (!v || v->parked) return 0;
  return world.engine->vehicle_speed(v->controller);
}

// Projects the body's current velocity on its forward axis, so sideways sliding does not count and
// reversing is negative. Speeds under 0.05 m/s read as exactly 0, which hides the jitter of a
// standing vehicle.
float vehicle_forward_speed(const PhysicsWorld& world, std::uint32_t id) {
  const VehicleBody* v = find_vehicle(world, id);
  if (!v || v->parked) return 0;
  const auto pose = world.engine->pose(v->chassis);
  if (!pose) return 0;
  const Vec3 f = normalize_or_zero(pose->rotation * Vec3(0, 0, 1));
  if (f == Vec3(0)) return 0;
  const float s = glm::dot(world.engine->linear_velocity(v->chassis), f);
  return std::fabs(s) < 0.05f ? 0.0f : s;
}

// Tests for non-zero force, so driving in reverse counts too.
bool vehicle_engine_driven(const PhysicsWorld& world, std::uint32_t id) {
  const VehicleBody* v = find_vehicle(world, id);
  if (!v) return false;
  for (std::size_t i = 0; i < world.engine->wheel_count(v->controller); ++i) {
    if (world.engine->wheel(v->controller, i).engine_force != 0) return true;
  }
  return false;
}

std::pair<std::uint32_t, std::uint32_t> wheels_on_ground(const PhysicsWorld& world, std::uint32_t id) {
  const VehicleBody* v = find_vehicle(world, id);
  if (!v) return {0, 0};
  const std::size_t n = world.engine->wheel_count(v->controller);
  std::uint32_t on = 0;
  for (std::size_t i = 0; i < n; ++i) on += world.engine->wheel(v->controller, i).in_contact;
  return {on, std::uint32_t(n)};
}

std::vector<std::pair<float, float>> wheel_draw_angles(const PhysicsWorld& world, std::uint32_t id) {
  std::vector<std::pair<float, float>> out;
  const VehicleBody* v = find_vehicle(world, id);
  if (!v) return out;
  for (std::size_t i = 0; i < world.engine->wheel_count(v->controller); ++i) {
    const WheelState w = world.engine->wheel(v->controller, i);
    out.push_back({w.steering, w.rotation});
  }
  return out;
}

// Arc length of the first wheel: a rotation of 10 radians at radius 0.35 gives 3.5 m, without
// regard to direction.
float wheels_rolled(const PhysicsWorld& world, std::uint32_t id) {
  const VehicleBody* v = find_vehicle(world, id);
  if (!v || world.engine->wheel_count(v->controller) == 0) return 0;
  const WheelState w = world.engine->wheel(v->controller, 0);
  return std::fabs(w.rotation) * w.desc.radius;
}

std::vector<float> wheel_drop_offsets(const PhysicsWorld& world, std::uint32_t id) {
  std::vector<float> out;
  const VehicleBody* v = find_vehicle(world, id);
  if (!v) return out;
  for (std::size_t i = 0; i < world.engine->wheel_count(v->controller); ++i) {
    const WheelState w = world.engine->wheel(v->controller, i);
    // Height of the wheel above its place in the rig: a spring 0.05 shorter than the lift gives
    // +0.05. A wheel in the air hangs at rest length and gives minus the compression c chosen at
    // build.
    out.push_back(kWheelLift - (w.in_contact ? w.suspension_length : w.desc.rest_length));
  }
  return out;
}

}  // namespace kq::engine
