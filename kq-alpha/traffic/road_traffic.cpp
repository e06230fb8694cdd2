/*
 * Keeps as many traffic vehicles around the view point as the zone there asks for. About once a
 * second step_road_traffic runs a Pass: the census counts what is driving or still loading, then
 * each open slot gets a place on a road and either a recycled vehicle or a new order. Drivers are
 * stored by guid at that moment, and step_vehicle_drivers takes over once the vehicle has a body.
 * All random choices draw from the one state in RoadTraffic, so adding or reordering draws changes
 * every later choice.
 */
#include "kq-alpha/traffic/road_traffic.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/traffic/drive_steps.hpp"
#include "kq-core/log.hpp"
#include "kq-core/random.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/world/name_queries.hpp"
#include "kq-engine/world/road_lanes.hpp"
#include "kq-engine/world/small_readers.hpp"

namespace kq::alpha::traffic {

namespace {

constexpr float kOrderGiveUp = 30.0f;
// Larger than kFarthest, so a vehicle just placed at up to about 320 is not at once far enough
// away to be recycled.
constexpr float kFarAway = 420.0f;
constexpr float kStuckAway = 80.0f;
constexpr float kStuckFor = 20.0f;
constexpr float kNearest = 140.0f;
constexpr float kFarthest = 320.0f;
constexpr float kSpacing = 12.0f;
constexpr std::uint32_t kAttempts = 8;
// Limits orders over the whole life of the traffic state, not per pass, because spawned only
// grows. Beyond it, slots are filled by recycling alone.
constexpr std::uint32_t kMostOrders = 16;

struct Candidate {
  std::uint32_t road = 0;
  float along = 0;
  std::uint32_t spawn_list = 0;
};

// Offers every road point, except a road's last, that lies in the ring from 140 up to 320 around
// the view. The zone at the road point chooses the spawn list, while the zone at the view sets the
// number of vehicles.
std::vector<Candidate> gather_candidates(const engine::World& world, std::span<const engine::TrafficZone* const> zones,
                                         const engine::Vec3& view) {
  std::vector<Candidate> out;
  for (std::uint32_t r = 0; r < world.roads.size(); ++r) {
    const auto& road = world.roads[r];
    if (!engine::has_forward_lane(road) || road.points.size() < 2) continue;
    float along = 0;
    for (std::size_t k = 0; k + 1 < road.points.size(); ++k) {
      const auto& p = road.points[k];
      const float d = horizontal_distance(p[0], p[2], view.x, view.z);
      if (d >= kNearest && d < kFarthest) {
        const auto* zone = zone_for_point(zones, p[0], p[2]);
        if (zone && zone_vehicle_count(*zone) != 0 && zone_vehicle_spawn_list(*zone) != 0) {
          out.push_back({r, along, zone_vehicle_spawn_list(*zone)});
        }
      }
      const auto& q = road.points[k + 1];
      const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
      // Length along the road includes height, unlike the flat distance to the view;
      // point_at_or_before must sum it the same way to find the same point again.
      along += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
  }
  return out;
}

// The index of the last point whose distance along the road does not exceed `along`.
std::uint32_t point_at_or_before(const engine::RoadRecord& road, float along) {
  std::uint32_t last = 0;
  float walked = 0;
  for (std::size_t k = 0; k < road.points.size(); ++k) {
    if (k > 0) {
      const auto& p = road.points[k - 1];
      const auto& q = road.points[k];
      const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
      walked += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    if (walked <= along) last = static_cast<std::uint32_t>(k);
  }
  return last;
}

// Must run only once for a traffic state, since a second run would append every junction link
// again. The fixed seed starts each state on the same sequence of draws.
void set_up(RoadTraffic& traffic, const engine::World& world) {
  traffic.ready = true;
  traffic.rng = kRoadTrafficSeed;
  for (std::uint32_t i = 0; i < world.roads.size(); ++i) traffic.road_index[world.roads[i].entity] = i;
  for (std::uint32_t j = 0; j < world.junctions.size(); ++j) {
    for (const auto& link : world.junctions[j].links) traffic.road_junctions[link.road].push_back({j, link.point});
  }
  log_line(format("road traffic: {} roads, {} junctions", world.roads.size(), world.junctions.size()));
}

// The list is filtered on first use and then kept, so later passes skip the table lookup.
const std::vector<engine::SpawnerMember>& spawn_list(RoadTraffic& traffic, const engine::WorldTables& names,
                                                     std::uint32_t id) {
  auto it = traffic.spawn_lists.find(id);
  if (it == traffic.spawn_lists.end()) {
    it = traffic.spawn_lists.emplace(id, keep_known_names(engine::path_by_id(names, id), names)).first;
  }
  return it->second;
}

// A place found for a slot: where it stands and the driver that will take it from there.
struct Placement {
  std::array<float, 3> place{};
  float yaw = 0;
  TrafficDriver driver;
  // Points into the candidate vector owned by fill_slot, so it is valid only while that vector
  // lives unchanged.
  const Candidate* candidate = nullptr;
};

enum class Fill { Filled, PassEnds };

// One round of filling, built for a single run. total_ counts the slots already covered, recycle_
// holds indices of vehicles free to move, and spacing_ holds positions that new places must keep
// clear of.
class Pass {
 public:
  Pass(RoadTraffic& traffic, TrafficGame& game, const engine::Vec3& view,
       std::span<const engine::TrafficZone* const> zones, std::uint32_t wanted)
      : traffic_(traffic), game_(game), view_(view), zones_(zones), wanted_(wanted) {}

  void run() {
    census();
    // Stops at the first slot that can't be filled. When there are more vehicles than wanted, none
    // are removed.
    while (total_ < wanted_) {
      if (fill_slot() == Fill::PassEnds) break;
    }
    for (auto& order : orders_) game_.start_load(std::move(order));
  }

 private:
  void census() {
    for (std::size_t i = 0; i < game_.vehicles.size(); ++i) {
      const auto& v = game_.vehicles[i];
      if (!v.spawn) continue;
      const auto driver = traffic_.drivers.find(v.spawn->guid);
      if (driver == traffic_.drivers.end()) continue;
      // The vehicle has arrived, so it leaves the waiting list before that list is added to the
      // total; otherwise it would count twice. This comes before the taken check so that a taken
      // vehicle stops waiting too.
      traffic_.pending.erase(v.spawn->guid);
      if (traffic_.taken.contains(v.spawn->guid)) continue;
      const engine::Vec3 p = *vehicle_position(*game_.physics, v, true);
      const float d = horizontal_distance(p.x, p.z, view_.x, view_.z);
      // Vehicles past 420 can be moved, and so can those past 80 that have stood for more than 20
      // seconds. They stay where they are unless a slot needs them.
      if (d > kFarAway || (d > kStuckAway && driver->second.stopped_for > kStuckFor)) {
        recycle_.push_back(i);
      } else {
        ++total_;
      }
    }
    // Vehicles still loading hold their slots: with 10 wanted, 7 driving and 2 loading, one slot
    // is open.
    total_ += static_cast<std::uint32_t>(traffic_.pending.size());
    spacing_ = vehicle_positions(game_.vehicles, *game_.physics);
  }

  // Draws a road point, a direction and a lane, in that order, and tries again when the place is
  // crowded. The eighth crowded try gives up, which ends the pass.
  std::optional<Placement> find_place(std::vector<Candidate>& candidates) {
    const auto& roads = game_.world.roads;
    std::uint32_t attempts = 0;
    for (;;) {
      candidates = gather_candidates(game_.world, zones_, view_);
      if (candidates.empty()) return std::nullopt;
      Placement p;
      p.candidate = &candidates[traffic_pick(traffic_.rng, candidates.size())];
      const bool forward = traffic_draw(traffic_.rng) < 0.5f;
      const auto& road = roads[p.candidate->road];
      const auto offsets = engine::forward_lane_offsets(road);
      // A road without lane offsets still draws, from one choice, and gets lane 0.
      const auto lane = static_cast<std::uint32_t>(traffic_pick(traffic_.rng, std::max<std::size_t>(offsets.size(), 1)));
      const auto at = engine::point_along_road(road.points, p.candidate->along);
      float dx = at.heading[0], dz = at.heading[2];
      if (!forward) {
        dx = -dx;
        dz = -dz;
      }
      const float offset = offsets.empty() ? 0.25f * road.width : offsets[lane];
      // The same sideways shift as road_lane_point, so the vehicle starts in the lane its driver
      // will follow.
      p.place = {at.point[0] - dz * offset, at.point[1], at.point[2] + dx * offset};
      const bool crowded = std::any_of(spacing_.begin(), spacing_.end(), [&](const engine::Vec3& s) {
        return horizontal_distance(s.x, s.z, p.place[0], p.place[2]) < kSpacing;
      });
      if (crowded) {
        if (++attempts >= kAttempts) return std::nullopt;
        continue;
      }
      // Later slots in this pass must keep their distance from this place too, though nothing
      // stands there yet.
      spacing_.emplace_back(p.place[0], p.place[1], p.place[2]);
      // Yaw 0 faces +z, and a heading along +x gives a quarter turn.
      p.yaw = std::atan2(dx, dz);
      std::uint32_t point = point_at_or_before(road, p.candidate->along);
      // Going forward, the driver aims at the next point; going backward, it starts with the point
      // it stands at and moves on from there in its first steps.
      if (forward) point = std::min<std::uint32_t>(point + 1, static_cast<std::uint32_t>(road.points.size() - 1));
      p.driver = {p.candidate->road, point, lane, 0, 0, forward};
      return p;
    }
  }

  // Recycling comes first and needs no new model. A name without models is left out for good and
  // the slot is tried again; the loop ends because each retry shrinks the list until nothing can
  // be picked.
  Fill fill_slot() {
    for (;;) {
      std::vector<Candidate> candidates;
      auto placement = find_place(candidates);
      if (!placement) return Fill::PassEnds;
      if (!recycle_.empty()) {
        move_vehicle(recycle_.back(), *placement);
        recycle_.pop_back();
        ++total_;
        return Fill::Filled;
      }
      if (traffic_.spawned >= kMostOrders) return Fill::PassEnds;
      const float r = traffic_draw(traffic_.rng);
      const auto& names = game_.world.tables;
      const auto& list = spawn_list(traffic_, names, placement->candidate->spawn_list);
      const auto picked = engine::pick_weighted(pickable_entries(list, traffic_.left_out), r);
      if (!picked) return Fill::PassEnds;
      const std::string name = list[*picked].name;
      auto models = (*game_.candidate_models)(name);
      if (models.empty()) {
        log_line(format("road traffic: no model for {}; left out", name));
        traffic_.left_out.insert(name);
        continue;
      }
      order_vehicle(*placement, name, std::move(models));
      return Fill::Filled;
    }
  }

  // Only vehicles with a spawn reach recycle_, so the spawn is there to write to. The old body
  // must go, since it still stands at the old place; until a new one exists, step_vehicle_drivers
  // skips the vehicle.
  void move_vehicle(std::size_t index, const Placement& p) {
    auto& v = game_.vehicles[index];
    if (v.body) {
      engine::remove_vehicle_body(*game_.physics, *v.body);
      v.body.reset();
    }
    v.spawn->place = p.place;
    v.spawn->yaw = p.yaw;
    v.wrecked = false;
    v.damage = 0;
    // A fresh driver also clears the stopped time, so a vehicle moved for being stuck doesn't
    // count as stuck again at once.
    traffic_.drivers[v.spawn->guid] = p.driver;
  }

  void order_vehicle(const Placement& p, const std::string& name, std::vector<scene::VehicleCandidate> models) {
    // Unique because spawned never goes down; orders run from kRoadTrafficGuids to fifteen above
    // it.
    const std::uint32_t guid = kRoadTrafficGuids + traffic_.spawned;
    ++traffic_.spawned;
    std::vector<scene::CrewEntry> crew;
    for (auto& link : engine::seat_links_by_name(game_.world.tables, name)) {
      crew.emplace_back(std::move(link.seat), std::move(link.linked));
    }
    // Has to come before the order is stored, which moves the crew and models away.
    log_line(format("road traffic {:#x}: {} as {} at ({:.0}, {:.0}, {:.0}) on road {:#x} (zone wants {}), crew {:?}",
                    guid, name, models.front().template_name, p.place[0], p.place[1], p.place[2],
                    game_.world.roads[p.driver.road].entity, wanted_, crew));
    orders_.push_back({std::move(crew), guid, p.place, p.yaw, std::move(models)});
    traffic_.drivers[guid] = p.driver;
    // Starts the wait at zero seconds; step_road_traffic ages it and the census ends it when the
    // vehicle appears.
    traffic_.pending[guid] = 0;
    ++total_;
  }

  RoadTraffic& traffic_;
  TrafficGame& game_;
  const engine::Vec3& view_;
  std::span<const engine::TrafficZone* const> zones_;
  std::uint32_t wanted_ = 0;
  std::uint32_t total_ = 0;
  std::vector<std::size_t> recycle_;
  std::vector<engine::Vec3> spacing_;
  std::vector<VehicleOrder> orders_;
};

}  // namespace

// Loads the generator from the stored state and writes the new state back. A state it refuses
// gives 0 and stays unchanged.
float traffic_draw(std::uint32_t& rng) {
  auto x = Xorshift32::from_state(rng);
  if (!x) return 0.0f;
  const float r = x->draw();
  rng = x->state();
  return r;
}

std::size_t traffic_pick(std::uint32_t& rng, std::size_t n) { return Xorshift64::pick_index(n, traffic_draw(rng)); }

std::uint32_t zone_vehicle_count(const engine::TrafficZone& zone) { return zone.properties[0]; }
std::uint32_t zone_vehicle_spawn_list(const engine::TrafficZone& zone) { return zone.properties[2]; }

// Without a layer set every zone counts. The result points into the given zones, which must
// outlive it.
std::vector<const engine::TrafficZone*> zones_in_play(std::span<const engine::TrafficZone> zones,
                                                      const LayersIn& layers_in) {
  std::vector<const engine::TrafficZone*> out;
  for (const auto& z : zones) {
    if (!layers_in || layers_in->contains(z.layer_key)) out.push_back(&z);
  }
  return out;
}

const engine::TrafficZone* zone_for_point(std::span<const engine::TrafficZone* const> zones, float x, float z) {
  const engine::TrafficZone* best = nullptr;
  for (const auto* zone : zones) {
    if (!engine::outline_contains(zone->polygon, x, z)) continue;
    // Highest priority wins, then the smaller entity, so the order of the zones doesn't matter: of
    // priorities 2, 5 and 5 with entities 1, 7 and 3, entity 3 is chosen.
    if (!best || zone->priority > best->priority ||
        (zone->priority == best->priority && zone->entity < best->entity)) {
      best = zone;
    }
  }
  return best;
}

std::vector<engine::Vec3> vehicle_positions(std::span<const VehicleInPlay> vehicles,
                                            const engine::PhysicsWorld& physics) {
  std::vector<engine::Vec3> out;
  for (const auto& v : vehicles) {
    if (auto p = vehicle_position(physics, v, true)) out.push_back(*p);
  }
  return out;
}

// Drops names missing from the tables and those whose vehicle_kind is not 0.
std::vector<engine::SpawnerMember> keep_known_names(std::vector<engine::SpawnerMember> entries,
                                                    const engine::WorldTables& names) {
  std::erase_if(entries, [&](const engine::SpawnerMember& e) {
    const auto entry = engine::lookup_name_entry(names, e.name);
    return !entry || entry->vehicle_kind != 0;
  });
  return entries;
}

std::vector<engine::WeightedEntry> pickable_entries(std::span<const engine::SpawnerMember> entries,
                                                    const std::set<std::string>& left_out) {
  std::vector<engine::WeightedEntry> out;
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    // Each entry keeps its index in the full list, so with the second of three left out the
    // indices are 0 and 2, and fill_slot can look the name up directly.
    if (!left_out.contains(entries[i].name)) out.push_back({i, entries[i].weight});
  }
  return out;
}

void step_road_traffic(RoadTraffic& traffic, TrafficGame& game, const engine::Vec3& view, const LayersIn& layers_in,
                       float dt) {
  if (!game.physics || !game.candidate_models) return;
  if (!traffic.ready) set_up(traffic, game.world);
  const auto zones = zones_in_play(game.world.traffic_zones, layers_in);
  const auto* zone = zone_for_point(zones, view.x, view.z);
  const std::uint32_t wanted = zone ? zone_vehicle_count(*zone) : 0;
  // Waiting times grow on every step, not just when a pass runs. An order not seen after 30
  // seconds stops holding its slot, and a later pass can fill it.
  for (auto it = traffic.pending.begin(); it != traffic.pending.end();) {
    it->second += dt;
    it = it->second >= kOrderGiveUp ? traffic.pending.erase(it) : std::next(it);
  }
  traffic.countdown -= dt;
  if (traffic.countdown > 0) return;
  // Set rather than added to, so one long step leads to a single pass and not to several in a row.
  traffic.countdown = 1;
  Pass(traffic, game, view, zones, wanted).run();
}

}  // namespace kq::alpha::traffic
