#pragma once
// Which aircraft in play the hero looks at within reach, for the context prompt and the drive
// test.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>

#include "kq-engine/physics/physics_math.hpp"

namespace kq::alpha::traffic {

struct BoardingWindow {
  bool active = false;
  float min_distance = 0;  // a vehicle must be farther than this
  float max_distance = 0;  // and at most this far
};

// What the check reads of the hero.
struct BoardingHero {
  bool on_foot = false;
  bool figure = false;
  bool seated = false;
  engine::Vec3 position{0, 0, 0};
};

// The frame point of a vehicle in play that is a drawn helicopter with a body; none for any
// other vehicle.
using HelicopterPoint = std::function<std::optional<engine::Vec3>(std::size_t index)>;

// Dot product of at least cos 12°.
inline constexpr float kBoardingCone = 0.9781476f;

std::optional<std::size_t> nearest_enterable_vehicle(const BoardingWindow& window, const BoardingHero& hero,
                                                     std::size_t vehicle_count, const HelicopterPoint& frame,
                                                     const std::array<float, 2>& look);

}  // namespace kq::alpha::traffic
