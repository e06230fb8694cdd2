/*
 * Flies each delivery through three phases: inbound to the drop point, hovering over it, and
 * leaving. run_delivery moves all flights first, collecting a report for each release, then turns
 * the released loads into falling crates or vehicle bodies, then steps the crates, and at last
 * retires flights. That order matters, since a release looks its flight up again by guid. The
 * other functions derive matrices and poses from the flight and keep nothing of their own.
 */
#include "kq-alpha/traffic/flights.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kq-alpha/traffic/crates.hpp"
#include "kq-alpha/traffic/drive_steps.hpp"
#include "kq-alpha/traffic/yaw_turn.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::traffic {

namespace {

constexpr float kProbeAbove = 300.0f;
constexpr float kProbeLength = 900.0f;
constexpr float kRegroundWithin = 15.0f;
// Stands in for the height of a load whose box is not known yet.
constexpr float kUnknownHeight = 2.0f;
constexpr float kHookDrop = 5.0f;
constexpr float kTopSpeed = 25.0f;
constexpr float kLeaveSpeed = 30.0f;
constexpr float kMostChange = 4.0f;  // m/s² either way
constexpr float kClimbLimit = 6.0f;
constexpr float kInboundGiveUp = 180.0f;
constexpr float kReleaseAt = 1.5f;
constexpr float kLeaveAt = 3.5f;
constexpr float kRetireAfter = 60.0f;
constexpr float kRetireAway = 900.0f;
constexpr float kClockWrap = 1000.0f;
const engine::Vec3 kDown{0, -1, 0};
const engine::Vec3 kUp{0, 1, 0};

float wrap_angle(float a) {
  constexpr float pi = std::numbers::pi_v<float>;
  // fmod keeps the sign of its input, so a negative remainder is moved up by a full turn. The
  // result runs from -π up to but not including π: 3.5 becomes about -2.78.
  a = std::fmod(a + pi, 2 * pi);
  if (a < 0) a += 2 * pi;
  return a - pi;
}

bool finite(const engine::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::optional<float> ground_below(const engine::PhysicsWorld& physics, const engine::Vec3& top) {
  const auto hit = engine::ray_cast(physics, top, kDown, kProbeLength);
  if (!hit) return std::nullopt;
  return top.y - hit->distance;
}

const VehicleInPlay* vehicle_with_guid(std::span<const VehicleInPlay> vehicles, std::uint32_t guid) {
  for (const auto& v : vehicles) {
    if (v.guid == guid) return &v;
  }
  return nullptr;
}

// The box a load hangs by: its crate model's, or its vehicle's; none when unknown.
const ModelBox* load_box(const DeliveryState& state, const Load& load, std::span<const VehicleInPlay> vehicles) {
  if (load.model) return loaded_bounds(state.supply, *load.model);
  const auto* v = vehicle_with_guid(vehicles, load.guid);
  return v ? &v->model_box : nullptr;
}

float aircraft_bottom(const DeliveryState& state, const Flight& f) {
  if (!f.model) return 0;
  const auto* box = loaded_bounds(state.supply, *f.model);
  return box ? box->min[1] : 0.0f;
}

// The loads hang side by side from one hook height, so the tallest one decides. An empty flight
// gives 0.
float load_height(const DeliveryState& state, const Flight& f, std::span<const VehicleInPlay> vehicles) {
  float tallest = 0;
  for (const auto& load : f.loads) {
    const auto* box = load_box(state, load, vehicles);
    tallest = std::max(tallest, box ? box->max[1] - box->min[1] : kUnknownHeight);
  }
  return tallest;
}

engine::Vec3 limited_change(const engine::Vec3& desired, const engine::Vec3& velocity, float dt) {
  engine::Vec3 change = desired - velocity;
  const float len = glm::length(change);
  // Caps the change of velocity, not the speed: a step of 0.1 s allows 0.4 m/s. A zero change
  // skips the division.
  if (len > kMostChange * dt) change *= kMostChange * dt / len;
  return velocity + change;
}

void step_inbound(Flight& f, float hover, const engine::PhysicsWorld& physics, float dt) {
  const engine::Vec3 flat{f.drop_point.x - f.position.x, 0, f.drop_point.z - f.position.z};
  const float d = glm::length(flat);
  const engine::Vec3 dir = d > 0 && std::isfinite(d) ? flat / d : engine::Vec3{0, 0, 0};
  // The speed from which a steady 3 m/s² stops the aircraft 0.3 m short of the point, which is
  // within the 4 m/s² it may use. At 10 m that is about 7.6 m/s, and the cap of 25 applies beyond
  // about 104 m.
  const engine::Vec3 desired = dir * std::min(std::sqrt(6.0f * std::max(d - 0.3f, 0.0f)), kTopSpeed);
  f.velocity = limited_change(desired, f.velocity, dt);
  const float t = std::clamp(d / 150.0f, 0.0f, 1.0f);
  // A smooth blend from cruise height to hover height over the last 150 m. With a cruise height of
  // 100 and a hover height of 20, the target at 75 m is 60. A start below the hover height counts
  // as the hover height.
  float target = hover + (3 - 2 * t) * t * t * (std::max(f.cruise_height, hover) - hover);
  if (d > 40) {
    std::optional<float> highest;
    auto sample = [&](const engine::Vec3& at) {
      if (auto g = ground_below(physics, {at.x, f.position.y + kProbeAbove, at.z})) {
        highest = highest ? std::max(*highest, *g) : *g;
      }
    };
    // Looks at the ground ahead but no closer than 40 m to the drop point, where the descent must
    // not be held up by what stands there. The next sample covers the place two seconds ahead at
    // the present velocity.
    for (float s : {0.0f, 20.0f, 40.0f, 60.0f}) sample(f.position + dir * std::min(s, d - 40));
    sample(f.position + 2.0f * f.velocity);
    // The bracket is the distance from the load's underside to the aircraft's origin, so the load
    // itself clears the highest sample by 12 m.
    if (highest) target = std::max(target, *highest + 12 + (hover - f.drop_point.y - 3));
  }
  // The height still missing is used as the climb speed, so 2 m below the target it climbs at 2
  // m/s and eases in.
  f.climb = std::clamp(target - f.position.y, -kClimbLimit, kClimbLimit);
  f.position += (f.velocity + engine::Vec3{0, f.climb, 0}) * dt;
  const bool settled = d < 0.6f && glm::length(f.velocity) < 0.6f && std::fabs(f.position.y - hover) < 0.4f;
  // The time limit ends an approach that does not settle; the next phase then puts the aircraft
  // right over the drop point.
  if (settled || f.timer > kInboundGiveUp) {
    f.phase = 1;
    f.timer = 0;
  }
}

void step_over_drop(Flight& f, float hover, std::vector<DropReport>& reports) {
  f.velocity = {0, 0, 0};
  f.position = {f.drop_point.x, hover + std::sin(f.timer * 1.7f) * 0.12f, f.drop_point.z};
  // Tested before the leave time, so even a step long enough to pass both times releases the loads
  // first. The report's vehicle list starts empty and let_go fills it.
  if (f.timer >= kReleaseAt && !f.released) {
    f.released = true;
    reports.push_back({{}, f.guid, f.drop_point});
  }
  if (f.timer >= kLeaveAt) {
    f.phase = 2;
    f.timer = 0;
  }
}

void step_leaving(Flight& f, float hover, float dt) {
  engine::Vec3 desired = kLeaveSpeed * engine::Vec3{std::sin(f.yaw), 0, std::cos(f.yaw)};
  if (f.redirect) {
    const engine::Vec3 flat{f.redirect->x - f.position.x, 0, f.redirect->z - f.position.z};
    const float d = glm::length(flat);
    // Within 30 m of the redirect point it holds its present heading, which keeps it from circling
    // back over the point.
    if (d > 30) desired = flat * (kLeaveSpeed / d);
  }
  f.velocity = limited_change(desired, f.velocity, dt);
  f.climb = std::clamp(std::max(hover + 60, f.cruise_height) - f.position.y, -kClimbLimit, kClimbLimit);
  f.position += (f.velocity + engine::Vec3{0, f.climb, 0}) * dt;
}

void turn_and_lean(Flight& f, const engine::Vec3& v0, float dt) {
  if (glm::length(f.velocity) > 3) {
    const float diff = wrap_angle(std::atan2(f.velocity.x, f.velocity.z) - f.yaw);
    // Turns by at most 1 rad/s, the short way round. Below 3 m/s the yaw is held, because the
    // direction of a slow drift means little.
    f.yaw = wrap_angle(f.yaw + std::clamp(diff, -dt, dt));
  }
  const engine::Vec3 a = (f.velocity - v0) / std::max(dt, 0.001f);
  // Leans with speed and more strongly with acceleration: a steady 25 m/s gives 0.15, and the
  // length is capped at 0.35.
  engine::Vec3 target = 0.006f * f.velocity + 0.06f * a;
  const float len = glm::length(target);
  if (len > 0.35f) target *= 0.35f / len;
  // The cap of 1 keeps a long step from overshooting the target.
  f.tilt += (target - f.tilt) * std::min(3 * dt, 1.0f);
}

// Gives the loads of one released flight their own existence at the pose they hung in. The flight
// keeps its load list, so the hover height worked out from it does not jump after the release.
void let_go(DeliveryState& state, DropReport& report, engine::PhysicsWorld& physics,
            std::vector<VehicleInPlay>& vehicles) {
  const auto flight = std::find_if(state.flights.begin(), state.flights.end(),
                                   [&](const Flight& f) { return f.guid == report.guid; });
  if (flight == state.flights.end()) return;
  for (const auto& load : flight->loads) {
    const LoadPose pose = delivery_flight_pose(state, *flight, load, vehicles);
    const std::array<float, 3> at{pose.position.x, pose.position.y, pose.position.z};
    const std::array<float, 3> drop{flight->drop_point.x, flight->drop_point.y, flight->drop_point.z};
    log_line(format("delivery: {} lets go of {} ({}) at {:.1}, {:.1} m over the drop point {:.1}", flight->guid,
                    load.guid, load.model ? "a crate" : "a vehicle", at, pose.position.y - flight->drop_point.y,
                    drop));
    if (load.model) {
      Crate crate;
      crate.leaves = load.leaves;
      // The crate takes over the load's guid as its id, so it can be found under the same number
      // before and after the release.
      crate.id = load.guid;
      crate.model = *load.model;
      crate.position = pose.position;
      crate.yaw = flight->yaw;
      state.crates.push_back(std::move(crate));
      continue;
    }
    for (auto& v : vehicles) {
      // A vehicle that already has a body is left as it is. One without a rig gets no body and is
      // not reported.
      if (v.guid != load.guid || v.body) continue;
      if (v.rig) {
        v.body = engine::build_vehicle_body(physics, engine::vehicle_rig_view(*v.rig), pose.position, pose.rotation);
        report.vehicles.push_back(load.guid);
      }
      break;
    }
  }
}

}  // namespace

// Null both for a key that was not asked for and for one still loading. The pointer leads into the
// store, so use it before the entry is replaced.
const ModelBox* loaded_bounds(const SupplyStore& supply, std::uint32_t key) {
  const auto it = supply.models.find(key);
  if (it == supply.models.end() || !it->second) return nullptr;
  return &it->second->bounds;
}

void request_model(SupplyStore& supply, std::uint32_t key) {
  if (supply.models.contains(key)) return;
  // The empty entry marks the key as asked for, so later requests do not queue it again.
  supply.models.emplace(key, std::nullopt);
  supply.wanted.push_back(key);
}

// Refuses before anything in the state changes. The models of the crates' contents are requested
// now too, so that they can load during the flight. A flight with the same id is replaced,
// whatever its phase.
bool start_delivery(DeliveryState& state, const DeliverySpec& spec, std::vector<Load> loads,
                    const engine::Vec3& start, const engine::Vec3& drop_point) {
  if (!finite(start) || !finite(drop_point)) {
    log_line(format("delivery: {} refused: its start or drop point is not finite", spec.guid));
    return false;
  }
  if (spec.model) request_model(state.supply, *spec.model);
  for (const auto& load : loads) {
    if (load.model) request_model(state.supply, *load.model);
    for (const auto& leaves : load.leaves) {
      if (leaves.model) request_model(state.supply, *leaves.model);
    }
  }
  std::erase_if(state.flights, [&](const Flight& f) { return f.id == spec.id; });
  Flight f;
  f.model = spec.model;
  f.engine_sound = spec.engine_sound;
  f.loads = std::move(loads);
  f.id = spec.id;
  f.guid = spec.guid;
  f.drop_point = drop_point;
  f.position = start;
  // Yaw 0 faces +z, hence x before z: a drop point due +x of the start gives π/2.
  f.yaw = std::atan2(drop_point.x - start.x, drop_point.z - start.z);
  f.cruise_height = start.y;
  state.flights.push_back(std::move(f));
  return true;
}

std::vector<DropReport> run_delivery(DeliveryState& state, float dt, engine::PhysicsWorld& physics,
                                     std::vector<VehicleInPlay>& vehicles, const engine::Vec3& hero) {
  std::vector<DropReport> reports;
  for (auto& f : state.flights) {
    if (f.phase == 0) {
      if (auto ground = ground_below(physics, f.drop_point + engine::Vec3{0, kProbeAbove, 0})) {
        // Corrects the drop height to the ground found there, but ignores a surface 15 m or more
        // off, such as a high roof. After the approach the height stays fixed, so the hover does
        // not shift.
        if (std::fabs(*ground - f.drop_point.y) < kRegroundWithin) f.drop_point.y = *ground;
      }
    }
    const float carried = load_height(state, f, vehicles);
    const float bottom = aircraft_bottom(state, f);
    f.timer += dt;
    f.clock = std::fmod(f.clock + dt, kClockWrap);
    // Puts the load's underside 3 m over the drop point; the 5 is the sling length and must agree
    // with kHookDrop. With the drop point at 10, a 2 m crate and an aircraft bottom of -1, the
    // origin hovers at 21.
    const float hover = f.drop_point.y + 3 + carried + 5 - bottom;
    const engine::Vec3 v0 = f.velocity;
    if (f.phase == 0) {
      step_inbound(f, hover, physics, dt);
    } else if (f.phase == 1) {
      step_over_drop(f, hover, reports);
    } else {
      step_leaving(f, hover, dt);
    }
    turn_and_lean(f, v0, dt);
  }
  // Runs before the retiring below, because a flight may release, start leaving and retire in one
  // step. Crates let go here begin to fall in the same step.
  for (auto& report : reports) let_go(state, report, physics, vehicles);
  step_crates(state, dt, physics);
  std::erase_if(state.flights, [&](const Flight& f) {
    if (f.phase != 2) return false;
    const bool retire = f.timer >= kRetireAfter ||
                        horizontal_distance(f.position.x, f.position.z, hero.x, hero.z) >= kRetireAway;
    // erase_if calls this once per flight, so a departure is recorded once. A flight without a
    // redirect retires silently.
    if (retire && f.redirect) state.departures.push_back({f.guid, *f.redirect});
    return retire;
  });
  return reports;
}

engine::Mat4 aircraft_transform(const Flight& f) {
  engine::Quat tilt(1, 0, 0, 0);
  const engine::Vec3 leaned = glm::normalize(kUp + f.tilt);
  const float d = glm::dot(kUp, leaned);
  if (d < 0.99999976f && std::isfinite(d)) {
    const engine::Vec3 c = glm::cross(kUp, leaned);
    // The quaternion (1 + dot, cross), normalised, is the shortest turn from up to the leaned
    // direction. The largest tilt of 0.35 leans the aircraft by about 19 degrees.
    tilt = glm::normalize(engine::Quat(1 + d, c.x, c.y, c.z));
  }
  engine::Mat4 m = glm::mat4_cast(yaw_turn(f.yaw) * tilt);
  m[3] = glm::vec4(f.position, 1);
  return m;
}

LoadPose delivery_flight_pose(const DeliveryState& state, const Flight& flight, const Load& load,
                              std::span<const VehicleInPlay> vehicles) {
  const engine::Mat4 m = aircraft_transform(flight);
  // The hook is 5 m straight down in the world from the leaning aircraft's underside, not along
  // its own axis.
  const engine::Vec3 hook = engine::Vec3(m * glm::vec4(0, aircraft_bottom(state, flight), 0, 1)) - engine::Vec3{0, kHookDrop, 0};
  engine::Vec3 anchor{0, 2, 0};
  if (const auto* box = load_box(state, load, vehicles)) {
    anchor = {(box->min[0] + box->max[0]) / 2, box->max[1], (box->min[2] + box->max[2]) / 2};
  }
  const engine::Quat turn = yaw_turn(flight.yaw);
  // Puts the top centre of the load's box at the hook. The load takes the yaw but not the lean, so
  // it hangs upright.
  return {hook - turn * anchor, turn};
}

// Lists an aircraft under both its id and its guid until it leaves. Loads are listed until the
// release, and from then on crates appear from the crate list, broken ones included.
std::vector<ObjectPose> delivery_object_poses(const DeliveryState& state, std::span<const VehicleInPlay> vehicles) {
  std::vector<ObjectPose> out;
  for (const auto& f : state.flights) {
    if (f.phase != 2) {
      out.push_back({f.id, f.position, f.yaw});
      out.push_back({f.guid, f.position, f.yaw});
    }
    if (!f.released) {
      for (const auto& load : f.loads) out.push_back({load.guid, delivery_flight_pose(state, f, load, vehicles).position, f.yaw});
    }
  }
  for (const auto& c : state.crates) out.push_back({c.id, c.position, c.yaw});
  return out;
}

}  // namespace kq::alpha::traffic
