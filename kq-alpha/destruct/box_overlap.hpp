#pragma once
// The oriented-box test between a vehicle and what it may run into, and the vehicle record the
// run-into step reads.
#include <array>
#include <cstdint>

#include "kq-alpha/props/destruction_state.hpp"
#include "kq-render/math.hpp"

namespace kq::alpha::destruct {

using Mat4 = render::Mat4;  // column-major, translation in the last column

// The vehicle as the run-into step sees it: its body's world transform, its local box, its
// velocity from before the physics step (m/s) and its mass (kg).
struct RammingVehicle {
  Mat4 transform = render::identity_matrix();
  Vec3 box_min{0, 0, 0};
  Vec3 box_max{0, 0, 0};
  Vec3 velocity{0, 0, 0};
  float mass = 0.0f;
};

// Whether the object's box (local corners, placed by `object`) overlaps the vehicle's: a quick
// vertical check, then the fifteen separating axes. Anything not finite never overlaps.
bool boxes_overlap(const Mat4& object, const Vec3& box_min, const Vec3& box_max,
                   const RammingVehicle& vehicle);

}  // namespace kq::alpha::destruct
