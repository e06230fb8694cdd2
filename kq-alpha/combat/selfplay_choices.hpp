#pragma once
// The choices the self-play driver and the scripted test drives ask for: a vehicle to get into,
// a marker to go to, a building to destroy, a pickup worth taking, deep water for a boat, and
// a spot on the ground from which a target can be seen.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/combat/pickups.hpp"
#include "kq-alpha/traffic/loose_pickup.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::combat {

struct Marker {
  std::uint32_t id = 0;
  Vec3 position{0, 0, 0};
  friend bool operator==(const Marker&, const Marker&) = default;
};
struct HudMarker {
  std::string kind;
  std::uint32_t id = 0;
};
struct SceneMarker {
  std::string name;
  Vec3 position{0, 0, 0};
  friend bool operator==(const SceneMarker&, const SceneMarker&) = default;
};

struct DeepWaterProbe {
  std::uint32_t valid = 0;
  std::uint32_t tried = 0;
  std::uint32_t count = 0;
  std::array<Vec3, 5> points{};
};

// A boat's footprint for the deep-water test: its corners and centre in its own frame.
struct FootprintProbe {
  std::array<Vec3, 5> points{};
  engine::Quat rotation{1, 0, 0, 0};
  float water = 0;
  float floor = 0;
  const engine::PhysicsWorld* physics = nullptr;
  std::uint32_t vehicle = 0;
};

// A sampled line across the water: start, direction, length, samples and the side vector.
struct WaterLine {
  Vec3 start{0, 0, 0};
  Vec3 direction{0, 0, 1};
  float length = 0;
  std::uint32_t samples = 1;
  Vec3 side{1, 0, 0};
};

std::optional<std::pair<std::uint32_t, float>> nearest_drivable_vehicle(
    const std::vector<traffic::VehicleInPlay>& vehicles, const engine::PhysicsWorld* physics, const Vec3& point);
std::optional<engine::Mat4> vehicle_matrix_by_index(const std::vector<traffic::VehicleInPlay>& vehicles,
                                                    const engine::PhysicsWorld* physics, std::uint32_t index);
std::optional<Vec3> helicopter_seat_point(const std::vector<traffic::VehicleInPlay>& vehicles,
                                          const engine::PhysicsWorld* physics, std::uint32_t index);
bool has_other_objective_marker(std::span<const HudMarker> markers, std::optional<std::uint32_t> id);
// The fold step: keeps the marker nearer to Q among those within 300 m of P.
std::optional<Marker> fold_nearest_marker(std::optional<Marker> best, const Marker& m, const Vec3& p, const Vec3& q);
std::optional<Marker> nearest_marker_in_range(std::span<const Marker> markers, const Vec3& p, const Vec3& q);
bool destroy_event_covered(std::span<const SceneMarker> scene, std::span<const Vec3> avoid, const Vec3& extra,
                           const SceneMarker& marker);
bool is_destroy_event(std::span<const SceneMarker> scene, std::span<const Vec3> avoid, const Vec3& extra,
                      const SceneMarker& marker);
std::optional<SceneMarker> nearest_of(std::span<const SceneMarker> markers, const Vec3& point);
// `classify` answers 0 nothing to offer, 1 her weapon, 2 another weapon (the missions code).
bool pickup_worth_taking(const HeroCombat& combat, const traffic::LoosePickup& pickup, PickupContents contents,
                         const std::function<std::uint8_t(const traffic::LoosePickup&)>& classify,
                         const SlotMatches& matches);
std::optional<Vec3> clear_spot_for_vehicle(const FootprintProbe& probe, const Vec3& point);
std::optional<Vec3> probe_deep_water(const WaterLine& line, const FootprintProbe& boat, std::uint32_t sample,
                                     DeepWaterProbe& record);
std::optional<Vec3> find_view_spot(const engine::PhysicsWorld& physics, const Vec3& target, const Vec3& from,
                                   float stop_distance, std::span<const float> radii, std::span<const Vec3> others);
std::optional<Vec3> find_view_spot_at(const engine::PhysicsWorld& physics, const Vec3& target, const Vec3& from,
                                      std::span<const float> radii, std::span<const Vec3> others);
std::optional<Vec3> find_view_spot_near(const engine::PhysicsWorld& physics, const Vec3& target, const Vec3& from,
                                        std::span<const Vec3> others);

}  // namespace kq::alpha::combat
