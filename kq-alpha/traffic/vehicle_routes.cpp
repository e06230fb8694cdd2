/*
 * Keeps one route per vehicle guid and steers each vehicle towards its route's next point whenever
 * the routes are driven. A route is checked once when it is stored, so the driving code can rely
 * on finite points and a haste within range. Each pass finds the vehicle, advances past the points
 * it has reached, then either ends the route or gives the vehicle one drive input.
 */
#include "kq-core/numeric.hpp"
#include "kq-alpha/traffic/vehicle_routes.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/traffic/drive_steps.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/drive.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::traffic {

namespace {

constexpr float kPointReached = 3.0f;
constexpr float kDefaultTop = 20.0f;
constexpr std::uint32_t kLogEvery = 30;
constexpr float kDegreesAgainst = -kDegreesPerRadian;

std::array<float, 3> as_array(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

}  // namespace

bool set_vehicle_route(VehicleRoutes& routes, std::uint32_t guid, std::vector<std::array<float, 3>> points,
                       float haste) {
  if (points.empty()) return false;
  const bool finite = std::all_of(points.begin(), points.end(), [](const auto& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
  });
  if (!finite) {
    log_line(format("paths: {:#x} route refused: a point is not finite", guid));
    return false;
  }
  // std::clamp would hand a NaN straight through, so it is replaced first.
  if (std::isnan(haste)) haste = 1.0f;
  // A route already held under this guid is replaced, and the new one starts from its first point.
  routes[guid] = VehicleRoute{std::move(points), 0, std::clamp(haste, 0.05f, 1.0f), 0};
  return true;
}

void drive_scripted_routes(VehicleRoutes& routes, engine::PhysicsWorld& physics, std::span<const VehicleInPlay> vehicles,
                           std::optional<std::size_t> seated_in) {
  for (auto it = routes.begin(); it != routes.end();) {
    const std::uint32_t guid = it->first;
    VehicleRoute& route = it->second;
    // Vehicles without a guid never match, so traffic cannot be picked up by a route.
    const auto found = std::find_if(vehicles.begin(), vehicles.end(), [&](const VehicleInPlay& v) { return v.guid == guid; });
    // The route is kept while its vehicle is absent or has no body yet, and starts once both are
    // there.
    if (found == vehicles.end() || !found->body) {
      ++it;
      continue;
    }
    // seated_in is an index into this same span, so the position found here can be compared with
    // it.
    const auto index = static_cast<std::size_t>(found - vehicles.begin());
    const char* reason = found->wrecked ? "wrecked" : seated_in == index ? "she took it" : nullptr;
    if (reason) {
      log_line(format("paths: {:#x} leaves its path ({})", guid, reason));
      it = routes.erase(it);
      continue;
    }
    const auto matrix = engine::vehicle_matrix(physics, *found->body);
    if (!matrix) {
      ++it;
      continue;
    }
    const GroundPose pose = ground_pose(*matrix);
    const std::uint32_t count = static_cast<std::uint32_t>(route.points.size());
    // Several close points can be passed in one call. Height is ignored, so a point above or below
    // the vehicle still counts as reached within 3 m.
    while (route.next < count &&
           horizontal_distance(route.points[route.next][0], route.points[route.next][2], pose.x, pose.z) < kPointReached) {
      ++route.next;
      log_line(format("paths: {:#x} at point {} of {}, {:.1}", guid, route.next, count, as_array(pose.position)));
    }
    // Nothing here drives the vehicle once its route is erased, so the idle input has to be given
    // first.
    if (route.next >= count) {
      engine::drive_vehicle(physics, *found->body, kIdleInput);
      log_line(format("paths: {:#x} drove its path to the end, at {:.1}", guid, as_array(pose.position)));
      it = routes.erase(it);
      continue;
    }
    const auto& target = route.points[route.next];
    const float angle = angle_toward(pose, target[0], target[2]);
    // With no top speed known and a haste of 0.5, 10 m/s goes into bend_speed along with the angle
    // to the target.
    const float wanted = bend_speed(found->top_speed.value_or(kDefaultTop) * route.haste, angle);
    const float speed = engine::vehicle_speed(physics, *found->body);
    if (route.ticks % kLogEvery == 0) {
      log_line(format("paths: {:#x} at {:.1}, {:.1} m/s (wants {:.1}), for point {} {:.1}, {:.0} degrees off", guid,
                      as_array(pose.position), speed, wanted, route.next + 1, target, angle * kDegreesAgainst));
    }
    ++route.ticks;
    engine::drive_vehicle(physics, *found->body, drive_toward(wanted, speed, angle, 0.0f));
    ++it;
  }
}

}  // namespace kq::alpha::traffic
