/*
 * Lets traffic run for a given time with her controls neutral, drawing every tick and logging at
 * intervals how the vehicles and spawners stand. Each report has two parts: `traffic_report`
 * covers spawner vehicles and the spawners nearest her, and `vehicle_summary_text` covers vehicles
 * driving on a road. Both find a vehicle's records through its spawn key, so scripted vehicles,
 * which have their own guid, appear in neither.
 */
#include "kq-alpha/testruns/traffic_run.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "kq-alpha/traffic/spawner_traffic.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::testruns {

namespace {

using engine::Vec3;
using traffic::VehicleInPlay;

// Road and spawner traffic carry the key of the order that placed them; scripted vehicles
// have their own guid instead.
std::optional<std::uint32_t> traffic_key(const VehicleInPlay& v) {
  if (v.guid || !v.spawn) return std::nullopt;
  return v.spawn->guid;
}

float horizontal(float ax, float az, float bx, float bz) {
  const float dx = ax - bx, dz = az - bz;
  return std::sqrt(dx * dx + dz * dz);
}

std::string layer_text(const engine::Spawner& s) {
  return s.is_static ? kq::format("static {:08x}", s.layer_key) : kq::format("{:08x}", s.layer_key);
}

// Takes the whole list and an index because `taken_by_her` needs both. A vehicle with no key, no
// body or no spawner under its key adds nothing.
void vehicle_lines(std::vector<std::string>& out, const traffic::SpawnerTraffic& state,
                   const engine::PhysicsWorld& physics, std::span<const VehicleInPlay> vehicles, std::size_t i) {
  const VehicleInPlay& v = vehicles[i];
  const auto key = traffic_key(v);
  if (!key || !v.body) return;
  const auto spawner = state.spawners.find(*key);
  if (spawner == state.spawners.end()) return;
  // NaN stands in when the body has no matrix, so the vehicle still gets its line and the gap
  // shows in it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float x = nan, y = nan, z = nan, up = nan;
  if (const auto m = engine::vehicle_matrix(physics, *v.body)) {
    x = (*m)[3][0];
    y = (*m)[3][1];
    z = (*m)[3][2];
    // The matrix's second axis is divided by its length, so scale drops out: `up` is 1 when
    // upright, 0 on its side and -1 on its roof.
    const Vec3 axis((*m)[1][0], (*m)[1][1], (*m)[1][2]);
    up = axis.y / std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  }
  std::optional<std::uint32_t> waypoint;
  if (const auto p = state.progress.find(*key); p != state.progress.end()) waypoint = p->second.point;
  out.push_back(kq::format("  {} from {:#x} {}: at ({}, {}, {}), up {:.2}, {:.1} m/s, waypoint {:?} of {}{}{}",
                           v.name, *key, spawner->second.name, x, y, z, up,
                           engine::vehicle_speed(physics, *v.body), waypoint,
                           spawner->second.route.size(), v.wrecked ? ", wrecked" : "",
                           traffic::taken_by_her(state, vehicles, i) ? ", hers" : ""));
  if (!v.crew.empty()) out.push_back(kq::format("    crew {:?}", v.crew));
}

}  // namespace

std::vector<std::string> traffic_report(const traffic::SpawnerTraffic& state,
                                        const engine::PhysicsWorld& physics,
                                        std::span<const VehicleInPlay> vehicles, const Vec3& her) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < vehicles.size(); ++i) vehicle_lines(out, state, physics, vehicles, i);

  std::vector<const engine::Spawner*> near;
  for (const auto& [key, s] : state.spawners) near.push_back(&s);
  const auto away = [&her](const engine::Spawner* s) {
    return horizontal(s->position[0], s->position[2], her.x, her.z);
  };
  // The sort is stable, so spawners equally far away keep the order of the map and reports can be
  // compared.
  std::stable_sort(near.begin(), near.end(),
                   [&](const auto* a, const auto* b) { return away(a) < away(b); });
  // The cut comes before the filter below, so fewer than `kNearestSpawners` may be listed.
  if (near.size() > kNearestSpawners) near.resize(kNearestSpawners);
  std::set<std::uint32_t> seen;
  for (const engine::Spawner* s : near) {
    // The route is tested first, so a spawner with a route of one point or none does not mark its
    // entity as seen, and a later record of that entity with a longer route is still listed.
    if (s->route.size() <= 1 || !seen.insert(s->entity).second) continue;
    out.push_back(kq::format(
        "  spawner {:#x} {} {} m away at ({}, {}, {}), layer {}, radius {}, every {} s, {} route "
        "points, haste {:?}, {:?}",
        s->entity, s->name, away(s), s->position[0], s->position[1], s->position[2], layer_text(*s),
        traffic::reach_of(*s), s->seconds_per_cycle, s->route.size(), s->haste,
        traffic::list_form(*s)));
    if (const auto r = state.reasons.find(s->entity); r != state.reasons.end())
      out.push_back(kq::format("    not out: {}", r->second));
  }
  return out;
}

