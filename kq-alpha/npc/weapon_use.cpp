/*
 * Flattens either kind of weapon record into the one WeaponUse form, and reads a person's accuracy
 * with a fallback.
 */
#include "kq-alpha/npc/weapon_use.hpp"

#include <algorithm>
#include <cmath>

namespace kq::alpha::npc {

namespace {

constexpr float kDefaultAccuracy = 0.5f;

}  // namespace

WeaponUse weapon_use_of(const engine::WeaponTemplate& gun) {
  WeaponUse u;
  u.rate = gun.rate_of_fire;
  u.values = gun.ai_use;
  u.weapon = gun.entity;
  u.damage = gun.projectile.damage;
  u.pellets = gun.bullets_per_shot;
  u.damage_class = gun.projectile.damage_key;
  return u;
}

WeaponUse weapon_use_of(const engine::WeaponStats& weapon) {
  WeaponUse u;
  u.rate = weapon.rate_of_fire;
  u.values = weapon.ai_use;
  u.weapon = weapon.entity;
  u.damage = weapon.damage;
  u.pellets = weapon.bullets_per_shot;
  // A damage key of 0 names no class: the shot then counts as a bullet.
  if (weapon.damage_key && *weapon.damage_key != 0) u.damage_class = weapon.damage_key;
  return u;
}

float accuracy_of(const std::optional<engine::AiTemplate>& ai) {
  // Caught before the clamp, because a NaN passes through this min and max unchanged.
  if (!ai || std::isnan(ai->accuracy)) return kDefaultAccuracy;
  // Values outside the range are pulled to its ends: 1.4 gives 1 and -0.2 gives 0.
  return std::min(std::max(ai->accuracy, 0.0f), 1.0f);
}

}  // namespace kq::alpha::npc
