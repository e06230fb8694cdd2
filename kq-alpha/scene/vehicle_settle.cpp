/*
 * Finds how a vehicle should stand at a spot by casting rays down and fitting a plane to the
 * heights they meet. Both public settling calls run the same routine and differ only in their
 * probe list. Points stay in the vehicle's own frame, turned by yaw only to aim the rays, so the
 * plane and its tilt are in that frame too and yaw is applied last. Rotation must be known before
 * height, because the lift is measured on the rotated contact points.
 */
#include "kq-alpha/scene/vehicle_settle.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "kq-engine/physics/queries.hpp"
#include "kq-engine/vehicle/vehicle_utilities.hpp"

namespace kq::alpha::scene {

namespace {

// A ray starts at base plus lift and runs down for reach, so the lowest ground it can find is base
// + lift - reach: 50 below the base for both placing probes.
struct Probe {
  float lift = 0, reach = 0;
};

// Each probe list is tried in order until one hits.
constexpr Probe kPlacedProbes[] = {{6.0f, 56.0f}, {30.0f, 80.0f}};
// 60 - 76 makes 16 below the base the lowest ground this probe can find.
constexpr Probe kSearchProbes[] = {{60.0f, 76.0f}};

// A normal this close to the vertical counts as level.
constexpr float kLevel = 0.99999976f;

// The half angle is what a quaternion needs: a yaw of pi/2 gives y and w of about 0.7071.
engine::QuatXyzw yaw_rotation(float yaw) {
  return {0.0f, std::sin(yaw / 2.0f), 0.0f, std::cos(yaw / 2.0f)};
}

// The Hamilton product a b: b acts first.
engine::QuatXyzw mul(const engine::QuatXyzw& a, const engine::QuatXyzw& b) {
  const auto [ax, ay, az, aw] = a;
  const auto [bx, by, bz, bw] = b;
  return {aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
          aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz};
}

// Keeps a reference to the world and a view of the probes, so neither may go away before it does.
class Ground {
 public:
  Ground(const engine::PhysicsWorld& physics, engine::Vec3f position, float yaw, float base,
         std::span<const Probe> probes)
      : physics_(physics),
        position_(position),
        yaw_(yaw_rotation(yaw)),
        base_(base),
        probes_(probes) {}

  // The ground height under a point of the vehicle's frame.
  std::optional<float> height_under(const engine::Vec3f& point) const {
    // Only yaw is applied, as the tilt is not known yet; the point's own height plays no part.
    const engine::Vec3f turned = engine::rotate_point(yaw_, point);
    const float x = position_[0] + turned[0], z = position_[2] + turned[2];
    for (const Probe& p : probes_) {
      const float top = base_ + p.lift;
      if (auto hit = engine::ray_cast(physics_, engine::Vec3(x, top, z), engine::Vec3(0, -1, 0),
                                      p.reach)) {
        // With base 10 and lift 6 the ray starts at 16, and a hit at distance 7 means ground at 9.
        return top - hit->distance;
      }
    }
    return std::nullopt;
  }

  // (x, y, z, ground height) per point, or none when any point finds no ground.
  std::optional<std::vector<std::array<float, 4>>> samples(
      std::span<const engine::Vec3f> points) const {
    std::vector<std::array<float, 4>> out;
    out.reserve(points.size());
    for (const engine::Vec3f& p : points) {
      auto h = height_under(p);
      if (!h) return std::nullopt;
      // The point is stored unturned, which keeps the fitted plane in the vehicle's frame.
      out.push_back({p[0], p[1], p[2], *h});
    }
    return out;
  }

  const engine::QuatXyzw& yaw() const { return yaw_; }

