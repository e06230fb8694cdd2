#pragma once
// Road traffic: a pool of at most sixteen civilian vehicles kept on the island's roads around
// the point of view. Once a second the vehicles far away (or stuck some way off) are moved to
// a road point nearer the view, and new ones are ordered until the zone of the view has the
// count it wants.
#include <cstdint>
#include <span>
#include <vector>

#include "kq-alpha/traffic/road_traffic_state.hpp"
#include "kq-alpha/traffic/traffic_game.hpp"

namespace kq::alpha::traffic {

inline constexpr std::uint32_t kRoadTrafficSeed = 0x2545f491;
inline constexpr std::uint32_t kRoadTrafficGuids = 0xF2000000;

void step_road_traffic(RoadTraffic& traffic, TrafficGame& game, const engine::Vec3& view, const LayersIn& layers_in,
                       float dt);

std::vector<const engine::TrafficZone*> zones_in_play(std::span<const engine::TrafficZone> zones,
                                                      const LayersIn& layers_in);
// The zone holding (x, z) with the highest priority, then the lowest entity id, then the
// earliest; none outside every zone.
const engine::TrafficZone* zone_for_point(std::span<const engine::TrafficZone* const> zones, float x, float z);
std::uint32_t zone_vehicle_count(const engine::TrafficZone& zone);
std::uint32_t zone_vehicle_spawn_list(const engine::TrafficZone& zone);

std::vector<engine::Vec3> vehicle_positions(std::span<const VehicleInPlay> vehicles,
                                            const engine::PhysicsWorld& physics);
std::vector<engine::SpawnerMember> keep_known_names(std::vector<engine::SpawnerMember> entries,
                                                    const engine::WorldTables& names);
std::vector<engine::WeightedEntry> pickable_entries(std::span<const engine::SpawnerMember> entries,
                                                    const std::set<std::string>& left_out);

// One draw of a traffic generator's state: r in [0, 1).
float traffic_draw(std::uint32_t& rng);
// One of n by one draw.
std::size_t traffic_pick(std::uint32_t& rng, std::size_t n);

}  // namespace kq::alpha::traffic
