#include "kq-alpha/game/pickup_choice.hpp"

#include "kq-core/numeric.hpp"

namespace kq::alpha::game {

std::optional<PickupChoice> best_pickup_in_reach(std::span<const traffic::LoosePickup> pickups,
                                                 const engine::Vec3& point, float height,
                                                 const PickupRank& rank,
                                                 std::optional<PickupChoice> best) {
  const auto found = combat::pickup_in_reach(
      pickups, engine::Vec3(point.x, height, point.z),
      [&](const traffic::LoosePickup& p) -> std::uint32_t { return rank ? rank(p) : 0; });
  if (!found) return best;
  const auto r = static_cast<std::uint8_t>(found->rank & 0xFF);
  if (!best || r < best->rank ||
      (r == best->rank && kq::total_cmp(found->distance, best->distance) < 0)) {
    best = PickupChoice{&pickups[found->index], r, found->distance};
  }
  return best;
}

std::optional<PickupChoice> nearest_pickup_in_reach(std::span<const traffic::LoosePickup> pickups,
                                                    const engine::Vec3& point, float height,
                                                    std::optional<PickupChoice> start) {
  return best_pickup_in_reach(pickups, point, height, nullptr, start);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> pickup_items(const engine::WorldTables& tables,
                                                                  const traffic::LoosePickup& pickup) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  const auto t = tables.pickup_tables.pickups.find(pickup.leaves.template_key);
  if (t == tables.pickup_tables.pickups.end()) return out;
  const auto& list = pickup.leaves.weapon ? t->second.ammo_of_kind_1 : t->second.ammo;
  for (const engine::AmmoGrant& g : list) out.emplace_back(g.guid, g.value);
  return out;
}

bool pickup_unwanted(const engine::WorldTables& tables, const combat::HeroCombat& combat,
                     const traffic::LoosePickup& pickup, const combat::SlotMatches& matches,
                     const ClassifyPickup& classify) {
  if (pickup.leaves.cash > 0 || pickup.leaves.fuel > 0) return false;
  const auto items = pickup_items(tables, pickup);
  const combat::PickupRounds rounds = combat::count_pickup_rounds(combat, items, matches);
  if (combat::hero_can_take(combat, rounds, pickup.leaves.health)) return false;
  return classify(pickup) != PickupMode::Equip;
}

}  // namespace kq::alpha::game
