/*
 * Answers questions about one vehicle's parts and seats, and turns placed props into draws. World
 * points are first brought into the vehicle's own frame, where the damage model is searched. Seats
 * are counted from the first free mount, and props get a rotation and a matrix before their model
 * is drawn.
 */
#include "kq-alpha/traffic/vehicle_queries.hpp"

#include <cmath>

namespace kq::alpha::scene {

namespace {

// Past this cosine a direction counts as lying along the z axis, which pointing_rotation handles
// apart.
constexpr float kStraight = 0.99999976f;

engine::Vec3 into_vehicle_frame(const engine::Mat4& transform, const engine::Vec3& point) {
  return engine::Vec3(glm::inverse(transform) * glm::vec4(point, 1.0f));
}

// translation x rotation, column-major.
render::Mat4 placed_matrix(const std::array<float, 3>& p, const engine::QuatXyzw& q) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  return {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),     0,
          2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),     0,
          2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y), 0,
          p[0],                    p[1],                    p[2],                    1};
}

void draw_if_loaded(engine::DrawList& list, const ModelTable& models, std::uint32_t key,
                    const render::Mat4& world) {
  const auto it = models.find(key);
  if (it == models.end() || !it->second) return;  // not streamed in yet: next frame
  engine::draw_model_parts(list, *it->second, world);
}

}  // namespace

FreeMount find_free_mount(std::span<const MountPlace> mounts) {
  if (mounts.empty()) return NoMounts{};
  for (std::uint32_t i = 0; i < mounts.size(); ++i) {
    const MountPlace& m = mounts[i];
    // One occupant or one part is enough to rule a mount out, even if it has other seats.
    if (!m.occupants[0] && !m.occupants[1] && !m.parts[0] && !m.parts[1]) {
      return MountFound{i, m.seats};
    }
  }
  return NoMountFree{};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> object_part_at(
    const VehicleInPlay& vehicle, const engine::Mat4& transform, const engine::Vec3& point) {
  if (!vehicle.damage_source || !vehicle.damage_model) return std::nullopt;
  const auto part = engine::damage_part_at_point(*vehicle.damage_source,
                                                 into_vehicle_frame(transform, point), kPartMargin);
  // A part index without an entry in part_keys gives no answer rather than a read past the end.
  if (!part || *part >= vehicle.part_keys.size()) return std::nullopt;
  return vehicle.part_keys[*part];
}

void damage_vehicle_part_at(VehicleInPlay& vehicle, const engine::Mat4& transform,
                            const engine::Vec3& point, float amount) {
  if (!vehicle.damage_source || !vehicle.damage_model || vehicle.wrecked) return;
  engine::damage_part_at(*vehicle.damage_model, *vehicle.damage_source,
                         into_vehicle_frame(transform, point), amount);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> free_seats_of_vehicle(
    const VehicleInPlay& vehicle) {
  if (!vehicle.rig) return std::nullopt;
  // A tank is offered whatever its drive state; any other kind needs one that is set and below the
  // limit, so an unset state refuses.
  if (vehicle.kind != "tank" &&
      !(vehicle.drive_state && *vehicle.drive_state < kBoardingStateLimit)) {
    return std::nullopt;
  }
  const FreeMount free = find_free_mount(vehicle.mounts);
  const auto* found = std::get_if<MountFound>(&free);
  if (!found || found->seats == 0) return std::nullopt;
  // Riders are counted for the whole vehicle and may exceed this mount's seats; unsigned
  // subtraction would wrap, so 2 seats with 3 riders give 0.
  const std::uint32_t left = found->seats > vehicle.riders ? found->seats - vehicle.riders : 0;
  return std::pair{found->mount, left};
}

engine::QuatXyzw pointing_rotation(const std::array<float, 3>& direction) {
  engine::Vec3 d = engine::normalize_or_zero({direction[0], direction[1], direction[2]});
  // A zero direction has no heading, so the prop points straight down.
  if (d == engine::Vec3{0, 0, 0}) d = {0, -1, 0};
  if (d.z > kStraight) return engine::kIdentityQuat;
  // Opposite to +z the formula below shrinks to a zero quaternion, so a half turn about x is
  // returned instead.
  if (d.z < -kStraight) return {1, 0, 0, 0};
  // The cross product of +z and d, with 1 plus their dot product as w, gives the half-angle
  // rotation once normalised: d = (1, 0, 0) gives (0, 1, 0, 1), a quarter turn about y.
  return engine::quat_normalised_or_identity({-d.y, d.x, 0.0f, 1.0f + d.z});
}

void add_placed_instances(const PropDrawLists& props, engine::DrawList& list,
                          const ModelTable& models) {
  for (const FacingProp& p : props.facing) {
    if (!p.shown) continue;
    // Yaw runs from +z towards +x, so (fx, fz) = (1, 0) is a quarter turn; the pair need not have
    // unit length.
    const float yaw = std::atan2(p.fx, p.fz);
    const engine::QuatXyzw q{0.0f, std::sin(yaw / 2.0f), 0.0f, std::cos(yaw / 2.0f)};
    draw_if_loaded(list, models, p.model, placed_matrix(p.position, q));
  }
  for (const PointedProp& p : props.pointed) {
    if (!p.shown) continue;
    draw_if_loaded(list, models, p.model, placed_matrix(p.position, pointing_rotation(p.direction)));
  }
}

}  // namespace kq::alpha::scene
