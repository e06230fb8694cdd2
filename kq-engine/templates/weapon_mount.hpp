#pragma once
// The grappling tool's parameters, and the weapons mounted on a spawned vehicle.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-assets/archive/layer.hpp"
#include "kq-engine/templates/entity_map.hpp"
#include "kq-engine/templates/weapon_template.hpp"

namespace kq::engine {

struct GrappleTemplate {
  float min_distance = 3.0f;
  float max_distance = 65.0f;
  float reel_speed = 10.0f;
  float hook_min_velocity = 55.0f;
  float hook_time = 10.0f;
  bool enabled = true;
  friend bool operator==(const GrappleTemplate&, const GrappleTemplate&) = default;
};

struct NodeMatch {
  std::uint32_t found = 0;       // 1 when the hard point is one of the vehicle's nodes
  std::uint32_t node_index = 0;  // the first such node; else the node count
  friend bool operator==(const NodeMatch&, const NodeMatch&) = default;
};

struct WeaponMount {
  WeaponTemplate weapon;
  std::vector<NodeMatch> node_matches;  // one per link of the part
  std::uint32_t group_id = 0;
  std::uint32_t member_index = 0;
  friend bool operator==(const WeaponMount&, const WeaponMount&) = default;
};

EntityMap<GrappleTemplate> read_grapple_templates(const assets::ComponentDb& db);

// The part's own links, then those inherited from each ancestor in turn, without repeats.
std::vector<PartLink> collect_part_links(const VehiclePartRecord& record, std::uint32_t part);
std::vector<WeaponMount> vehicle_spawn_parts(const VehiclePartRecord& record,
                                             const EntityMap<WeaponTemplate>& weapons,
                                             std::span<const std::uint32_t> node_hashes);
// The first mount whose weapon neither homes nor bursts.
const WeaponMount* first_gun_mount(std::span<const WeaponMount> mounts);

// The rig's mount list replaced: the record's mounts, or none without a record. The rig is
// any record with `node_hashes` and `mounts` (the drivable rig).
template <class Rig>
Rig vehicle_spawn_parts_or_default(Rig rig, const VehiclePartRecord* record,
                                   const EntityMap<WeaponTemplate>& weapons) {
  if (record != nullptr) {
    rig.mounts = vehicle_spawn_parts(*record, weapons, rig.node_hashes);
  } else {
    rig.mounts = {};
  }
  return rig;
}

}  // namespace kq::engine
