#pragma once
// The per-block readers of people and spawners, and the population classes of the global
// database: who walks the island (walkers, with their AI, weapons and population), which
// spawners it has, the maps the world build keeps across blocks for the patrol routes, and
// the small global readers of sound effects, localized names and zero-health objects.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/templates/class_view.hpp"
#include "kq-engine/world/world.hpp"

namespace kq::engine {

struct WorldPose {
  Vec3f position{};
  QuatXyzw rotation = kIdentityRotation;  // by the stored-rotation rule
  friend bool operator==(const WorldPose&, const WorldPose&) = default;
};

// What the world build keeps across all blocks for the routes of spawners and walkers.
struct CrossBlockMaps {
  EntityMap<std::uint32_t> patrol;   // entity -> the path entity its patrol follows
  EntityMap<std::uint32_t> paths;    // entity -> the name hash of its Path asset
  EntityMap<WorldPose> transforms;   // every entity with a transform in any block
};

struct WalkerContext {
  const WorldTables& tables;
  const ClassView* ai_behavior = nullptr;  // the block's "AiBehavior" view, when it has one
  const std::unordered_map<std::uint32_t, std::string>& names;
  std::uint32_t layer_key = 0;
  bool is_static = false;
  const EntityMap<SpawnerRow>& spawner_rows;  // the block's own
};

Walker build_walker(const WalkerContext& ctx, std::uint32_t entity, const assets::TransformRecord& transform);

// The block's people as walkers, in three passes, and its entries of the cross-block maps.
void read_world_classes(World& world, const assets::ComponentDb& block, std::uint32_t layer_key,
                        CrossBlockMaps& maps, bool is_static, const WorldTables& tables);

EntityMap<std::uint32_t> read_sound_effects(const assets::ComponentDb& db);
EntityMap<std::uint32_t> read_localized_names(const assets::ComponentDb& db);
std::unordered_set<std::uint32_t> read_zero_health_ids(const assets::ComponentDb& db);

PopulationTables read_population_classes(const assets::ComponentDb& db);
std::unordered_map<std::uint32_t, RoadLane> read_road_lanes(const assets::ComponentDb& db);
EntityMap<float> read_patrol_haste(const assets::Component& ai_patrol);

// The block's spawners whose population holds a car or a tank, in ascending entity id.
void read_spawners(World& world, const assets::ComponentDb& block, std::uint32_t layer_key, bool is_static,
                   const WorldTables& tables);

}  // namespace kq::engine
