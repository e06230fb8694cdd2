#pragma once
// The turn about the vertical axis by a yaw (radians): +z turns toward +x as the yaw grows.
#include <cmath>

#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::traffic {

inline engine::Quat yaw_turn(float yaw) { return engine::Quat(std::cos(yaw / 2), 0, std::sin(yaw / 2), 0); }

}  // namespace kq::alpha::traffic
