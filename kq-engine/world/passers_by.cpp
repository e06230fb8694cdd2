/*
 * Builds groups of walkers along the roads and appends them to the world. build_path_walkers steps
 * along a road that has a walking lane, asks zone_at_point for the traffic zone at the step, and
 * takes that zone's people from walker_population, cached by key for the length of the call. The
 * roads, traffic zones and tables must therefore be filled before it runs.
 */
#include "kq-engine/world/passers_by.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "kq-core/text.hpp"
#include "kq-engine/world/equipment_lookups.hpp"
#include "kq-engine/world/name_queries.hpp"
#include "kq-engine/world/road_lanes.hpp"

namespace kq::engine {

namespace {

constexpr std::uint32_t kWalkingLaneKind = 1;
constexpr float kGroupSpacing = 90.0f;
constexpr float kFirstGroupAt = 45.0f;
constexpr float kHalfWalk = 30.0f;
// The first group stands at 45 and needs 30 more units of road beyond it, so a road of 75 or less
// has room for none.
constexpr float kShortestRoad = 75.0f;
constexpr std::size_t kZoneWalkersWord = 1;  // 0xC63C9ABC
constexpr std::size_t kZoneListWord = 3;     // 0xAFB45FD9

float road_length(const std::vector<Vec3f>& points) {
  float total = 0.0f;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const float dx = points[i + 1][0] - points[i][0];
    const float dy = points[i + 1][1] - points[i][1];
    const float dz = points[i + 1][2] - points[i][2];
    total += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return total;
}

// Keeps the members whose name entry has a model and the human bit set, with their weights
// unchanged; the result may be empty.
std::vector<PopulationMember> walker_population(const WorldTables& tables, std::uint32_t key) {
  std::vector<PopulationMember> out;
  for (auto& member : population_members_by_key(tables, key)) {
    auto entry = lookup_name_entry(tables, member.name);
    if (!entry || entry->model_present != 1 || (entry->is_human & 1) == 0) continue;
    out.push_back({std::move(member.name), entry->model_key, member.weight});
  }
  return out;
}

}  // namespace

// The result points into `zones`, so it holds no longer than that storage. The strict comparisons
// are what keep the earlier zone on a full tie.
const TrafficZone* zone_at_point(std::span<const TrafficZone> zones, float x, float z) {
  const TrafficZone* best = nullptr;
  for (const auto& zone : zones) {
    if (!outline_contains(zone.polygon, x, z)) continue;
    if (!best || zone.priority > best->priority ||
        (zone.priority == best->priority && zone.entity < best->entity)) {
      best = &zone;
    }
  }
  return best;
}

void build_path_walkers(World& world) {
  std::unordered_map<std::uint32_t, std::vector<PopulationMember>> populations;
  std::vector<Walker> built;
  for (const auto& road : world.roads) {
    if (!road.lane) continue;
    const auto lanes = lane_centre_offsets(road, road.width * 0.5f);
    // The search runs from the back, so among several walking lanes the last in the offsets list
    // is used.
    auto last_walking = std::find_if(lanes.rbegin(), lanes.rend(),
                                     [](const LaneOffset& l) { return l.kind == kWalkingLaneKind; });
    if (last_walking == lanes.rend()) continue;
    const float offset = last_walking->centre;
    const float length = road_length(road.points);
    // A point that is not finite makes the length infinite: the walk along it would not end.
    if (!(length > kShortestRoad) || !std::isfinite(length)) continue;
    // On a road of length 200 the groups stand at 45 and 135; 225 is refused because 255 lies past
    // the end.
    for (float d = kFirstGroupAt; d + kHalfWalk < length; d += kGroupSpacing) {
      const RoadPoint at = point_along_road(road.points, d);
      const TrafficZone* zone = zone_at_point(world.traffic_zones, at.point[0], at.point[2]);
      if (!zone || zone->properties[kZoneWalkersWord] == 0 || zone->properties[kZoneListWord] == 0) continue;
      const std::uint32_t key = zone->properties[kZoneListWord];
      auto cached = populations.find(key);
      if (cached == populations.end()) cached = populations.emplace(key, walker_population(world.tables, key)).first;
      if (cached->second.empty()) continue;
      // Counts the walkers built so far across the roads, not the steps, so a skipped step leaves
      // no gap in the ids and the sides keep alternating. The count restarts at 0 with each call.
      const std::uint32_t index = static_cast<std::uint32_t>(built.size());
      const float side = index % 2 == 0 ? 1.0f : -1.0f;
      Walker w;
      w.layer_key = zone->layer_key;
      w.name = kq::format("walker of {}", zone->name);
      w.route = lane_samples(road, std::max(d - kHalfWalk, 0.0f), 0, 6, false, offset, side);
      w.population = cached->second;
      w.entity = kFirstPasserById | index;
      w.position = w.route.front();
      w.is_static = zone->is_static;
      built.push_back(std::move(w));
    }
  }
  world.walkers.insert(world.walkers.end(), std::make_move_iterator(built.begin()),
                       std::make_move_iterator(built.end()));
}

}  // namespace kq::engine
