/*
 * Orders vehicles for the spawners within reach of the hero and drives those that have a path.
 * spawn_traffic ages its timers, takes a census of the vehicles in play, then spends the room left
 * on the nearest spawners; drive_spawner_vehicles steers the arrivals along their points. Both
 * work on one SpawnerTraffic whose maps are keyed by the spawner's entity id, which is also the
 * guid of its vehicle. Once she has taken a vehicle it drops out of the census and the steering,
 * and its spawner may order another.
 */
#include "kq-alpha/traffic/spawner_traffic.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/traffic/drive_steps.hpp"
#include "kq-alpha/traffic/road_traffic.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/drive.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/name_queries.hpp"
#include "kq-engine/world/small_readers.hpp"

namespace kq::alpha::traffic {

namespace {

constexpr float kOrderGiveUp = 30.0f;
// Spawners with a path and those without have separate room, eight vehicles each.
constexpr std::uint32_t kRoomEach = 8;
// A path whose ends lie closer together than this is driven round and round; a longer gap makes it
// one way.
constexpr float kLoopGap = 20.0f;
constexpr float kPointReached = 7.0f;
constexpr float kDefaultTop = 20.0f;
constexpr float kDefaultFactor = 0.3f;

float distance3(const engine::Vec3f& a, const engine::Vec3f& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Place and yaw: on a path, its point nearest the spawner heading for the next point; else
// the spawner's own place and rotation.
std::pair<engine::Vec3f, float> spawn_place(const engine::Spawner& s) {
  float dx = 0, dz = 1;
  if (spawner_has_path(s)) {
    const auto& path = s.route;
    std::size_t best = 0;
    for (std::size_t k = 1; k < path.size(); ++k) {
      if (distance3(path[k], s.position) < distance3(path[best], s.position)) best = k;
    }
    // The last point has no next one, so its heading comes from the segment that leads to it.
    // spawner_has_path ensures at least two points, which keeps best - 1 in range.
    const auto& from = best + 1 < path.size() ? path[best] : path[best - 1];
    const auto& to = best + 1 < path.size() ? path[best + 1] : path[best];
    dx = to[0] - from[0];
    dz = to[2] - from[2];
    const float len = std::sqrt(dx * dx + dz * dz);
    if (len > 0) {
      dx /= len;
      dz /= len;
    }
    // Yaw is measured from +z toward +x: heading (0, 1) gives 0 and (1, 0) gives a quarter turn.
    // Two equal points leave (0, 0), which gives 0.
    return {path[best], std::atan2(dx, dz)};
  }
  const auto f = engine::rotate_point(s.rotation, {0, 0, 1});
  dx = f[0];
  dz = f[2];
  const float len = std::sqrt(dx * dx + dz * dz);
  if (len > 0) {
    dx /= len;
    dz /= len;
  }
  return {s.position, std::atan2(dx, dz)};
}

struct Reason {
  std::uint32_t guid = 0;
  std::string text;
};

}  // namespace

std::vector<std::pair<std::string, float>> list_form(const engine::Spawner& s) {
  std::vector<std::pair<std::string, float>> out;
  for (const auto& m : s.population) out.emplace_back(m.name, m.weight);
  return out;
}

// Depends on the list keeping the order of arrival. If vehicles 0 and 3 share a guid in hers, 0 is
// the one she took and 3 is ordinary traffic.
bool taken_by_her(const SpawnerTraffic& traffic, std::span<const VehicleInPlay> vehicles, std::size_t i) {
  const VehicleInPlay& v = vehicles[i];
  if (!v.spawn || !traffic.hers.contains(v.spawn->guid)) return false;
  // A spawner's vehicles share its guid: the one she took came first, its replacement later.
  const auto first = std::find_if(vehicles.begin(), vehicles.end(), [&](const VehicleInPlay& o) {
    return o.spawn && o.spawn->guid == v.spawn->guid;
  });
  return static_cast<std::size_t>(first - vehicles.begin()) == i;
}

// With neither value set the reach is 0, so in practice the spawner stays quiet.
float reach_of(const engine::Spawner& s) {
  if (s.active_radius > 0) return s.active_radius;
  return s.value.value_or(0.0f);
}

// A static spawner reports no layer and so is never held back by the layers in play.
std::optional<std::uint32_t> spawner_layer(const engine::Spawner& spawner) {
  if (spawner.is_static) return std::nullopt;
  return spawner.layer_key;
}

bool spawner_has_path(const engine::Spawner& spawner) { return spawner.route.size() >= 2; }

void spawn_traffic(SpawnerTraffic& traffic, TrafficGame& game, const engine::Vec3& hero, const LayersIn& layers_in,
                   float dt) {
  if (!game.physics || !game.candidate_models) return;
  if (!traffic.ready) {
    std::uint32_t with_path = 0;
    for (const auto& s : game.world.spawners) {
      // The spawners are copied once, on the first call that has physics and a model lookup; later
      // changes to the world's list don't show here.
      traffic.spawners[s.entity] = s;
      if (spawner_has_path(s)) ++with_path;
    }
    traffic.rng = kSpawnerTrafficSeed;
    traffic.ready = true;
    log_line(format("traffic: {} spawners ({} with a path)", game.world.spawners.size(), with_path));
  }
  // Cooldowns run on below zero and stay in the map until the next order erases them.
  for (auto& [guid, left] : traffic.cooldowns) left -= dt;
  for (auto it = traffic.pending.begin(); it != traffic.pending.end();) {
    it->second += dt;
    if (it->second > kOrderGiveUp) {
      // Spawners in given_up are passed over when candidates are gathered, so a failed load isn't
      // ordered again.
      traffic.given_up.insert(it->first);
      log_line(format("traffic {:#x}: its vehicle never loaded; left be", it->first));
      it = traffic.pending.erase(it);
    } else {
      ++it;
    }
  }
  std::set<std::uint32_t> live;
  for (std::size_t i = 0; i < game.vehicles.size(); ++i) {
    const VehicleInPlay& v = game.vehicles[i];
    if (!v.spawn || !traffic.spawners.contains(v.spawn->guid)) continue;
    const std::uint32_t guid = v.spawn->guid;
    // The one she took is no arrival of its spawner's next order, nor live.
    if (taken_by_her(traffic, game.vehicles, i)) continue;
    traffic.pending.erase(guid);
    if (v.wrecked) {
      // Set only when absent: a wreck is seen again on every step, and writing it each time would
      // keep the cooldown from ever running out.
      if (!traffic.cooldowns.contains(guid)) traffic.cooldowns[guid] = traffic.spawners.at(guid).seconds_per_cycle;
    } else {
      live.insert(guid);
    }
  }
  std::uint32_t total = 0, with_path = 0;
  auto count = [&](std::uint32_t guid) {
    ++total;
    if (spawner_has_path(traffic.spawners.at(guid))) ++with_path;
  };
  // Arrivals were struck from pending above, so no guid is in both sets and none is counted twice.
  for (auto guid : live) count(guid);
  for (const auto& [guid, t] : traffic.pending) count(guid);
  // The comparison comes first because the counts are unsigned and would wrap. With 10 in all, 6
  // of them on paths, there is room for 2 more with a path and 4 without.
  std::uint32_t path_room = with_path < kRoomEach ? kRoomEach - with_path : 0;
  std::uint32_t other_room = total - with_path < kRoomEach ? kRoomEach - (total - with_path) : 0;
  if (path_room == 0 && other_room == 0) return;

  std::vector<Reason> reasons;
  std::vector<std::pair<float, std::uint32_t>> candidates;
  for (const auto& [guid, s] : traffic.spawners) {
    const float d = horizontal_distance(hero.x, hero.z, s.position[0], s.position[2]);
    if (!(d <= reach_of(s))) continue;
    if (live.contains(guid) || traffic.pending.contains(guid) || traffic.given_up.contains(guid)) continue;
    if (auto c = traffic.cooldowns.find(guid); c != traffic.cooldowns.end() && c->second > 0) continue;
    const auto layer = spawner_layer(s);
    if (layer && layers_in && !layers_in->contains(*layer)) {
      reasons.push_back({guid, "its layer isn't in"});
      continue;
    }
    candidates.emplace_back(d, guid);
  }
  // The map was walked by rising guid and the sort is stable, so spawners at equal distance keep
  // that order and the run repeats.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [d, guid] : candidates) {
    const auto& s = traffic.spawners.at(guid);
    // A reference, so the decrement at the end of the loop spends the right one of the two
    // budgets.
    std::uint32_t& room = spawner_has_path(s) ? path_room : other_room;
    if (room == 0) {
      reasons.push_back({guid, "no room"});
      continue;
    }
    // Drawn only once there is room, so spawners turned away for space don't advance the
    // generator.
    const float r = traffic_draw(traffic.rng);
    std::vector<engine::WeightedEntry> entries;
    for (std::uint32_t i = 0; i < s.population.size(); ++i) entries.push_back({i, s.population[i].weight});
    const auto picked = engine::pick_weighted(entries, r);
    if (!picked) {
      reasons.push_back({guid, "nothing on its list"});
      continue;
    }
    const std::string& name = s.population[*picked].name;
    auto models = (*game.candidate_models)(name);
    if (models.empty()) {
      reasons.push_back({guid, "no model for what it picked"});
      continue;
    }
    const auto [place, yaw] = spawn_place(s);
    std::vector<scene::CrewEntry> crew;
    for (auto& link : engine::seat_links_by_name(game.world.tables, name)) {
      crew.emplace_back(std::move(link.seat), std::move(link.linked));
    }
    log_line(format("traffic {:#x} ({}): {} as {} at ({:.0}, {:.0}, {:.0}), crew {:?}", guid, s.name, name,
                    models.front().template_name, place[0], place[1], place[2], crew));
    // crew and models are moved away here, so the log line that reads them has to come first.
    game.start_load({std::move(crew), guid, place, yaw, std::move(models)});
    // The order's clock starts at 0. Clearing progress makes the new vehicle find its own place on
    // the path, and clearing the reason lets the same one be logged again later.
    traffic.pending[guid] = 0;
    traffic.reasons.erase(guid);
    traffic.cooldowns.erase(guid);
    traffic.progress.erase(guid);
    --room;
  }
  for (auto& [guid, text] : reasons) {
    auto& stored = traffic.reasons[guid];
    // A spawner is turned away on every step while the cause lasts, so only a change of reason is
    // logged.
    if (stored == text) continue;
    stored = text;
    const auto& s = traffic.spawners.at(guid);
    log_line(format("traffic {:#x} ({}) in reach but not out: {}; list {:?}", guid, s.name, text, list_form(s)));
  }
}

void drive_spawner_vehicles(SpawnerTraffic& traffic, engine::PhysicsWorld& physics,
                            std::span<const VehicleInPlay> vehicles, std::optional<std::size_t> seated_in) {
  for (std::size_t i = 0; i < vehicles.size(); ++i) {
    const auto& v = vehicles[i];
    if (!v.spawn || !v.body) continue;
    const std::uint32_t guid = v.spawn->guid;
    const auto spawner = traffic.spawners.find(guid);
    if (spawner == traffic.spawners.end()) continue;
    // The vehicle she gets in has come: its order is no longer pending (a replacement's census
    // would not see it as the arrival).
    if (seated_in == i && traffic.hers.insert(guid).second) traffic.pending.erase(guid);
    if (v.wrecked || seated_in == i || taken_by_her(traffic, vehicles, i) || !spawner_has_path(spawner->second))
      continue;
    const auto matrix = engine::vehicle_matrix(physics, *v.body);
    if (!matrix) continue;
    const GroundPose pose = ground_pose(*matrix);
    const auto& path = spawner->second.route;
    const bool loop = horizontal_distance(path.front()[0], path.front()[2], path.back()[0], path.back()[2]) < kLoopGap;
    auto progress = traffic.progress.find(guid);
    if (progress == traffic.progress.end()) {
      std::uint32_t best = 0;
      for (std::uint32_t k = 1; k < path.size(); ++k) {
        if (horizontal_distance(path[k][0], path[k][2], pose.x, pose.z) <
            horizontal_distance(path[best][0], path[best][2], pose.x, pose.z)) {
          best = k;
        }
      }
      if (best + 1 < path.size()) {
        const auto& p = path[best];
        const auto& n = path[best + 1];
        const float dot = (pose.x - p[0]) * (n[0] - p[0]) + (pose.position.y - p[1]) * (n[1] - p[1]) +
                          (pose.z - p[2]) * (n[2] - p[2]);
        // A positive dot product means the vehicle is already past its nearest point. With that
        // point at x 0 and the next at 10, a vehicle at 3 gives 30 and aims for the next; at -3 it
        // gives -30 and aims for the nearest.
        if (dot > 0) ++best;
      }
      progress = traffic.progress.emplace(guid, SpawnerProgress{best, false}).first;
    }
    SpawnerProgress& at = progress->second;
    if (!at.done) {
      // A loop whose every point lies within reach would never leave this walk.
      for (std::size_t steps = 0;
           steps < path.size() && horizontal_distance(path[at.point][0], path[at.point][2], pose.x, pose.z) < kPointReached;
           ++steps) {
        if (loop) {
          at.point = at.point + 1 < path.size() ? at.point + 1 : 0;
        } else if (at.point + 1 < path.size()) {
          ++at.point;
        } else {
          // The end of a one-way path. done holds until a new order clears the progress, and the
          // vehicle gets the idle input on each step.
          at.done = true;
          break;
        }
      }
    }
    if (at.done) {
      engine::drive_vehicle(physics, *v.body, kIdleInput);
      continue;
    }
    const auto& target = path[at.point];
    const float angle = angle_toward(pose, target[0], target[2]);
    const float top = v.top_speed.value_or(kDefaultTop);
    const float factor = spawner->second.haste.value_or(kDefaultFactor);
    // With no top speed or haste given, this starts from 20 * 0.3 = 6 before the bend is taken
    // into account.
    const float wanted = bend_speed(top * factor, angle);
    engine::drive_vehicle(physics, *v.body,
                          drive_toward(wanted, engine::vehicle_speed(physics, *v.body), angle, 0.0f));
  }
}

}  // namespace kq::alpha::traffic
