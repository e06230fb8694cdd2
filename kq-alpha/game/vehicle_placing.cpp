/*
 * Builds a vehicle's physics body by trying three ways in turn: a boat afloat at sea level, the
 * pose the vehicle settles into on the ground, then an upright drop from above ray-cast ground.
 * The first way that applies decides the result. The rider functions stand apart from this and
 * only sort a seat list.
 */
#include "kq-alpha/game/vehicle_placing.hpp"

#include <algorithm>
#include <cmath>

#include "kq-core/ascii.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::game {

namespace {

constexpr float kBoatDraught = 0.35f;
constexpr float kDropClearance = 0.3f;

engine::Quat yaw_rotation(float yaw) {
  return engine::Quat(std::cos(yaw / 2), 0.0f, std::sin(yaw / 2), 0.0f);  // w, x, y, z
}

// The ground's height under the point: from 6 m above reaching 56 m, then from 30 m reaching 80.
std::optional<float> ground_under(const engine::PhysicsWorld& physics, const engine::Vec3& at) {
  const engine::Vec3 down(0, -1, 0);
  // Both rays end 50 m below the point; at height 10 they run from 16 and from 40 down to -40. The
  // low start goes first so that a roof or bridge more than 6 m overhead is not taken for the
  // ground while there is ground beneath it.
  for (const auto [lift, reach] : {std::pair{6.0f, 56.0f}, std::pair{30.0f, 80.0f}}) {
    const engine::Vec3 origin(at.x, at.y + lift, at.z);
    if (const auto hit = engine::ray_cast(physics, origin, down, reach))
      return origin.y - hit->distance;
  }
  return std::nullopt;
}

float largest_extent(const engine::RigBox& b) {
  return std::max({b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z});
}

bool finite_pose(const scene::SettledPose& p) {
  for (float v : p.rotation)
    if (!std::isfinite(v)) return false;
  for (float v : p.position)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

std::optional<std::uint32_t> place_vehicle(engine::PhysicsWorld& physics,
                                           const engine::VehicleRigView& rig,
                                           const PlacingVehicle& vehicle,
                                           const engine::Vec3& position, float yaw) {
  if (vehicle.class_word == "boat" && physics.sea_level) {
    const float water = *physics.sea_level - kBoatDraught;
    const auto ground = ground_under(physics, position);
    // With the sea at 0 and an offset of 0.5 the hull stands at 0.15: ground at -3 lets it float,
    // ground at 0.4 leaves it beached and it settles like a land vehicle below.
    if (!ground || water + vehicle.float_offset > *ground) {
      return engine::build_vehicle_body(physics, rig, engine::Vec3(position.x, water, position.z),
                                        yaw_rotation(yaw));
    }
  }
  const scene::VehicleFootprint footprint{
      vehicle.wheels,
      {vehicle.part_box.min.x, vehicle.part_box.min.y, vehicle.part_box.min.z},
      {vehicle.part_box.max.x, vehicle.part_box.max.y, vehicle.part_box.max.z}};
  // A pose holding a NaN or an infinity counts as no pose, so the upright drop takes over instead
  // of handing such numbers to the body.
  if (const auto pose = scene::settle_placed_vehicle(footprint, {position.x, position.y, position.z},
                                                     yaw, position.y, physics);
      pose && finite_pose(*pose)) {
    // The settled rotation is stored x, y, z, w while the constructor takes w first, hence q[3] in
    // front.
    const auto& q = pose->rotation;
    return engine::build_vehicle_body(
        physics, rig,
        engine::Vec3(pose->position[0], pose->position[1] + kDropClearance, pose->position[2]),
        engine::Quat(q[3], q[0], q[1], q[2]));
  }
  const auto ground = ground_under(physics, position);
  if (!ground) return std::nullopt;
  // The longest side is used as the height, whichever axis it lies on: a box of 2 by 1.5 by 5 m
  // starts 5.3 m above the ground.
  const float y = *ground + largest_extent(vehicle.part_box) + kDropClearance;
  return engine::build_vehicle_body(physics, rig, engine::Vec3(position.x, y, position.z),
                                    yaw_rotation(yaw));
}

std::pair<std::vector<Rider>, std::vector<Rider>> split_driver_seats(std::vector<Rider> riders) {
  std::vector<Rider> drivers, others;
  for (Rider& r : riders) {
    if (kq::ascii_lower(r.first).find("driver") != std::string::npos) drivers.push_back(std::move(r));
    else others.push_back(std::move(r));
  }
  return {std::move(drivers), std::move(others)};
}

std::vector<std::string> take_drivers(std::vector<Rider>& riders, std::string_view display_name) {
  // The list is moved out here and refilled on the next line, so the caller is left with the
  // non-drivers in their old order.
  auto [drivers, others] = split_driver_seats(std::move(riders));
  riders = std::move(others);
  if (!drivers.empty()) log_line(kq::format("hijack: she takes the {} from its driver", display_name));
  std::vector<std::string> kinds;
  for (Rider& d : drivers) kinds.push_back(std::move(d.second));
  return kinds;
}

}  // namespace kq::alpha::game
