#pragma once
// The island's parked vehicles near the player's character that are not in play yet: the
// list the arrival phase chooses which to load from.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kq-alpha/loading/island_loaders.hpp"
#include "kq-engine/world/world_records.hpp"

namespace kq::alpha::game {

struct VehicleCandidate {
  float distance = 0.0f;  // to the player, in metres
  std::string_view name;  // borrowed from its source
  std::uint32_t entity = 0;
  engine::Vec3f position{};
  float yaw = 0.0f;
  friend bool operator==(const VehicleCandidate&, const VehicleCandidate&) = default;
};

// In source order: the named records (only those the start-up layers loaded, when that set is
// given), then the start-up entries; each kept when not taken, above -1000 m and within 400 m.
std::vector<VehicleCandidate> island_vehicle_candidates(
    const std::unordered_set<std::uint32_t>& taken_ids,
    std::span<const engine::NamedPlacement> named_records,
    std::span<const scene::StateLayerEntity> startup_entries,
    const std::unordered_set<std::uint32_t>* startup_ids, const engine::Vec3f& player_position);

}  // namespace kq::alpha::game
