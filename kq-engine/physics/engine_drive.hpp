#pragma once
// The engine drive model of road vehicles: the gear an automatic gearbox should be in, the
// drive force at the wheels, and the thrust factor of a four-point torque curve. Pure; the
// current gear is the caller's.
#include <array>
#include <cstdint>

#include "kq-engine/templates/vehicle_physics_template.hpp"

namespace kq::engine {

inline constexpr const char* kVehicleLog = "vehicle: ";

// Forward gears in use: the leading run of positive ratios, at least one.
std::uint32_t forward_gear_count(const Gearbox& g);
std::uint32_t select_gear(const Gearbox& g, std::uint32_t current, float speed);
// A wheel radius of 0 gives no force (and one log line for the process).
float engine_drive_force(const Gearbox& g, std::uint32_t gear, float speed, bool reversing);
// p: the four curve points, then the values read at places five to eight. A fifth value of
// 0 gives no force when reversing (and one log line for the process).
float torque_ratio_at(const std::array<float, 8>& p, float speed, float top_speed, bool reversing);

}  // namespace kq::engine
