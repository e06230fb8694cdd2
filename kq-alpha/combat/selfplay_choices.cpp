/*
 * Picks a vehicle, marker or pickup to go for, and a place to stand or to put a vehicle. The
 * functions keep no state between calls: they read the lists they are given and return a choice or
 * nothing, and probe_deep_water alone also writes a record of what it tried. The spot searches
 * rest on ray casts: clear_spot_for_vehicle tests one place, probe_deep_water tries it at up to
 * five, and find_view_spot searches rings around a target.
 */
#include "kq-alpha/combat/selfplay_choices.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kq-alpha/traffic/drive_steps.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::combat {

namespace {

float flat_distance(const Vec3& a, const Vec3& b) { return traffic::horizontal_distance(a.x, a.z, b.x, b.z); }

// Strictly higher, and within 20 m on the ground plane whatever the height difference.
bool above_and_near(const Vec3& p, const SceneMarker& m) { return p.y > m.position.y && flat_distance(p, m.position) < 20.0f; }

}  // namespace

std::optional<std::pair<std::uint32_t, float>> nearest_drivable_vehicle(
    const std::vector<traffic::VehicleInPlay>& vehicles, const engine::PhysicsWorld* physics, const Vec3& point) {
  std::optional<std::pair<std::uint32_t, float>> best;
  if (!physics) return best;
  for (std::uint32_t i = 0; i < vehicles.size(); ++i) {
    const traffic::VehicleInPlay& v = vehicles[i];
    if (!v.driver_seat || v.wrecked || v.kind == "boat" || !v.body) continue;
    const auto m = engine::vehicle_matrix(*physics, *v.body);
    if (!m) continue;
    const float d = glm::length(Vec3((*m)[3]) - point);
    // The result is the index in vehicles, not the body's id; an equal distance keeps the earlier
    // vehicle.
    if (d < 40.0f && (!best || d < best->second)) best = std::pair{i, d};
  }
  return best;
}

std::optional<engine::Mat4> vehicle_matrix_by_index(const std::vector<traffic::VehicleInPlay>& vehicles,
                                                    const engine::PhysicsWorld* physics, std::uint32_t index) {
  if (index >= vehicles.size() || !vehicles[index].body || !physics) return std::nullopt;
  return engine::vehicle_matrix(*physics, *vehicles[index].body);
}

std::optional<Vec3> helicopter_seat_point(const std::vector<traffic::VehicleInPlay>& vehicles,
                                          const engine::PhysicsWorld* physics, std::uint32_t index) {
  if (index >= vehicles.size() || vehicles[index].wrecked || vehicles[index].kind != "helicopter") return std::nullopt;
  const auto m = vehicle_matrix_by_index(vehicles, physics, index);
  if (!m) return std::nullopt;
  // The seat point is in the vehicle's own frame, and w = 1 lets the matrix move it as well as
  // turn it. Without one the vehicle's origin serves.
  return Vec3(*m * glm::vec4(vehicles[index].seat_point.value_or(Vec3(0)), 1.0f));
}

bool has_other_objective_marker(std::span<const HudMarker> markers, std::optional<std::uint32_t> id) {
  for (const HudMarker& m : markers) {
    if ((m.kind == "objective" || m.kind == "radar") && (!id || m.id != *id)) return true;
  }
  return false;
}

// The point p decides which markers may compete and q which one wins: a marker 310 m from p is
// dropped even when it lies beside q. An equal distance keeps best.
std::optional<Marker> fold_nearest_marker(std::optional<Marker> best, const Marker& m, const Vec3& p, const Vec3& q) {
  if (!(glm::length(m.position - p) < 300.0f)) return best;
  if (!best || glm::length(m.position - q) < glm::length(best->position - q)) return m;
  return best;
}

std::optional<Marker> nearest_marker_in_range(std::span<const Marker> markers, const Vec3& p, const Vec3& q) {
  std::optional<Marker> best;
  for (const Marker& m : markers) best = fold_nearest_marker(best, m, p, q);
  return best;
}

bool destroy_event_covered(std::span<const SceneMarker> scene, std::span<const Vec3> avoid, const Vec3& extra,
                           const SceneMarker& marker) {
  for (const SceneMarker& s : scene) {
    if ((s.name == "deliverable" || s.name == "action") && above_and_near(s.position, marker)) return true;
  }
  for (const Vec3& a : avoid) {
    if (above_and_near(a, marker)) return true;
  }
  return above_and_near(extra, marker);
}

bool is_destroy_event(std::span<const SceneMarker> scene, std::span<const Vec3> avoid, const Vec3& extra,
                      const SceneMarker& marker) {
  if (marker.name != "destroy") return false;
  if (destroy_event_covered(scene, avoid, extra, marker)) return false;
  // An avoid point rules the event out within 70 m at any height, while the scene markers and
  // extra count only from above and within 20 m.
  for (const Vec3& a : avoid) {
    if (flat_distance(a, marker.position) < 70.0f) return false;
  }
  return true;
}

std::optional<SceneMarker> nearest_of(std::span<const SceneMarker> markers, const Vec3& point) {
  std::optional<SceneMarker> best;
  for (const SceneMarker& m : markers) {
    if (!best || glm::length(m.position - point) < glm::length(best->position - point)) best = m;
  }
  return best;
}

