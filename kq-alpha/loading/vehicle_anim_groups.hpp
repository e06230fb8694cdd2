#pragma once
// What the game needs to animate people in and around vehicles, gathered from the main
// archive on a loader thread: animation durations of the hijack and vehicle animation-group
// blocks, the two vehicle animation tables, and each vehicle template's animation set, seat
// links, seats and state parameters by its lower-cased name.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kq-assets/archive/wad.hpp"
#include "kq-assets/table/typed_table.hpp"
#include "kq-engine/templates/vehicle_seat.hpp"

namespace kq::alpha::scene {

inline constexpr std::uint32_t kVehicleAnimTableKey = 0x6802c321;
inline constexpr std::uint32_t kVehicleSeatAnimTableKey = 0x182624e1;
inline constexpr std::uint32_t kTypeDatabaseType = 0x5647c35d;    // "tdb"
inline constexpr std::uint32_t kAnimationTableType = 0x207359c7;  // "animationtable"

struct VehicleAnimGroups {
  // Present only when both tables were read: the first keyed 0x6802c321, the second 0x182624e1.
  std::optional<std::pair<assets::TypedTable, assets::TypedTable>> tables;
  std::unordered_map<std::uint32_t, float> durations;  // animation entry key to seconds
  std::map<std::string, engine::VehicleAnimationRecord> animation_sets;
  std::map<std::string, std::vector<engine::SeatLinkEntry>> seat_links;
  std::map<std::string, std::vector<engine::SeatFields>> seats;
  std::map<std::uint32_t, std::string> seat_entity_names;  // names as stored
  std::map<std::string, std::vector<engine::OsmStateParam>> state_params;
};

// A block is read when its path names an animation group ("hijack_", "vehiclenameanimgroup_",
// "vehicleclassanimgroup_") or the asset table lists a type database or an animation table in
// it; what cannot be read is left out.
VehicleAnimGroups load_vehicle_anim_groups(assets::WadArchive& archive);

}  // namespace kq::alpha::scene
