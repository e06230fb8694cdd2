#pragma once
// Where people sit in a vehicle and how they get in, and the doors and animated parts.
#include <cstdint>
#include <optional>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/templates/entity_map.hpp"

namespace kq::engine {

struct SeatLinkEntry {
  std::uint32_t name = 0;                 // never 0
  std::optional<std::uint32_t> hardpoint;  // a non-zero "Hardpoint"
  friend bool operator==(const SeatLinkEntry&, const SeatLinkEntry&) = default;
};

struct OsmStateParam {
  std::uint32_t name = 0;
  std::uint32_t state_name = 0;
  friend bool operator==(const OsmStateParam&, const OsmStateParam&) = default;
};

struct VehicleAnimationRecord {
  std::uint32_t vehicle_class = 0;
  std::uint32_t vehicle_name = 0;
  friend bool operator==(const VehicleAnimationRecord&, const VehicleAnimationRecord&) = default;
};

struct SeatField {
  std::uint32_t field = 0;  // name hash
  std::uint32_t value = 0;
  friend bool operator==(const SeatField&, const SeatField&) = default;
};
// One "SeatLink" row whole, in ascending order of the field hash.
using SeatFields = std::vector<SeatField>;

struct VehicleEntrance {
  std::optional<std::uint32_t> door_name;    // non-zero
  std::optional<std::uint32_t> hardpoint;    // non-zero
  std::optional<std::uint32_t> name;         // non-zero
  std::optional<std::uint32_t> hijack_only;  // present whatever its value
  std::uint32_t parameters_id = 0;           // the "EntranceParameters" entity
  std::uint32_t hijack_script = 0;           // never 0
  float use_distance = 0.0f;
  friend bool operator==(const VehicleEntrance&, const VehicleEntrance&) = default;
};

struct DoorTemplate {
  std::uint32_t door_bone_name = 0;
  float open_angle = 0.0f;  // finite
  friend bool operator==(const DoorTemplate&, const DoorTemplate&) = default;
};

struct DoorResponse {
  std::uint32_t response = 0;         // never 0
  std::vector<DoorTemplate> doors;  // the entity's own door, when it has one
  friend bool operator==(const DoorResponse&, const DoorResponse&) = default;
};

EntityMap<std::vector<SeatLinkEntry>> read_seat_links(const assets::ComponentDb& db);
EntityMap<std::vector<OsmStateParam>> read_osm_state_params(const assets::ComponentDb& db);
EntityMap<VehicleAnimationRecord> read_vehicle_animation_set(const assets::ComponentDb& db);
EntityMap<std::vector<SeatFields>> read_vehicle_seats(const assets::ComponentDb& db);
EntityMap<std::vector<std::uint32_t>> read_entrance_templates(const assets::ComponentDb& db);
EntityMap<std::vector<VehicleEntrance>> read_vehicle_entrances(const assets::ComponentDb& db);
EntityMap<DoorTemplate> read_door(const assets::ComponentDb& db);
EntityMap<DoorResponse> read_door_responses(const assets::ComponentDb& db);

}  // namespace kq::engine
