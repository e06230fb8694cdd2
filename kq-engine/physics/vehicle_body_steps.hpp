#pragma once
// The rules the vehicle body build applies per wheel and per hull: which wheels sit on an axle,
// how far each wheel's suspension is compressed at rest, and where a boat's hull is sampled
// for buoyancy.
#include <cstdint>
#include <span>
#include <vector>

#include "kq-engine/physics/physics_world.hpp"
#include "kq-engine/templates/vehicle_physics_template.hpp"

namespace kq::engine {

// The z of every wheel whose axle byte (1: front, the steered wheels) equals `axle`, in order.
std::vector<float> vehicle_body_wheels(std::span<const RigWheel> wheels, std::uint8_t axle);

// Per wheel: min(share x 9.81 / (n x k), 1), where share is the front share for a front wheel
// (bit 0 of its axle byte) and the rest for a rear one, n the wheels on its axle (at least 1),
// and k the template's suspension strength of that axle (40 without a template; at least 1).
void wheel_rest_compression(std::span<const RigWheel> wheels, float front_share,
                            std::uint32_t front_count, std::uint32_t rear_count,
                            const Handling* handling, std::vector<float>& out);

// For each i of [first, end) and j of 0, 1, 2, the point at (0.1 + 0.4 i) of the hull's width
// and (0.1 + 0.4 j) of its length, at y = 0; width outermost.
std::vector<Vec3> hull_buoyancy_points(const RigBox& hull, std::uint32_t first, std::uint32_t end);

}  // namespace kq::engine
