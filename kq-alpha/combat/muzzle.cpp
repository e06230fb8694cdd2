#include "kq-alpha/combat/muzzle.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-assets/archive/hash.hpp"

namespace kq::alpha::combat {

engine::Mat4 hero_model_frame(const player::HeroCharacter& hero) {
  // Posed on her seat, her figure stands in the seat's frame.
  if (hero.seat && hero.in_hijack && hero.hijack_seat_matrix) return *hero.hijack_seat_matrix;
  // The frame she is drawn in, turned by her root's heading: her aim already turns her bones,
  // so turning the frame by it as well would put the barrel where no gun is drawn.
  if (hero.figure) return scene::facing_matrix(*hero.figure, hero.facing, hero.body.position);
  engine::Mat4 m(1.0f);
  m[0] = glm::vec4(std::cos(hero.facing), 0.0f, -std::sin(hero.facing), 0.0f);
  m[2] = glm::vec4(std::sin(hero.facing), 0.0f, std::cos(hero.facing), 0.0f);
  m[3] = glm::vec4(hero.body.position, 1.0f);
  return m;
}

MuzzlePoint hero_muzzle_point(player::HeroCharacter& hero, const WeaponLookup* weapons,
                              const engine::WeaponTemplate* weapon) {
  const MuzzlePoint fallback{hero.body.position + Vec3(0, 1.4f, 0), std::nullopt};
  if (!weapon || !hero.figure || !weapons) return fallback;
  const std::vector<engine::Mat4> pose = scene::figure_bone_matrices(*hero.figure);
  const auto held =
      weapons->held_item_transform(*weapon, hero_model_frame(hero), pose, nullptr, std::nullopt);
  if (!held) return fallback;
  MuzzlePoint m{Vec3(held->frame * glm::vec4(held->muzzle, 1.0f)), std::nullopt};
  if (held->second) m.second = Vec3(held->frame * glm::vec4(*held->second, 1.0f));
  return m;
}

std::optional<Vec3> breech_point(const WeaponLookup* weapons, std::optional<std::uint32_t> model,
                                 const Vec3& muzzle, const Vec3& direction) {
  if (!model || !weapons) return std::nullopt;
  const auto record = weapons->weapon_record(*model);
  if (!record || !record->breech) return std::nullopt;
  return muzzle - glm::length(record->grip - record->muzzle) * direction;
}

std::vector<std::uint32_t> seat_gun_groups(std::span<const traffic::MountPlace> mounts) {
  std::vector<std::uint32_t> groups{assets::hash_name("seat_driver")};
  for (const traffic::MountPlace& m : mounts) {
    if (std::find(groups.begin(), groups.end(), m.seat_key) == groups.end()) groups.push_back(m.seat_key);
  }
  return groups;
}

const engine::WeaponTemplate* weapon_template_of(const CombatContext& ctx, const HeroWeapon& weapon) {
  return ctx.weapons ? ctx.weapons->weapon_template_for_ref(weapon.template_id) : nullptr;
}

}  // namespace kq::alpha::combat
