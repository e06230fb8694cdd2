/*
 * Builds the developer's census, a periodic log line about the life around the focus point.
 * census_line runs the clocks and, when a line is due, counts vehicles and people around one
 * centre, names the traffic zone there and formats both. Counting and formatting only read the
 * game; the census clocks are all that changes.
 */
#include "kq-alpha/game/step_reports.hpp"

#include "kq-alpha/game/view_queries.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/traffic/road_traffic.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::game {

namespace {

constexpr float kVehicleReach = 150.0f, kMovingSpeed = 2.0f, kPeopleReach = 100.0f;

}  // namespace

CensusCounts count_life(const Game& g, const engine::Vec3& centre) {
  CensusCounts out;
  if (g.scene.stream_world) {
    const auto& physics = g.scene.stream_world->physics;
    for (const auto& v : g.scene.vehicles) {
      // A vehicle without a physics body has no position or speed to measure, and a wreck does not
      // count as life.
      if (!v.body || v.wrecked) continue;
      const auto m = engine::vehicle_matrix(physics, *v.body);
      if (!m) continue;
      // Written as a negated "less than" so that a distance that is not a number also skips the
      // vehicle.
      if (!(flat_distance(engine::Vec3((*m)[3]), centre) < kVehicleReach)) continue;
      if (!(engine::vehicle_speed(physics, *v.body) > kMovingSpeed)) continue;
      ++out.moving;
      // Road traffic is a subset of `moving`: five moving vehicles, two with a known driver, give
      // moving 5 and road_traffic 2.
      if (v.spawn && g.road_traffic.drivers.contains(v.spawn->guid)) ++out.road_traffic;
    }
  }
  for (const auto& p : g.scene.people.people) {
    if (p.alive != 1 || !(flat_distance(p.position, centre) < kPeopleReach)) continue;
    if (p.soldier != 0) {
      ++out.soldiers;
    } else {
      ++out.not_fighting;
    }
  }
  return out;
}

std::string census_zone_text(const Game& g, const engine::Vec3& centre) {
  if (!g.scene.stream_world || !g.scene.stream_world->world) return "none";
  const engine::TrafficZone* zone =
      zone_at_point(g.scene.stream_world->world->traffic_zones,
                    g.startup_layers ? &*g.startup_layers : nullptr, centre.x, centre.z);
  if (!zone) return "none";
  return kq::format("{} ({} vehicles, {} people)", zone->name, traffic::zone_vehicle_count(*zone),
                    zone_people_count(*zone));
}

std::string census_text(float total, const CensusCounts& c, const std::string& zone) {
  return kq::format(
      "life at {:.0} s: {} vehicles moving within 150 m ({} road traffic), {} people within 100 m "
      "not fighting, "
      "{} soldiers; zone {}",
      total, c.moving, c.road_traffic, c.not_fighting, c.soldiers, zone);
}

void census_line(Game& g, float dt) {
  if (!g.census) return;
  Census& c = *g.census;
  c.total += dt;
  c.since += dt;
  // The clock restarts from zero, so the overshoot is dropped: with an interval of 10 s and ticks
  // of 0.3 s, a line comes every 10.2 s. A very long tick still gives one line.
  if (c.since < c.interval) return;
  c.since = 0;
  const engine::Vec3 centre = focus_point(g);
  log_line(census_text(c.total, count_life(g, centre), census_zone_text(g, centre)));
}

}  // namespace kq::alpha::game
