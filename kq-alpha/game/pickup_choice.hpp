#pragma once
// The loose pickup within reach of a point that the prompts offer and the pickups phase takes:
// the best by rank (a wanted one before an unwanted one), then the nearest; and whether a
// pickup would be of no use to her.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kq-alpha/combat/pickups.hpp"
#include "kq-alpha/game/step_records.hpp"
#include "kq-alpha/traffic/loose_pickup.hpp"
#include "kq-engine/world/world_tables.hpp"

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

// What the pickup's template gives: its weapon list for a weapon pickup, else its other list.
std::vector<std::pair<std::uint32_t, std::uint32_t>> pickup_items(const engine::WorldTables& tables,
                                                                  const traffic::LoosePickup& pickup);

// The pickup classification of the missions code.
using ClassifyPickup = std::function<PickupMode(const traffic::LoosePickup&)>;

// The missions code's rules for a loose pickup, which the prompts and the pickup check ask:
// how it is taken, the rounds taking its ammunition would give her, and whether she can use it.
struct PickupRules {
  ClassifyPickup classify;
  std::function<Refill(const traffic::LoosePickup&)> ammo_plan;
  std::function<bool(const traffic::LoosePickup&)> usable;
};

// True when the pickup would give her nothing she lacks and is not a weapon to equip; cash and
// fuel are always wanted.
bool pickup_unwanted(const engine::WorldTables& tables, const combat::HeroCombat& combat,
                     const traffic::LoosePickup& pickup, const combat::SlotMatches& matches,
                     const ClassifyPickup& classify);

}  // namespace kq::alpha::game
