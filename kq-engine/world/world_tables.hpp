#pragma once
// The template store and name index of one island world: 43 maps in a fixed order and the
// optional damage-modifier table. The world build fills it, adds the built-in entries, and
// then only reads it. No query may depend on a map's order; where one walks a map it goes in
// ascending key order.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kq-engine/templates/entity_map.hpp"
#include "kq-engine/templates/human_template.hpp"
#include "kq-engine/templates/keyed_tables.hpp"
#include "kq-engine/templates/modifier_table.hpp"
#include "kq-engine/templates/object_kind.hpp"
#include "kq-engine/templates/pickup_template.hpp"
#include "kq-engine/templates/projectile_template.hpp"
#include "kq-engine/templates/prop_template.hpp"
#include "kq-engine/templates/vehicle_physics_template.hpp"
#include "kq-engine/templates/vehicle_seat.hpp"
#include "kq-engine/templates/weapon_mount.hpp"
#include "kq-engine/templates/weapon_template.hpp"
#include "kq-engine/world/small_readers.hpp"
#include "kq-engine/world/world_records.hpp"

namespace kq::engine {

// What the classes say about one named entity; stored under its id and its lower-case name.
struct NameEntry {
  std::uint32_t model_present = 0;  // the model key names a model asset of the archive
  std::uint32_t model_key = 0;      // "ModelName" after the alias rule; meaningful when present
  std::uint32_t has_sound_effect = 0;
  std::uint32_t sound_effect = 0;
  std::uint8_t is_character = 0;
  std::uint8_t is_human = 0;
  std::uint8_t vehicle_kind = kNoVehicleKind;  // 0 car, 1 tank, 2 boat, 3 helicopter
  friend bool operator==(const NameEntry&, const NameEntry&) = default;
};
void debug_fmt(DebugFormatter& f, const NameEntry& e);

// An armed vehicle's weapon slots with their weapons and hard points, the left and right
// pairs, and the slots each seat controls: the third map of the weapon template reader.
using WeaponCouplingSet = VehiclePartRecord;

using NameMap = std::unordered_map<std::string, NameEntry>;

struct WorldTables {
  NameMap entry_by_name;                                            // 0: lower-case name
  EntityMap<NameEntry> entry_by_id;                                 // 1
  EntityMap<std::string> name_by_id;                                // 2: as recorded
  EntityMap<VehiclePhysicsTemplate> vehicle_templates;              // 3
  EntityMap<DoorResponse> door_responses;                           // 4
  PickupTables pickup_tables;                                       // 5-8
  PopulationTables population_tables;                               // 9-13
  EntityMap<AiTemplate> ai_templates;                               // 14
  EntityMap<HealthTemplate> health_templates;                       // 15
  EntityMap<ExplosiveTemplate> explosive_templates;                 // 16
  EntityMap<std::vector<VehicleEntrance>> vehicle_entrances;        // 17
  EntityMap<MusicSource> music_sources;                             // 18
  EntityMap<GrappleTemplate> grapple_templates;                     // 19
  EntityMap<std::vector<std::uint32_t>> entrance_templates;         // 20
  EntityMap<ProjectileEntry> projectile_links;                      // 21
  EntityMap<ExplosiveEntry> projectile_templates;                   // 22
  EntityMap<std::vector<std::uint32_t>> red_effect_components;      // 23
  EntityMap<CrashableValue> crashable_set;                          // 24
  EntityMap<std::vector<CrashableProperty>> crashable_properties;   // 25
  EntityMap<std::uint32_t> sound_keys;                              // 26
  EntityMap<float> prop_templates;                                  // 27: prop mass
  std::unordered_set<std::uint32_t> zero_health_ids;                // 28
  EntityMap<float> health_values;                                   // 29
  EntityMap<HumanPhysicsTemplate> human_physics;                    // 30
  EntityMap<HumanAnimationRecord> human_animation_sets;             // 31
  EntityMap<WeaponStats> weapon_projectile_templates;               // 32
  EntityMap<std::vector<std::uint32_t>> equipment_links;            // 33
  EntityMap<std::uint32_t> localized_name_keys;                     // 34
  EntityMap<PropPhysicsTemplate> prop_physics_templates;            // 35
  EntityMap<ProjectilePhysicsTemplate> projectile_physics_templates;  // 36
  EntityMap<std::uint32_t> modifier_keys;                           // 37
  EntityMap<WeaponTemplate> weapon_templates;                       // 38
  EntityMap<ThrownTemplate> thrown_templates;                       // 39
  EntityMap<WeaponCouplingSet> weapon_couplings;                    // 40
  EntityMap<DebrisTemplate> debris_templates;                       // 41
  std::unordered_map<std::string, std::uint32_t> mixer_profile_by_name;  // 42: lower-case name
  std::optional<ModifierTable> modifiers;
};

// The name without its leading underscores and, after its last blank, a run of decimal
// digits or "0x" and hexadecimal digits. A view into `name`.
std::string_view object_base_name(std::string_view name);

// The names' entries from what the classes say of each named entity (one per named entity).
struct TemplateLinkInputs {
  const EntityMap<std::string>& names;
  const EntityMap<std::uint8_t>& vehicle_kinds;
  const EntityMap<std::uint32_t>& model_names;  // the "ModelName" map
  const std::unordered_set<std::uint32_t>& known_models;
  const EntityMap<std::uint32_t>& sound_effects;
  const std::unordered_set<std::uint32_t>& human_physics;
  const std::unordered_set<std::uint32_t>& ai;  // entities with an "AiBehavior" or "Ai" row
};
EntityMap<NameEntry> fold_template_links(const TemplateLinkInputs& in);

// Slots 0, 1, 2 and 42 from the named entities: the smallest entity id wins a lower-case name.
void build_name_index(WorldTables& tables, const EntityMap<std::string>& names,
                      const EntityMap<NameEntry>& entries, const EntityMap<std::uint32_t>& mixer_profiles);

// The modifier table's cell, none without a table.
std::optional<float> modifier_lookup(const WorldTables& tables, std::uint32_t row, std::uint32_t column);

// A map's keys in ascending order, for walks that must repeat run after run.
template <class Map>
std::vector<typename Map::key_type> sorted_keys(const Map& map) {
  std::vector<typename Map::key_type> keys;
  keys.reserve(map.size());
  for (const auto& kv : map) keys.push_back(kv.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace kq::engine