bool pickup_worth_taking(const HeroCombat& c, const traffic::LoosePickup& pickup, PickupContents contents,
                         const std::function<std::uint8_t(const traffic::LoosePickup&)>& classify,
                         const SlotMatches& matches) {
  // A pickup with a slot is judged by the slot first; its rounds are looked at only for slot 0
  // with by_slot set. Without a slot the rounds and health decide alone.
  if (const auto slot = pickup.slot()) {
    const auto s = static_cast<std::uint8_t>(*slot);
    if (!pickup.by_slot) {
      if (c.second_slot == kNoSecond) return true;
      // Past this line only a weapon in slot 2 is up for exchange, against one of another slot,
      // once it has neither clip nor spare rounds. Missing rounds count as empty.
      if (s == 2 || c.second_slot != 2) return false;
      return !c.launcher_rounds || (c.launcher_rounds->clip == 0 && c.launcher_rounds->stored == 0);
    }
    if (s != 0) return s != c.second_slot;
    if (classify(pickup) == 2) return false;
  }
  const PickupRounds r = count_pickup_rounds(c, contents, matches);
  if (r.rifle > 0 && c.rifle_rounds.stored < c.held.stored) return true;
  if (r.second > 0 && c.second_slot != kNoSecond && c.launcher_rounds &&
      c.launcher_rounds->stored < c.second.stored) {
    return true;
  }
  if (r.grenades > 0 && c.grenades < kFullGrenades) return true;
  return pickup.leaves.health > 0 && c.health_max > c.health;
}

std::optional<Vec3> clear_spot_for_vehicle(const FootprintProbe& probe, const Vec3& point) {
  if (!probe.physics) return std::nullopt;
  const float top = probe.water + 30.0f;
  // Each footprint point is turned with the vehicle and probed straight down from 30 m above the
  // water to the floor: water 0 and floor -3 make a 33 m ray. One hit is enough to refuse. The
  // vehicle itself is left out, or it could block its own place. The height of the point asked for
  // plays no part and comes back unchanged.
  for (const Vec3& f : probe.points) {
    const Vec3 r = probe.rotation * f;
    const Vec3 from{r.x + point.x, top, r.z + point.z};
    if (engine::ray_cast_excluding_vehicle(*probe.physics, from, {0, -1, 0}, top - probe.floor, probe.vehicle)) {
      return std::nullopt;
    }
  }
  return point;
}

std::optional<Vec3> probe_deep_water(const WaterLine& line, const FootprintProbe& boat, std::uint32_t sample,
                                     DeepWaterProbe& record) {
  // Sample 1 of 4 on a line of length 100 lies 25 along it; the minimum of 1 prevents a division
  // by zero.
  const Vec3 c = line.start + line.direction * (static_cast<float>(sample) * line.length /
                                                static_cast<float>(std::max<std::uint32_t>(line.samples, 1)));
  record.valid = 1;
  record.count = 5;
  // Ordered from the middle outwards, so the first clear spot is the one nearest the line. The
  // record is filled before the tests, so it also holds after a failure, with tried at 5.
  record.points = {c, c - 8.0f * line.side, c + 8.0f * line.side, c - 16.0f * line.side, c + 16.0f * line.side};
  for (std::uint32_t i = 0; i < 5; ++i) {
    record.tried = i + 1;
    if (auto p = clear_spot_for_vehicle(boat, record.points[i])) return p;
  }
  return std::nullopt;
}

std::optional<Vec3> find_view_spot(const engine::PhysicsWorld& physics, const Vec3& target, const Vec3& from,
                                   float stop_distance, std::span<const float> radii, std::span<const Vec3> others) {
  const float h = std::fmax(target.y, from.y) + 30.0f;
  std::optional<Vec3> best;
  float best_score = 0;
  for (const float r : radii) {
    for (int k = 0; k < 24; ++k) {
      const float theta = static_cast<float>(k) * 2 * std::numbers::pi_v<float> / 24;
      const float x = target.x + r * std::sin(theta), z = target.z + r * std::cos(theta);
      const auto down = engine::ray_cast(physics, {x, h, z}, {0, -1, 0}, 120.0f);
      // Skips slopes steeper than about 45 degrees.
      if (!down || down->normal.y < 0.7f) continue;
      const float g = h - down->distance;
      if (g < -35.7f) continue;
      const Vec3 ground{x, g, z};
      if (std::any_of(others.begin(), others.end(), [&](const Vec3& o) { return glm::length(o - ground) < 4.0f; })) {
        continue;
      }
      const Vec3 eye{x, g + 0.225f, z};
      const Vec3 to = target - eye;
      const float len = glm::length(to);
      // The ray ends stop_distance before the target, so that the target's own body need not count
      // as an obstruction.
      if (engine::ray_cast(physics, eye, engine::normalize_or_zero(to), std::max(len - stop_distance, 0.0f))) continue;
      // A height difference of more than 3 m costs 100: a spot 12 m off and 5 m higher scores 112
      // and loses to a level one at 60 m.
      const float score = glm::length(from - ground) + (std::fabs(g - from.y) > 3.0f ? 100.0f : 0.0f);
      if (!best || score < best_score) {
        best = ground;
        best_score = score;
      }
    }
    // Stops after the first ring that leaves a best score under 100, so the order of the radii
    // matters: a better spot on a later ring is not seen.
    if (best && best_score < 100.0f) break;
  }
  return best;
}

std::optional<Vec3> find_view_spot_at(const engine::PhysicsWorld& physics, const Vec3& target, const Vec3& from,
                                      std::span<const float> radii, std::span<const Vec3> others) {
  return find_view_spot(physics, target, from, 6.0f, radii, others);
}

std::optional<Vec3> find_view_spot_near(const engine::PhysicsWorld& physics, const Vec3& target, const Vec3& from,
                                        std::span<const Vec3> others) {
  static constexpr std::array<float, 5> kRadii{6, 10, 15, 20, 26};
  return find_view_spot(physics, target, from, 1.0f, kRadii, others);
}

}  // namespace kq::alpha::combat
