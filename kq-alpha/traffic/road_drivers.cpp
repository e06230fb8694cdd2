/*
 * Drives each traffic vehicle along its road lane, one step per call. step_vehicle_drivers matches
 * vehicles to drivers by spawn guid, moves the driver's target point on while the vehicle is near
 * it, checks for obstacles and turns the result into drive input. The roads passed in must be the
 * list, in the same order, that set_up in road_traffic.cpp indexed, because drivers keep road
 * indices. Nothing moves until that set-up has marked the traffic ready.
 */
#include "kq-alpha/traffic/road_drivers.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/traffic/drive_steps.hpp"
#include "kq-alpha/traffic/road_traffic.hpp"
#include "kq-engine/physics/drive.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/road_lanes.hpp"

namespace kq::alpha::traffic {

namespace {

// Caps the points one vehicle may pass in a tick; on a dead-end road shorter than kReached the
// driver would otherwise turn back and forth without end.
constexpr std::uint32_t kAdvancePasses = 4;
constexpr float kReached = 6.0f;
constexpr float kJunctionReach = 8.0f;
constexpr float kAheadMin = 1.0f;
constexpr float kAheadMax = 12.0f;
constexpr float kSideMax = 2.5f;
constexpr float kPassAfter = 3.0f;
constexpr float kRetryAfter = 6.0f;
constexpr float kPassOffset = 2.0f;
constexpr float kStandingSpeed = 0.5f;

std::uint32_t last_index(const engine::RoadRecord& road) {
  return road.points.empty() ? 0 : static_cast<std::uint32_t>(road.points.size() - 1);
}

float flat_distance(const engine::Vec3f& a, const engine::Vec3f& b) {
  return horizontal_distance(a[0], a[2], b[0], b[2]);
}

// At the end of its road: onto a road that meets the same junction, or back the way it came.
void turn_at_road_end(RoadTraffic& traffic, std::span<const engine::RoadRecord> roads, TrafficDriver& d) {
  const auto& road = roads[d.road];
  const auto n = road.points.size();
  const auto& end = d.forward ? road.points.back() : road.points.front();
  // The first link within kJunctionReach of the end being left names the junction; without one the
  // vehicle turns around.
  std::optional<std::uint32_t> junction;
  if (auto links = traffic.road_junctions.find(road.entity); links != traffic.road_junctions.end()) {
    for (const auto& link : links->second) {
      if (flat_distance(link.point, end) < kJunctionReach) {
        junction = link.junction;
        break;
      }
    }
  }
  std::vector<std::pair<std::uint32_t, bool>> candidates;
  if (junction && !traffic.road_index.empty()) {
    for (const auto& [entity, links] : traffic.road_junctions) {
      if (entity == road.entity) continue;
      const auto index = traffic.road_index.find(entity);
      if (index == traffic.road_index.end()) continue;
      const auto& other = roads[index->second];
      if (!engine::has_forward_lane(other) || other.points.empty()) continue;
      for (const auto& link : links) {
        if (link.junction != *junction) continue;
        // The end nearer the junction is where the vehicle enters: a link 1 from the front and 90
        // from the back gives forward. A tie, as on a closed loop, also gives forward.
        const bool forward = flat_distance(link.point, other.points.back()) >= flat_distance(link.point, other.points.front());
        candidates.emplace_back(index->second, forward);
      }
    }
  }
  // Sorting makes the random pick independent of the map's order, and removing duplicates keeps a
  // road linked twice from being twice as likely.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  if (candidates.empty()) {
    // The new target is the neighbour of the end just reached: on five points, 3 after running
    // forward and 1 after running backward.
    if (d.forward) {
      d.point = n >= 2 ? static_cast<std::uint32_t>(n - 2) : 0;
    } else {
      d.point = std::min<std::uint32_t>(1, last_index(road));
    }
    d.forward = !d.forward;
  } else {
    const auto [next, forward] = candidates[traffic_pick(traffic.rng, candidates.size())];
    const auto m = roads[next].points.size();
    d.road = next;
    d.forward = forward;
    // The entry point lies at the junction already, so the target is the next one in; a road of
    // one point has only 0.
    if (forward) {
      d.point = m == 1 ? 0 : 1;
    } else {
      d.point = m < 2 ? 0 : static_cast<std::uint32_t>(m - 2);
    }
  }
  d.blocked_for = 0;
  d.stopped_for = 0;
}

}  // namespace

