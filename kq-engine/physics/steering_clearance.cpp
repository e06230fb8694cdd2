/*
 * Turns the heading by the candidate angle, casts one ray from near each front corner of the
 * vehicle's box, and keeps the shortest blocked distance.
 */
#include "kq-engine/physics/steering_clearance.hpp"

#include <cmath>

#include "kq-core/numeric.hpp"
#include "kq-engine/physics/point_transform.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::engine {

namespace {

float corner_distance(const PhysicsWorld& world, const SteeringFrame& f, const Vec3& local,
                      const Vec3& direction) {
  const Vec3 origin = transform_point(f.matrix, local);
  const auto hit = ray_cast_excluding_vehicle(world, origin, direction, f.look_ahead, f.vehicle);
  // Judges just the returned hit: a 45-degree face (normal y about 0.71) blocks, while a 30-degree
  // slope (0.87) gives the full look-ahead, whatever stands behind it.
  return hit && hit->normal.y < kSteepNormalY ? hit->distance : f.look_ahead;
}

}  // namespace

float steering_clearance(const PhysicsWorld& world, const SteeringFrame& f, float angle) {
  const float half = -angle / 2;
  const Quat turn(std::cos(half), f.up * std::sin(half));
  const Vec3 direction = turn * f.forward;
  const float left =
      corner_distance(world, f, {f.min_x + 0.1f, f.min_y + 0.8f, f.max_z}, direction);
  const float right =
      corner_distance(world, f, {f.max_x - 0.1f, f.min_y + 0.8f, f.max_z}, direction);
  return nan_min(nan_min(f.look_ahead, left), right);
}

}  // namespace kq::engine