// Measures across the ground to the nearest point of any segment, height ignored. For a line from
// (0, 0) to (10, 0), the point (4, 3) has t 0.4 and is 3 away; (13, 4) has t 1.3, clamped to 1,
// and is 5 away from the end. Fewer than two points give the largest float.
float distance_off_line(std::span<const engine::Vec3f> line, float x, float z) {
  if (line.size() < 2) return std::numeric_limits<float>::max();
  float best = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const float ax = line[i][0], az = line[i][2];
    const float bx = line[i + 1][0] - ax, bz = line[i + 1][2] - az;
    const float px = x - ax, pz = z - az;
    // The floor under the divisor keeps two coinciding points from dividing by zero; t is then 0
    // and the distance is to that point.
    const float t = std::clamp((px * bx + pz * bz) / std::max(bx * bx + bz * bz, 0.000001f), 0.0f, 1.0f);
    best = std::min(best, horizontal(px, pz, t * bx, t * bz));
  }
  return best;
}

// Gives text only for a vehicle with a key, a body, a known matrix and a driver whose road index
// lies within `roads`. With an empty road list no vehicle passes.
std::optional<std::string> vehicle_summary_text(const traffic::RoadTraffic& state,
                                                const engine::PhysicsWorld& physics,
                                                std::span<const engine::RoadRecord> roads,
                                                const VehicleInPlay& v) {
  const auto key = traffic_key(v);
  if (!key || !v.body) return std::nullopt;
  const auto driver = state.drivers.find(*key);
  if (driver == state.drivers.end() || driver->second.road >= roads.size()) return std::nullopt;
  const auto m = engine::vehicle_matrix(physics, *v.body);
  if (!m) return std::nullopt;
  const auto& road = roads[driver->second.road];
  const float x = (*m)[3][0], y = (*m)[3][1], z = (*m)[3][2];
  return kq::format("  {} {:#x} on road {:#x} ({} m wide): at ({}, {}, {}), {:.1} m off its line, {:.1} m/s{}{}",
                    v.name, *key, road.entity, road.width, x, y, z,
                    distance_off_line(road.points, x, z), engine::vehicle_speed(physics, *v.body),
                    v.wrecked ? ", wrecked" : "", state.taken.contains(*key) ? ", hers" : "");
}

std::expected<void, Error> run_traffic_shot(ScenarioInputs& in, float seconds) {
  game::Game& game = in.game;
  // The life report from the first tick on and every 2 s after.
  if (!game.census) game.census = game::Census{2, 150, 2};
  // Written as a negation so that NaN is turned away along with negative times. The census is
  // already set up by then.
  if (!(seconds >= 0)) return {};
  float elapsed = 0, next_report = 0;
  // The body runs before the time is tested, so 0 seconds still gives one report, one tick and one
  // frame.
  do {
    if (elapsed >= next_report) {
      // The next report is counted from the last due time, not from the tick that made it, so
      // small delays do not add up.
      next_report += kTrafficReportEvery;
      // Without a physics world the report is skipped, but ticking and drawing go on.
      if (engine::PhysicsWorld* physics = physics_of(game)) {
        log_line(kq::format("traffic at {} s:", elapsed));
        for (const auto& line :
             traffic_report(game.spawner_traffic, *physics, game.scene.vehicles, view_point(game)))
          log_line(line);
        // `physics_of` gives a pointer only when the stream world exists, so it can be followed
        // here. Its `world` may still be null, and the roads are then empty.
        const auto& world = game.scene.stream_world->world;
        const std::span<const engine::RoadRecord> roads =
            world ? std::span<const engine::RoadRecord>(world->roads) : std::span<const engine::RoadRecord>();
        for (const auto& v : game.scene.vehicles)
          if (auto line = vehicle_summary_text(game.road_traffic, *physics, roads, v)) log_line(*line);
      }
    }
    tick(game, game::neutral_controls());
    if (auto e = frame(in)) return std::unexpected(std::move(*e));
    // Adds up the constant step, so the run's length and the report times are in game time,
    // however long a frame takes to draw.
    elapsed += kScenarioStep;
  } while (seconds >= elapsed);
  return {};
}

}  // namespace kq::alpha::testruns
