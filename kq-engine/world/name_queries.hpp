#pragma once
// The questions the scenes, scripts, traffic, HUD and test runs ask of the world tables about
// named objects. Names compare by their base name and ASCII case only; a recorded name is
// matched whole, so an object recorded with an instance suffix is reached by id or model.
// Pure functions: they never change the tables and allocate only their results.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-engine/world/world_tables.hpp"

namespace kq::engine {

struct NamedEntry {
  std::string name;  // as recorded
  NameEntry entry;
  friend bool operator==(const NamedEntry&, const NamedEntry&) = default;
};

struct HumanModel {
  std::string name;
  std::uint32_t model_key = 0;
  std::uint32_t tag = 0;
  friend bool operator==(const HumanModel&, const HumanModel&) = default;
};

struct VehicleName {
  std::string name;
  std::uint32_t tag = 0;
  friend bool operator==(const VehicleName&, const VehicleName&) = default;
};

struct SeatLink {
  std::string seat;
  std::string linked;
  friend bool operator==(const SeatLink&, const SeatLink&) = default;
};

// The ids whose recorded name equals the base name of `name`, ASCII case ignored; ascending.
std::vector<std::uint32_t> ids_with_name(const WorldTables& t, std::string_view name);
std::optional<std::uint32_t> entity_id_by_name(const WorldTables& t, std::string_view name);
std::vector<std::uint32_t> entity_ids_by_name(const WorldTables& t, std::string_view name);
std::optional<NameEntry> lookup_name_entry(const WorldTables& t, std::string_view name);
std::optional<NamedEntry> name_and_entry_by_id(const WorldTables& t, std::uint32_t id);

// The health value, human physics and animation set of the first object with the name that
// has one.
std::optional<float> named_object_u32(const WorldTables& t, std::string_view name);
std::optional<HumanPhysicsTemplate> named_object_point(const WorldTables& t, std::string_view name);
std::optional<HumanAnimationRecord> named_object_pair(const WorldTables& t, std::string_view name);

// By name, else among the objects with the model (pointers into the tables).
const VehiclePhysicsTemplate* named_object_record(const WorldTables& t, std::string_view name,
                                                  std::uint32_t model_key);
const WeaponCouplingSet* weapon_couplings_by_name(const WorldTables& t, std::string_view name,
                                                  std::uint32_t model_key);
const DebrisTemplate* debris_template_by_name(const WorldTables& t, std::string_view name,
                                              std::uint32_t model_key);

std::vector<SeatLink> seat_links_by_name(const WorldTables& t, std::string_view name);
// The (name, weight) entries of the list stored for the id, looked up as given, then with its
// top bit cleared, then set; members without a recorded name are passed over. Empty when the
// id is unknown.
std::vector<SpawnerMember> path_by_id(const WorldTables& t, std::uint32_t id);
std::vector<std::string> names_for_model_or_name(const WorldTables& t, std::string_view name,
                                                 std::uint32_t model_key);
std::vector<std::uint32_t> localized_name_keys_for(const WorldTables& t, std::string_view name,
                                                   std::uint32_t model_key);
std::optional<std::uint32_t> most_common_sound_effect_for_model(const WorldTables& t, std::uint32_t model_key);
std::optional<float> modifier_by_names(const WorldTables& t, std::string_view row, std::string_view column);

// The first start point named `name` (whole names, ASCII case ignored).
const StartPoint* find_named_record(std::span<const StartPoint> starts, std::string_view name);
std::optional<HumanModel> human_model_of_id(const WorldTables& t, std::uint32_t id, std::uint32_t tag);
std::optional<VehicleName> ground_vehicle_name_of_id(const WorldTables& t, std::uint32_t id, std::uint32_t tag);

// The height of the terrain object whose 400 x 400 square is nearest the point (x, z); the
// smallest key among equally near ones; 0.0 without any.
float nearest_square_value(const std::unordered_map<std::uint32_t, Vec3f>& terrain_objects, float x, float z);

}  // namespace kq::engine
