#pragma once
// Pickups within her reach and what they give: the pickup she can take from where she stands,
// the rounds a pickup's contents give her rifle, her second weapon and her grenades, whether
// taking it is of use, and the line that describes it.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kq-alpha/combat/hero_combat.hpp"
#include "kq-alpha/traffic/loose_pickup.hpp"

namespace kq::alpha::combat {

// (template, count) pairs a pickup holds.
using PickupContents = std::span<const std::pair<std::uint32_t, std::uint32_t>>;
// Whether a pickup template serves a weapon: (pickup template, weapon template id, the weapon's
// ammunition template). The missions code answers it.
using SlotMatches = std::function<bool(std::uint32_t, std::uint32_t, std::optional<std::uint32_t>)>;
// The world step's use rank of a pickup; its low byte is 0 when taking it now is of use.
using UseRank = std::function<std::uint32_t(const traffic::LoosePickup&)>;

struct PickupRounds {
  std::uint32_t rifle = 0;
  std::uint32_t second = 0;
  std::uint32_t grenades = 0;
  friend bool operator==(const PickupRounds&, const PickupRounds&) = default;
};

struct PickupInReach {
  std::size_t index = 0;
  std::uint32_t rank = 0;
  float distance = 0;
  friend bool operator==(const PickupInReach&, const PickupInReach&) = default;
};

inline constexpr std::uint32_t kFullGrenades = 9;

std::optional<PickupInReach> pickup_in_reach(std::span<const traffic::LoosePickup> pickups, const Vec3& point,
                                             const UseRank& rank);
PickupRounds count_pickup_rounds(const HeroCombat& combat, PickupContents contents, const SlotMatches& matches);
bool hero_can_take(const HeroCombat& combat, const PickupRounds& rounds, float health);
std::string describe_pickups_in_reach(const HeroCombat& combat, PickupContents contents, float health,
                                      const std::map<std::uint32_t, std::string>& names, const SlotMatches& matches);

}  // namespace kq::alpha::combat
