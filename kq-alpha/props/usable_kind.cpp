/*
 * Sorts an entity into a usable kind by looking its id up in the world tables; the first test that
 * passes decides.
 */
#include "kq-alpha/props/usable_kind.hpp"

#include <algorithm>

#include "kq-assets/archive/hash.hpp"

namespace kq::alpha::game {

UsableKind usable_kind(const engine::WorldTables& tables, std::uint32_t entity) {
  const engine::PickupTables& p = tables.pickup_tables;
  if (p.pickups.contains(entity)) return UsableKind::Pickup;
  if (const auto tags = p.labels.find(entity); tags != p.labels.end()) {
    constexpr std::uint32_t kEmplaced = assets::hash_name("Emplacedweapon");
    // The tag alone is not enough: without a weapon coupling the object goes on to the crate test.
    if (std::find(tags->second.begin(), tags->second.end(), kEmplaced) != tags->second.end() &&
        tables.weapon_couplings.contains(entity)) {
      return UsableKind::Emplaced;
    }
  }
  if (const auto drops = p.spawn_lists.find(entity); drops != p.spawn_lists.end()) {
    for (const std::uint32_t id : drops->second)
      if (p.pickups.contains(id)) return UsableKind::Crate;
  }
  return UsableKind::Nothing;
}

}  // namespace kq::alpha::game
