#pragma once
// Putting a vehicle in play into the physics world: a boat floats at the sea's level unless it
// lies beached, a land vehicle rests on the ground it settles on, and with no settled pose it is
// dropped upright from above the ground. Also the split of its riders into drivers and others.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kq-alpha/scene/vehicle_settle.hpp"
#include "kq-engine/physics/physics_world.hpp"

namespace kq::alpha::game {

// What placing reads of a vehicle in play.
struct PlacingVehicle {
  std::string_view class_word;  // "boat" marks a boat
  float float_offset = 0.0f;    // the hull's offset above its water height
  std::span<const scene::SettleWheel> wheels;
  engine::RigBox part_box;      // the rig's box in the vehicle's own frame
};

// The body's id, or none when no ground was found and no body built.
std::optional<std::uint32_t> place_vehicle(engine::PhysicsWorld& physics,
                                           const engine::VehicleRigView& rig,
                                           const PlacingVehicle& vehicle,
                                           const engine::Vec3& position, float yaw);

// A rider: the seat's name and the rider's kind name.
using Rider = std::pair<std::string, std::string>;
// A seat whose ASCII-lower-cased name holds "driver" is a driver's; each part keeps its order.
std::pair<std::vector<Rider>, std::vector<Rider>> split_driver_seats(std::vector<Rider> riders);
// Takes the drivers out of `riders` (logging that she takes the vehicle when there was one) and
// returns their kind names in order.
std::vector<std::string> take_drivers(std::vector<Rider>& riders, std::string_view display_name);

}  // namespace kq::alpha::game