 private:
  const engine::PhysicsWorld& physics_;
  engine::Vec3f position_;
  engine::QuatXyzw yaw_;
  float base_;
  std::span<const Probe> probes_;
};

std::optional<SettledPose> settle(const VehicleFootprint& v, engine::Vec3f position, float yaw,
                                  float base, const engine::PhysicsWorld& physics,
                                  std::span<const Probe> probes) {
  const Ground ground(physics, position, yaw, base, probes);
  const auto& lo = v.box_min;
  const auto& hi = v.box_max;

  std::vector<engine::Vec3f> contacts;
  for (const SettleWheel& w : v.wheels)
    contacts.push_back({w.mount[0], w.mount[1] - w.radius, w.mount[2]});
  auto samples = ground.samples(contacts);
  // One wheel without ground fails the whole settling; the box corners are not tried for it.
  if (!samples) return std::nullopt;
  std::optional<std::array<float, 3>> plane;
  // Under three points fix no plane. A vehicle without wheels gets an empty sample list, not a
  // failure, and so reaches the corners below, which then also replace the wheels in the lift.
  if (v.wheels.size() >= 3) plane = engine::fit_ground_plane(*samples);
  if (!plane) {
    const engine::Vec3f corners[] = {
        {lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}};
    samples = ground.samples(corners);
    if (!samples) return std::nullopt;
    plane = engine::fit_ground_plane(*samples);
    if (!plane) return std::nullopt;
  }
  const auto [a, b, c] = *plane;

  // The plane is height = a x + b z + c, so its upward normal is (-a, 1, -b) scaled to length one:
  // a = 0.75, b = 0 gives (-0.6, 0.8, 0).
  const float len = std::sqrt(a * a + 1.0f + b * b);
  const engine::Vec3f n{-a / len, 1.0f / len, -b / len};
  engine::QuatXyzw tilt = engine::kIdentityRotation;
  if (!(n[1] > kLevel)) {
    // The shortest turn from the vertical onto n: (up x n, 1 + up . n), normalised.
    const engine::QuatXyzw q{n[2], 0.0f, -n[0], 1.0f + n[1]};
    const float ql = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    tilt = {q[0] / ql, q[1] / ql, q[2] / ql, q[3] / ql};
  }
  SettledPose pose;
  // Tilt acts first because it was found in the unturned frame.
  pose.rotation = mul(ground.yaw(), tilt);

  float y = std::numeric_limits<float>::lowest();
  for (const auto& s : *samples) {
    // The height the origin needs for this point to touch its ground; the largest wins, so needs
    // of 10 and 10.5 give 10.5 and no point ends below ground. NaN values are skipped.
    const float value = s[3] - engine::rotate_point(pose.rotation, {s[0], s[1], s[2]})[1];
    if (!std::isnan(value) && value > y) y = value;
  }
  pose.position = {position[0], y, position[2]};

  float protrusion = 0.0f;
  // Checks 3 by 5 points across the box's floor area; one without ground is passed over instead of
  // failing the pose.
  for (int i = 0; i < 3; ++i) {
    const float x = i == 0 ? lo[0] : i == 1 ? (lo[0] + hi[0]) / 2.0f : hi[0];
    for (int k = 0; k < 5; ++k) {
      const float z = lo[2] + (hi[2] - lo[2]) * static_cast<float>(k) / 4.0f;
      const auto h = ground.height_under({x, 0.0f, z});
      if (!h) continue;
      const float excess = *h - (a * x + b * z + c);
      if (excess > protrusion) protrusion = excess;
    }
  }
  pose.protrusion = protrusion;

  const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  const float cosine = n[1] / nl;
  // The polynomial serves 0 to 1, so a negative cosine is folded here and mirrored as pi minus the
  // result.
  const float r = polynomial_acos(std::fabs(cosine));
  pose.tilt = cosine < 0.0f ? 3.1415927f - r : r;
  return pose;
}

}  // namespace

// Horner evaluation times sqrt(1 - v), for v from 0 to 1: 0 gives 1.5707963 and 1 gives 0, while
// above 1 the root is NaN.
float polynomial_acos(float v) {
  float poly = -0.0012624911f;
  for (const float k : {0.00667009f, -0.017088126f, 0.03089188f, -0.050174303f, 0.08897899f,
                        -0.2145988f, 1.5707963f}) {
    poly = poly * v + k;
  }
  return std::sqrt(1.0f - v) * poly;
}

std::optional<SettledPose> settle_placed_vehicle(const VehicleFootprint& vehicle,
                                                 engine::Vec3f position, float yaw,
                                                 float base_height,
                                                 const engine::PhysicsWorld& physics) {
  return settle(vehicle, position, yaw, base_height, physics, kPlacedProbes);
}

std::optional<SettledPose> settle_vehicle_on_ground(const VehicleFootprint& vehicle,
                                                    engine::Vec3f position, float yaw,
                                                    float base_height,
                                                    const engine::PhysicsWorld& physics) {
  return settle(vehicle, position, yaw, base_height, physics, kSearchProbes);
}

std::vector<SettleWheel> settle_wheels(const traffic::VehicleInPlay& vehicle) {
  std::vector<SettleWheel> out;
  // An empty list makes the settling use the box corners.
  if (!vehicle.rig) return out;
  for (const auto& w : vehicle.rig->wheels) out.push_back({{w.centre.x, w.centre.y, w.centre.z}, w.radius});
  return out;
}

VehicleFootprint vehicle_footprint(const traffic::VehicleInPlay& vehicle, std::span<const SettleWheel> wheels) {
  const auto& [lo, hi] = vehicle.model_box;
  return {wheels, {lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}};
}

}  // namespace kq::alpha::scene
