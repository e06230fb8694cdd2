#pragma once
// Where her weapon's shots leave, the breech of an emplaced gun, and a seat's gun groups.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kq-alpha/combat/combat_context.hpp"

namespace kq::alpha::combat {

struct MuzzlePoint {
  Vec3 point{0, 0, 0};
  std::optional<Vec3> second;
};

// Her model's world frame: the seat's frame while her figure is posed on her seat, else the
// frame she is drawn in (a yaw turn by her facing less her root's heading, at her feet).
engine::Mat4 hero_model_frame(const player::HeroCharacter& hero);
// Her position raised by 1.4 m without a template, a figure or a hold for the weapon.
MuzzlePoint hero_muzzle_point(player::HeroCharacter& hero, const WeaponLookup* weapons,
                              const engine::WeaponTemplate* weapon);
std::optional<Vec3> breech_point(const WeaponLookup* weapons, std::optional<std::uint32_t> model,
                                 const Vec3& muzzle, const Vec3& direction);
// The distinct seat keys that control the mounts, the driver's seat first.
std::vector<std::uint32_t> seat_gun_groups(std::span<const traffic::MountPlace> mounts);
// The weapon template for her launcher or rifle, through the lookups (none without them).
const engine::WeaponTemplate* weapon_template_of(const CombatContext& ctx, const HeroWeapon& weapon);

}  // namespace kq::alpha::combat
