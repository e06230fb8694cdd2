#pragma once
// Tree heights above the ground for the stream update's census: kept apart from the world
// records so that the physics code's small math types can sit beside it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kq::engine {

inline constexpr std::uint32_t kTreeEntityIds = 0xF0000000;

// The physics world's ray query as the step needs it: (origin, direction, maximum distance)
// -> the distance of the first hit.
using GroundRay = std::function<std::optional<float>(const std::array<float, 3>&, const std::array<float, 3>&, float)>;

struct GroundObject {
  std::uint32_t entity = 0;
  std::array<float, 3> position{};
};
// For each tree within `radius` of the centre (3D), its height above the ground under it,
// from a ray cast down from 100 above it over at most 300; trees without a hit are left out.
std::vector<float> ground_under_objects(std::span<const GroundObject> objects, const std::array<float, 3>& centre, float radius,
                                        const GroundRay& ray);
}  // namespace kq::engine
