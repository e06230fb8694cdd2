#pragma once
// Air deliveries: an aircraft flies from its start to a drop point, hovers there, lets go of
// the crates and vehicles hanging under it on a sling, and flies away. One tick at a time on
// the main thread; the mission driver starts and steps them.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-alpha/traffic/delivery_state.hpp"
#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::traffic {

struct DeliverySpec {
  std::optional<std::uint32_t> model;
  std::optional<std::uint32_t> engine_sound;
  std::uint32_t id = 0;
  std::uint32_t guid = 0;
};

struct LoadPose {
  engine::Vec3 position{0, 0, 0};
  engine::Quat rotation{1, 0, 0, 0};  // about the vertical axis only
};

struct ObjectPose {
  std::uint32_t id = 0;
  engine::Vec3 position{0, 0, 0};
  float yaw = 0;
};

// Starts the flight, replacing any flight of the same id; a start or drop point that is not
// finite refuses it with a "delivery: " line (false).
bool start_delivery(DeliveryState& state, const DeliverySpec& spec, std::vector<Load> loads,
                    const engine::Vec3& start, const engine::Vec3& drop_point);

std::vector<DropReport> run_delivery(DeliveryState& state, float dt, engine::PhysicsWorld& physics,
                                     std::vector<VehicleInPlay>& vehicles, const engine::Vec3& hero);

engine::Mat4 aircraft_transform(const Flight& flight);
LoadPose delivery_flight_pose(const DeliveryState& state, const Flight& flight, const Load& load,
                              std::span<const VehicleInPlay> vehicles);
std::vector<ObjectPose> delivery_object_poses(const DeliveryState& state, std::span<const VehicleInPlay> vehicles);

// The model-space box of a loaded model; none while it is unknown or loading.
const ModelBox* loaded_bounds(const SupplyStore& supply, std::uint32_t key);
// Asks for a model that is neither loaded nor loading.
void request_model(SupplyStore& supply, std::uint32_t key);

}  // namespace kq::alpha::traffic