// Shifts the road point sideways by the lane's offset, across the direction of travel. On a road
// along +z with offset 2, forward traffic aims at x - 2 and backward traffic at x + 2.
std::array<float, 3> road_lane_point(const engine::RoadRecord& road, std::uint32_t point, bool forward,
                                     std::uint32_t lane) {
  const auto n = road.points.size();
  if (n == 0) return {0, 0, 0};
  const std::size_t at = std::min<std::size_t>(point, n - 1);
  float dx = 0, dz = 1;
  if (n >= 2) {
    // The last point has no segment after it, so it borrows the one before. A segment without flat
    // length keeps the +z default, which avoids dividing by zero.
    const std::size_t from = std::min(at, n - 2);
    const auto& a = road.points[from];
    const auto& b = road.points[from + 1];
    const float sx = b[0] - a[0], sz = b[2] - a[2];
    const float len = std::sqrt(sx * sx + sz * sz);
    if (len > 0) {
      dx = sx / len;
      dz = sz / len;
    }
  }
  if (!forward) {
    dx = -dx;
    dz = -dz;
  }
  const auto offsets = engine::forward_lane_offsets(road);
  // A lane number past the end uses the last lane; a road without forward lanes uses a quarter of
  // its width, 2 for a width of 8.
  const float offset = offsets.empty() ? 0.25f * road.width : offsets[std::min<std::size_t>(lane, offsets.size() - 1)];
  const auto& p = road.points[at];
  return {p[0] - dz * offset, p[1], p[2] + dx * offset};
}

std::vector<engine::Vec3> obstacle_points(std::span<const VehicleInPlay> vehicles, const engine::PhysicsWorld& physics,
                                          const std::optional<engine::Vec3>& extra) {
  std::vector<engine::Vec3> out;
  for (const auto& v : vehicles) {
    if (auto p = vehicle_position(physics, v, false)) out.push_back(*p);
  }
  if (extra) out.push_back(*extra);
  return out;
}

void step_vehicle_drivers(RoadTraffic& traffic, engine::PhysicsWorld& physics, std::span<const VehicleInPlay> vehicles,
                          std::span<const engine::RoadRecord> roads, std::optional<std::size_t> seated_in,
                          const std::optional<engine::Vec3>& hero, float dt) {
  if (!traffic.ready) return;
  const auto obstacles = obstacle_points(vehicles, physics, hero);
  for (std::size_t i = 0; i < vehicles.size(); ++i) {
    const auto& v = vehicles[i];
    if (!v.spawn || !v.body) continue;
    const std::uint32_t guid = v.spawn->guid;
    const auto found = traffic.drivers.find(guid);
    if (found == traffic.drivers.end()) continue;
    TrafficDriver d = found->second;
    // Only a vehicle with a traffic driver gets here. The mark stays after she leaves the seat, so
    // the driver never resumes.
    if (seated_in == i) traffic.taken.insert(guid);
    if (v.wrecked || traffic.taken.contains(guid)) continue;
    const auto matrix = engine::vehicle_matrix(physics, *v.body);
    if (!matrix) continue;
    const GroundPose pose = ground_pose(*matrix);
    for (std::uint32_t pass = 0; pass < kAdvancePasses; ++pass) {
      const auto target = road_lane_point(roads[d.road], d.point, d.forward, d.lane);
      if (horizontal_distance(target[0], target[2], pose.x, pose.z) >= kReached) break;
      if (d.forward && d.point < last_index(roads[d.road])) {
        ++d.point;
      } else if (!d.forward && d.point > 0) {
        --d.point;
      } else {
        turn_at_road_end(traffic, roads, d);
      }
    }
    // Worked out again because the last pass may have moved the driver to another point or road.
    auto target = road_lane_point(roads[d.road], d.point, d.forward, d.lane);
    const float top = v.top_speed ? 0.45f * *v.top_speed : 9.0f;
    const float speed = engine::vehicle_speed(physics, *v.body);
    // Ahead and side are the offset measured along and across the heading. The list holds this
    // vehicle too, at about zero ahead, so kAheadMin keeps it from blocking itself.
    bool blocked = std::any_of(obstacles.begin(), obstacles.end(), [&](const engine::Vec3& p) {
      const float ahead = (p.x - pose.x) * pose.hx + (p.z - pose.z) * pose.hz;
      const float side = (p.x - pose.x) * pose.hz - (p.z - pose.z) * pose.hx;
      return ahead > kAheadMin && ahead < kAheadMax && std::fabs(side) < kSideMax;
    });
    d.blocked_for = blocked ? d.blocked_for + dt : 0;
    // The census in road_traffic.cpp reads this time to find stuck vehicles that can be moved.
    d.stopped_for = std::fabs(speed) < kStandingSpeed ? d.stopped_for + dt : 0;
    // After 3 seconds blocked, the target shifts 2 to the side that positive lane offsets point
    // to, and the vehicle drives on although the obstacle is still there.
    if (d.blocked_for > kPassAfter) {
      target[0] += -pose.hz * kPassOffset;
      target[2] += pose.hx * kPassOffset;
      blocked = false;
    }
    // Passing lasts from 3 to 6 seconds; then the count restarts and the vehicle waits again
    // before the next try.
    if (d.blocked_for > kRetryAfter) d.blocked_for = 0;
    found->second = d;
    const float angle = angle_toward(pose, target[0], target[2]);
    const float wanted = blocked ? 0.0f : bend_speed(top, angle);
    engine::drive_vehicle(physics, *v.body, drive_toward(wanted, speed, angle, 0.5f));
  }
}

}  // namespace kq::alpha::traffic
