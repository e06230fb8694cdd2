/*
 * Looks through the streamed world's walkers for the chosen hero's name and turns the weapon found
 * there into a HeroWeapon.
 */
#include "kq-alpha/scene/hero_start.hpp"

#include "kq-alpha/combat/hero_weapons.hpp"

namespace kq::alpha::scene {

std::optional<combat::HeroWeapon> hero_start_weapon(const SceneState& scene) {
  if (!scene.stream_world || !scene.stream_world->world) return std::nullopt;
  const std::string_view name = hero_world_name(scene.hero_choice);
  for (const auto& w : scene.stream_world->world->walkers) {
    if (w.name != name) continue;
    if (w.weapon_template) return combat::make_hero_weapon(*w.weapon_template);
    if (w.weapon_record) return combat::make_person_rifle(w.weapon_record->key_name, w.weapon_record->weapon);
    // The first walker of that name decides, so a later one is not tried.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kq::alpha::scene
