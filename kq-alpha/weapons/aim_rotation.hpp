#pragma once
// The turns combat and the held weapon models share: the rotation that lays an item's own
// axis along a direction while keeping it upright, and an aim direction turned by a spread.
#include <optional>

#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::combat {

// The rotation taking `axis` onto `direction` along the shortest arc, then turned about the
// direction so that the item's up axis ends as near the world's up as it can; none when
// either vector cannot be normalised.
std::optional<engine::Quat> rotation_between(const engine::Vec3& axis, const engine::Vec3& direction);

// The unit vector of direction + right × (a × c) + up × (b × x), right and up being the unit
// vectors across the direction; the direction itself when the sum cannot be normalised.
// Combat passes its spreads as a and b and two random numbers in −0.5 .. 0.5 as c and x.
engine::Vec3 scatter_direction(const engine::Vec3& direction, float a, float b, float c, float x);

}  // namespace kq::alpha::combat
