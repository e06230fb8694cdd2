/*
 * Gathers parked vehicles near the player from two sources, the named world records and the
 * start-up layer entries, and puts both through one shared filter. Each kept entry carries its
 * distance, but the list is not sorted by it.
 */
#include "kq-alpha/game/vehicle_candidates.hpp"

#include <cmath>

namespace kq::alpha::game {

namespace {

constexpr float kReach = 400.0f;
constexpr float kBelowTheWorld = -1000.0f;

float distance3(const engine::Vec3f& a, const engine::Vec3f& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

std::vector<VehicleCandidate> island_vehicle_candidates(
    const std::unordered_set<std::uint32_t>& taken_ids,
    std::span<const engine::NamedPlacement> named_records,
    std::span<const scene::StateLayerEntity> startup_entries,
    const std::unordered_set<std::uint32_t>* startup_ids, const engine::Vec3f& player_position) {
  std::vector<VehicleCandidate> out;
  const auto keep = [&](std::string_view name, std::uint32_t entity,
                        const engine::Vec3f& position, float yaw) {
    // Both limits are written as negated tests so that a NaN height or distance is rejected; a
    // plain `<=` or `>` would let it through.
    if (taken_ids.contains(entity) || !(position[1] > kBelowTheWorld)) return;
    const float d = distance3(position, player_position);
    if (!(d <= kReach)) return;
    out.push_back({d, name, entity, position, yaw});
  };
  for (const engine::NamedPlacement& r : named_records) {
    if (startup_ids && !startup_ids->contains(r.entity)) continue;
    // Yaw is measured from +z toward +x: a forward of (0, 0, 1) gives 0 and (1, 0, 0) gives a
    // quarter turn.
    const engine::Vec3f forward = engine::rotate_point(r.rotation, {0.0f, 0.0f, 1.0f});
    keep(r.name, r.entity, r.position, std::atan2(forward[0], forward[2]));
  }
  for (const scene::StateLayerEntity& e : startup_entries) keep(e.name, e.entity, e.position, e.yaw);
  return out;
}

}  // namespace kq::alpha::game
