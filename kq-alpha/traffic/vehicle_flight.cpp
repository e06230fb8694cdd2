/*
 * Tells whether an unwrecked helicopter is airborne, first by its wheel contacts, then by a ray
 * cast straight down.
 */
#include "kq-alpha/traffic/vehicle_flight.hpp"

#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::mission {

namespace {

// Closer than this, an underside rests on what is below it.
constexpr float kAirborneClearance = 0.5f;
constexpr float kGroundReach = 2000.0f;

}  // namespace

bool vehicle_in_the_air(const engine::PhysicsWorld* physics, const traffic::VehicleInPlay& v) {
  if (v.kind != "helicopter" || v.wrecked || !v.body || !physics) return false;
  const auto m = engine::vehicle_matrix(*physics, *v.body);
  if (!m || engine::wheels_on_ground(*physics, *v.body).first > 0) return false;
  const engine::Vec3 at((*m)[3]);
  const auto below = engine::ray_cast_excluding_vehicle(*physics, at, {0, -1, 0}, kGroundReach, *v.body);
  // The ray starts at the vehicle's origin, so the box's lowest y is added to get the gap
  // underneath: 3.0 with -1.2 leaves 1.8.
  return !below || below->distance + v.model_box.min[1] > kAirborneClearance;
}

}  // namespace kq::alpha::mission
