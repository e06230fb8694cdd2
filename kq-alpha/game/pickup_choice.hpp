#pragma once
// The loose pickup within reach of a point that the prompts offer and the pickups phase takes:
// the best by rank (a wanted one before an unwanted one), then the nearest.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "kq-alpha/traffic/loose_pickup.hpp"

namespace kq::alpha::game {

struct PickupChoice {
  const traffic::LoosePickup* pickup = nullptr;
  std::uint8_t rank = 0;  // 0 wanted, 1 unwanted
  float distance = 0.0f;
};

// Ranks a pickup: 0 when it is of use to her, 1 when not.
using PickupRank = std::function<std::uint8_t(const traffic::LoosePickup&)>;

// Folds over the pickups in order from `start`: a pickup counts within its reach horizontally
// and less than 2 m above or below `height`; it replaces the best so far when its rank is lower,
// or equal and it is strictly nearer.
std::optional<PickupChoice> best_pickup_in_reach(std::span<const traffic::LoosePickup> pickups,
                                                 const engine::Vec3& point, float height,
                                                 const PickupRank& rank,
                                                 std::optional<PickupChoice> start);
// The same fold with every rank 0.
std::optional<PickupChoice> nearest_pickup_in_reach(std::span<const traffic::LoosePickup> pickups,
                                                    const engine::Vec3& point, float height,
                                                    std::optional<PickupChoice> start);

}  // namespace kq::alpha::game
