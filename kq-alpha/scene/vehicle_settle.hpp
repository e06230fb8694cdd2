#pragma once
// Resting a vehicle on the ground before its body is built: the ground is probed under its
// wheels (or its box's bottom corners), a plane is fitted through the hits, the vehicle is
// tilted onto that plane and lifted until no contact point is below the ground. The pose also
// tells how steep the plane is and how far the ground pokes up through it under the vehicle.
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "kq-alpha/traffic/vehicle_in_play.hpp"
#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/world/world_records.hpp"

namespace kq::alpha::scene {

// A wheel as the settling reads it: its mount point in the vehicle's frame and its radius.
struct SettleWheel {
  engine::Vec3f mount{0, 0, 0};
  float radius = 0;
};

// What of a vehicle in play the settling reads: its wheels and its part box (own frame).
struct VehicleFootprint {
  std::span<const SettleWheel> wheels;
  engine::Vec3f box_min{0, 0, 0};
  engine::Vec3f box_max{0, 0, 0};
};

struct SettledPose {
  engine::QuatXyzw rotation = engine::kIdentityRotation;  // yaw, then the tilt in its own frame
  engine::Vec3f position{0, 0, 0};                        // x and z as given, y lifted
  float tilt = 0;                                         // radians, 0 to pi
  float protrusion = 0;                                   // metres, at least 0
};

// For placing a vehicle: probes from 6 m above the base height reaching 56 m, then from 30 m
// reaching 80 m. None when a contact point finds no ground or no plane fits.
std::optional<SettledPose> settle_placed_vehicle(const VehicleFootprint& vehicle,
                                                 engine::Vec3f position, float yaw,
                                                 float base_height,
                                                 const engine::PhysicsWorld& physics);
// For the world step's search for a spot: one probe from 60 m above reaching 76 m.
std::optional<SettledPose> settle_vehicle_on_ground(const VehicleFootprint& vehicle,
                                                    engine::Vec3f position, float yaw,
                                                    float base_height,
                                                    const engine::PhysicsWorld& physics);

// The wheels of a vehicle in play (its spawn record's, none without one), and its footprint
// over them with its part box; the footprint borrows the wheel list.
std::vector<SettleWheel> settle_wheels(const traffic::VehicleInPlay& vehicle);
VehicleFootprint vehicle_footprint(const traffic::VehicleInPlay& vehicle, std::span<const SettleWheel> wheels);

// acos by the fixed polynomial the settling's tilt is defined with (not the library's acos).
float polynomial_acos(float v);

}  // namespace kq::alpha::scene
