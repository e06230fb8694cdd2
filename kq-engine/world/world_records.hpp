#pragma once
// The records the layer readers append to the world: people and spawners to place, placed
// models and named objects, start points, music sources, junctions, the population tables
// with their lane records, and the weapon record of the equipment lookups. Tag words of the
// stored layouts are optionals here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kq-engine/templates/entity_map.hpp"
#include "kq-engine/templates/human_template.hpp"
#include "kq-engine/templates/weapon_template.hpp"
#include "kq-engine/world/small_readers.hpp"

namespace kq::engine {

using Vec3f = std::array<float, 3>;
using QuatXyzw = std::array<float, 4>;  // x, y, z, w
using RoutePoint = Vec3f;

inline constexpr QuatXyzw kIdentityRotation = {0.0f, 0.0f, 0.0f, 1.0f};

// The rotation the layer readers store: the quaternion divided by its length when all four
// components are finite and the length is above 0.5, else the identity.
QuatXyzw stored_rotation(const QuatXyzw& q);

// The point turned by a unit quaternion (v + 2w (q x v) + 2 q x (q x v)).
Vec3f rotate_point(const QuatXyzw& q, const Vec3f& v);

// The answer of the equipment lookups: a weapon's compact template fields and the recorded
// name of the entity its damage key names.
struct WeaponRecord {
  WeaponStats weapon;
  std::string key_name;
  friend bool operator==(const WeaponRecord&, const WeaponRecord&) = default;
};

struct PopulationMember {
  std::string name;
  std::uint32_t model_key = 0;
  float weight = 0.0f;
  friend bool operator==(const PopulationMember&, const PopulationMember&) = default;
};

// One person, or a spawner of people, to place.
struct Walker {
  std::uint32_t layer_key = 0;
  std::uint32_t model_flag = 0;  // the template entry's model present and human, 0 without one
  std::uint32_t model_key = 0;   // meaningful only with the model flag
  std::optional<float> seconds_per_cycle;
  std::optional<AiTemplate> ai;  // the template's, with the entity's own behaviour flags
  std::optional<WeaponRecord> weapon_record;
  std::optional<WeaponTemplate> weapon_template;
  std::string name;
  std::vector<RoutePoint> route;
  std::vector<PopulationMember> population;
  std::optional<std::string> template_name;
  std::uint32_t entity = 0;
  Vec3f position{};
  QuatXyzw rotation = kIdentityRotation;
  bool is_static = false;
  friend bool operator==(const Walker&, const Walker&) = default;
};

struct PopulationListEntry {
  std::uint32_t entity = 0;
  float weight = 0.0f;
  friend bool operator==(const PopulationListEntry&, const PopulationListEntry&) = default;
};

// One "LaneData" row.
struct LaneRecord {
  std::optional<std::uint32_t> direction;  // from the object's "LaneZeroDirection" row
  std::array<std::pair<std::uint32_t, float>, 4> pairs{};  // row bytes 0/8, 16/24, 32/40, 48/56
  friend bool operator==(const LaneRecord&, const LaneRecord&) = default;
};

struct RoadLane {
  std::optional<LaneRecord> lane;
  std::string name;
  friend bool operator==(const RoadLane&, const RoadLane&) = default;
};

using RiderRows = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // (seat-name key, linked id)

struct PopulationTables {
  EntityMap<SpawnerRow> spawner_rows;
  EntityMap<std::vector<PopulationListEntry>> population_lists;  // by list key
  EntityMap<float> patrol_hastes;
  EntityMap<RiderRows> rider_rows;
  std::unordered_map<std::uint32_t, RoadLane> road_lanes;  // by name hash
};

struct SpawnerMember {
  std::string name;
  float weight = 0.0f;
  friend bool operator==(const SpawnerMember&, const SpawnerMember&) = default;
};

struct Spawner {
  std::uint32_t layer_key = 0;
  std::optional<float> value;  // the spawner row's optional value
  std::uint32_t list_key = 0;
  float seconds_per_cycle = 0.0f;
  float active_radius = 0.0f;
  std::uint32_t spawner_type = 0;
  std::optional<float> haste;
  std::string name;  // the base name of the object's name
  std::vector<SpawnerMember> population;  // never empty
  std::vector<RoutePoint> route;
  std::uint32_t entity = 0;
  Vec3f position{};
  QuatXyzw rotation = kIdentityRotation;
  bool is_static = false;
  friend bool operator==(const Spawner&, const Spawner&) = default;
};

struct PlacedObject {
  std::optional<float> draw_distance;  // set only for trees
  std::uint32_t entity = 0;
  std::uint32_t model_key = 0;
  Vec3f position{};
  QuatXyzw rotation = kIdentityRotation;
  std::uint32_t template_id = 0;  // a tree's species key
  bool model_from_name = false;   // else from "ModelName"
  friend bool operator==(const PlacedObject&, const PlacedObject&) = default;
};

inline constexpr std::uint8_t kNamedKindNoEntry = 4;

struct NamedPlacement {
  std::uint32_t model_present = 0;
  std::uint32_t model_key = 0;  // meaningless for kind 4
  std::string name;
  std::uint32_t entity = 0;
  Vec3f position{};
  QuatXyzw rotation = kIdentityRotation;
  std::uint32_t layer_key = 0;
  std::uint8_t kind = kNamedKindNoEntry;  // the entry's vehicle kind 0 to 3, or 4
  friend bool operator==(const NamedPlacement&, const NamedPlacement&) = default;
};

struct StartPoint {
  std::string name;
  Vec3f position{};
  QuatXyzw rotation = kIdentityRotation;
  friend bool operator==(const StartPoint&, const StartPoint&) = default;
};

struct PlacedMusicSource {
  std::uint32_t entity = 0;
  std::uint32_t layer_key = 0;
  Vec3f position{};
  std::uint32_t playlist = 0;
  float range = 0.0f;
  friend bool operator==(const PlacedMusicSource&, const PlacedMusicSource&) = default;
};

struct JunctionLink {
  std::uint32_t road = 0;
  Vec3f point{};
  friend bool operator==(const JunctionLink&, const JunctionLink&) = default;
};

struct Junction {
  std::vector<JunctionLink> links;  // in slot order
  std::uint32_t entity = 0;
  Vec3f position{};
  friend bool operator==(const Junction&, const Junction&) = default;
};

}  // namespace kq::engine
