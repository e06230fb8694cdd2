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
    if (!ground || water + vehicle.float_offset > *ground) {
      return engine::build_vehicle_body(physics, rig, engine::Vec3(position.x, water, position.z),
                                        yaw_rotation(yaw));
    }
  }
  const scene::VehicleFootprint footprint{
      vehicle.wheels,
      {vehicle.part_box.min.x, vehicle.part_box.min.y, vehicle.part_box.min.z},
      {vehicle.part_box.max.x, vehicle.part_box.max.y, vehicle.part_box.max.z}};
  if (const auto pose = scene::settle_placed_vehicle(footprint, {position.x, position.y, position.z},
                                                     yaw, position.y, physics);
      pose && finite_pose(*pose)) {
    const auto& q = pose->rotation;
    return engine::build_vehicle_body(
        physics, rig,
        engine::Vec3(pose->position[0], pose->position[1] + kDropClearance, pose->position[2]),
        engine::Quat(q[3], q[0], q[1], q[2]));
  }
  const auto ground = ground_under(physics, position);
  if (!ground) return std::nullopt;
  const float y = *ground + largest_extent(vehicle.part_box) + kDropClearance;
  return engine::build_vehicle_body(physics, rig, engine::Vec3(position.x, y, position.z),
                                    yaw_rotation(yaw));
}

engine::Vec3 exit_spot(const engine::RigBox& box, const std::optional<engine::Vec3>& seat) {
  const float x = seat ? seat->x : box.min.x;
  const float z = seat ? seat->z : (box.min.z + box.max.z) / 2;
  const float side = x < (box.min.x + box.max.x) / 2 ? box.min.x - 0.8f : box.max.x + 0.8f;
  return engine::Vec3(side, 0.0f, z);
}

namespace {

std::optional<engine::Mat4> usable_matrix(const engine::PhysicsWorld& physics,
                                          std::optional<std::uint32_t> body) {
  if (!body) return std::nullopt;
  const auto m = engine::vehicle_matrix(physics, *body);
  if (!m) return std::nullopt;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite((*m)[c][r])) return std::nullopt;
  return m;
}

engine::Vec3 apply(const engine::Mat4& m, const engine::Vec3& p) {
  return engine::Vec3(m * glm::vec4(p, 1.0f));
}

}  // namespace

void step_out_beside_vehicle(const engine::PhysicsWorld& physics, std::optional<std::uint32_t> body,
                             const engine::RigBox& box, const std::optional<engine::Vec3>& seat,
                             player::HeroCharacter& hero) {
  if (const auto m = usable_matrix(physics, body)) {
    const engine::Vec3 at = apply(*m, exit_spot(box, seat));
    hero.body.position = at;
    hero.body.velocity_x = hero.body.vertical_velocity = hero.body.velocity_z = 0.0f;
    const engine::Vec3 forward((*m)[2]);
    hero.facing = std::atan2(forward.x, forward.z);
    hero.body.grounded = false;
    hero.seat_camera.reset();
  }
  hero.seat.reset();
}

void put_out_riders(const engine::PhysicsWorld& physics, std::optional<std::uint32_t> body,
                    const engine::RigBox& box, const std::optional<engine::Vec3>& seat,
                    std::span<const std::string> riders, const PlaceRider& place) {
  const auto m = usable_matrix(physics, body);
  if (!m) return;
  const engine::Vec3 spot = apply(*m, exit_spot(box, seat)) + engine::Vec3(0, 0.5f, 0);
  const std::array<float, 3> shown{spot.x, spot.y, spot.z};
  for (const std::string& kind : riders) {
    const bool stands = place(kind, spot);
    log_line(kq::format("hijack: {} put out at {:.1}: {}", kind, shown,
                        stands ? "stands there" : "their kind isn't in: not drawn"));
  }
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
  auto [drivers, others] = split_driver_seats(std::move(riders));
  riders = std::move(others);
  if (!drivers.empty()) log_line(kq::format("hijack: she takes the {} from its driver", display_name));
  std::vector<std::string> kinds;
  for (Rider& d : drivers) kinds.push_back(std::move(d.second));
  return kinds;
}

}  // namespace kq::alpha::game
