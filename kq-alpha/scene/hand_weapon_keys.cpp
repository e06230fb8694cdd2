/*
 * Gathers model keys from the weapon and thrown-weapon templates into one flat list.
 */
#include "kq-alpha/scene/hand_weapon_keys.hpp"

#include <algorithm>

namespace kq::alpha::scene {

std::vector<std::uint32_t> hand_weapon_model_keys(const engine::World& world) {
  std::vector<std::uint32_t> keys;
  for (const auto& [entity, weapon] : world.tables.weapon_templates) {
    // A key of zero counts as no model here.
    if (weapon.model && *weapon.model != 0) keys.push_back(*weapon.model);
  }
  for (const auto& [entity, thrown] : world.tables.thrown_templates) {
    if (thrown.model) keys.push_back(*thrown.model);
    if (thrown.projectile.model) keys.push_back(*thrown.projectile.model);
  }
  // unique drops only neighbouring repeats, so the sort has to come first.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

}  // namespace kq::alpha::scene
