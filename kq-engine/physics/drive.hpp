#pragma once
// One tick's driving input turned into what the next physics step acts on: wheel steering,
// engine force and brake for land vehicles, the stored input for boats and helicopters.
#include <cstdint>

#include "kq-engine/physics/physics_world.hpp"

namespace kq::engine {

struct DriveInput {
  float throttle = 0;  // -1 full reverse .. 1; forward input for a helicopter
  float steering = 0;  // -1 .. 1; turn input for a helicopter
  std::uint8_t brake = 0;
  std::uint8_t idle = 0;  // nobody at the controls
};

void drive_vehicle(PhysicsWorld& world, std::uint32_t id, const DriveInput& input);

}  // namespace kq::engine
