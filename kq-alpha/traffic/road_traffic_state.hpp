#pragma once
// The records of road traffic and of the island's simple spawners: the game keeps one of each
// for the run, and one map of scripted routes.
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kq-engine/world/world_records.hpp"

namespace kq::alpha::traffic {

// How a road traffic vehicle follows its road.
struct TrafficDriver {
  std::uint32_t road = 0;   // index in the world's road list
  std::uint32_t point = 0;  // the road point it drives toward
  std::uint32_t lane = 0;   // index into the road's forward lane offsets
  float blocked_for = 0;    // seconds something has stood in its lane ahead
  float stopped_for = 0;    // seconds it has stood still
  bool forward = true;      // in the road's own point order
  friend bool operator==(const TrafficDriver&, const TrafficDriver&) = default;
};

struct RoadJunctionLink {
  std::uint32_t junction = 0;  // position in the world's junction list
  std::array<float, 3> point{};
  friend bool operator==(const RoadJunctionLink&, const RoadJunctionLink&) = default;
};

// Maps are ordered so that every walk over them repeats from run to run.
struct RoadTraffic {
  std::map<std::uint32_t, std::vector<engine::SpawnerMember>> spawn_lists;
  std::map<std::uint32_t, std::uint32_t> road_index;  // road entity id -> index
  std::map<std::uint32_t, std::vector<RoadJunctionLink>> road_junctions;
  std::map<std::uint32_t, TrafficDriver> drivers;  // every road traffic vehicle by guid
  std::map<std::uint32_t, float> pending;          // ordered, not yet in play
  std::set<std::uint32_t> taken;                   // she took them: no longer traffic
  std::set<std::string> left_out;                  // names without a model
  std::uint32_t spawned = 0;
  float countdown = 0;
  std::uint32_t rng = 0;
  bool ready = false;
};

struct SpawnerProgress {
  std::uint32_t point = 0;
  bool done = false;
  friend bool operator==(const SpawnerProgress&, const SpawnerProgress&) = default;
};

struct SpawnerTraffic {
  std::map<std::uint32_t, engine::Spawner> spawners;  // by entity id, also its vehicle's guid
  std::map<std::uint32_t, float> cooldowns;
  std::map<std::uint32_t, float> pending;
  std::set<std::uint32_t> given_up;
  std::map<std::uint32_t, SpawnerProgress> progress;
  std::set<std::uint32_t> hers;
  std::map<std::uint32_t, std::string> reasons;
  std::uint32_t rng = 0;
  bool ready = false;
};

struct VehicleRoute {
  std::vector<std::array<float, 3>> points;
  std::uint32_t next = 0;
  float haste = 1;  // 0.05 to 1
  std::uint32_t ticks = 0;
};

using VehicleRoutes = std::map<std::uint32_t, VehicleRoute>;

}  // namespace kq::alpha::traffic
