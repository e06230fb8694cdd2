#pragma once
// The island as the game's layer objects describe it: the world tables, what placement by
// class produced, people, spawners and passers-by, roads with their junctions and traffic
// zones, atmosphere and music regions, trees, and the default atmosphere set. Built once by
// the world build and then shared read-only behind a reference-counted handle.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kq-assets/table/tree.hpp"
#include "kq-engine/atmosphere/atmosphere_regions.hpp"
#include "kq-engine/world/prop_records.hpp"
#include "kq-engine/world/small_readers.hpp"
#include "kq-engine/world/world_records.hpp"
#include "kq-engine/world/world_tables.hpp"

namespace kq::engine {

// One entity of a layer's "PopulationDensity" component.
struct TrafficZone {
  std::string name;
  std::vector<OutlinePoint> polygon;  // (x, z) in world space
  std::uint32_t entity = 0;
  std::uint32_t layer_key = 0;
  std::array<std::uint32_t, 4> properties{};  // fields 0x263C1369, 0xC63C9ABC, 0x77E838E4, 0xAFB45FD9
  std::uint32_t priority = 0;
  std::uint32_t faction = 0;
  bool is_static = false;
  friend bool operator==(const TrafficZone&, const TrafficZone&) = default;
};

struct RoadRecord {
  std::optional<LaneRecord> lane;
  std::vector<Vec3f> points;  // the centre line, at least two points
  std::uint32_t entity = 0;
  std::uint32_t layer_key = 0;
  float width = 0.0f;
  std::uint32_t lane_key = 0;
  bool lane_entry_without_record = false;
  friend bool operator==(const RoadRecord&, const RoadRecord&) = default;
};

// One tree species of the foliage asset without its instances (its placement left empty);
// the world keeps it for the foliage drawing and does not look inside.
struct TreeSpecies {
  assets::TreeRecord species;
};

// A door's response: the response record with its doors, where the object's own "Door" row
// replaces the door of the same bone.
using DoorRecord = DoorResponse;

struct EntityKeys {
  std::vector<std::uint32_t> keys;  // the model name hashes to try, in order
  Vec3f position{};
  QuatXyzw rotation = kIdentityRotation;
  friend bool operator==(const EntityKeys&, const EntityKeys&) = default;
};

struct FoliageVerdict {
  std::uint32_t verdict = 0;  // a letter
  std::uint32_t asset_type = 0;
  std::string name;
  friend bool operator==(const FoliageVerdict&, const FoliageVerdict&) = default;
};

// The atmosphere parameter set of a region as its raw rows (the HUD's region reading keeps it).
struct AtmosphereParameters {
  AtmosphereRows rows;
};

struct World {
  WorldTables tables;
  std::vector<PlacedObject> placed;
  EntityMap<PlacedObject> placed_by_id;
  std::vector<NamedPlacement> named;
  EntityMap<NamedPlacement> named_by_id;
  EntityMap<EntityKeys> entity_keys;
  EntityMap<DoorRecord> doors;
  EntityMap<std::vector<std::uint32_t>> destruction_links;
  std::unordered_map<std::uint32_t, Vec3f> terrain_objects;
  std::unordered_map<std::uint32_t, Vec3f> low_res_terrain_objects;
  std::unordered_set<std::uint32_t> marked_ids;
  std::vector<PlacedMusicSource> placed_music_sources;
  std::vector<StartPoint> starts;
  EntityMap<FoliageVerdict> foliage_log;
  std::vector<Walker> walkers;
  std::vector<Spawner> spawners;
  std::vector<RoadRecord> roads;
  std::vector<Junction> junctions;
  std::vector<TrafficZone> traffic_zones;
  // Every layer's atmosphere regions with their settings decoded, in layer order.
  std::vector<AtmosphereRegion> atmosphere_regions;
  std::vector<MusicRegionRecord> music_regions;
  std::vector<std::optional<TreeSpecies>> tree_species;
  std::vector<std::uint32_t> tree_species_keys;
  // The global database's "Default" setting, decoded.
  std::optional<Atmosphere> default_atmosphere;
  PropTables props;
};

// Whether the built world keeps the invariants its readers rely on: species and their keys
// of one length, every tree's id in the tree range, every road of two points or more.
bool world_invariants_hold(const World& world);

}  // namespace kq::engine
