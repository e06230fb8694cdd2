/*
 * Reduces a frame's sound events to a tag and fills the combat record a new game starts from. The
 * starting weapons are plain literals; build_hero_weapons can later put template-built ones in
 * their place. Live rounds are kept apart from the weapons, so a weapon's stored count is its full
 * reserve and not what she has left.
 */
#include "kq-alpha/combat/hero_combat.hpp"

#include <string_view>
#include <type_traits>

#include "kq-assets/archive/hash.hpp"

namespace kq::alpha::combat {

std::uint32_t FrameSoundEvent::tag() const {
  return std::visit(
      [](const auto& e) -> std::uint32_t {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, sound::Shot>) {
          return e.set ? 1 : 0;
        } else if constexpr (std::is_same_v<T, sound::Break>) {
          return sound::kBreak;
        } else {
          return e.tag;
        }
      },
      v);
}

FrameSoundEvent keyed_sound(std::uint32_t tag, std::optional<std::uint32_t> set, const Vec3& position) {
  return {sound::Keyed{tag, set, position}};
}

FrameSoundEvent sound_at(std::uint32_t tag, const Vec3& position) { return {sound::At{tag, position}}; }

namespace {

HeroWeapon default_weapon(std::string_view model, std::string name, std::string kind, float interval,
                          std::uint32_t clip, std::uint32_t stored, float damage, bool semi, FireKind fire) {
  HeroWeapon w;
  w.model = assets::hash_name(model);
  w.name = std::move(name);
  w.kind = std::move(kind);
  w.interval = interval;
  w.clip_size = clip;
  w.stored = stored;
  w.damage = damage;
  w.bullets = 1;
  w.semi_auto = semi;
  w.fire_kind = fire;
  return w;
}

}  // namespace

HeroCombat new_combat_state() {
  HeroCombat c;
  // 60 / 562 rounds a minute, as the f32 the game keeps.
  c.held = default_weapon("global_weapon_m4", "Carbine", "m4", 0.10676157f, 30, 270, 6.0f, false, FireKind::Round);
  c.second = default_weapon("global_weapon_rpg", "RPG", "rpg", 1.0f, 1, 3, 100.0f, true, FireKind::Straight);
  // The held and second weapons are copied in, so later changes to them don't reach this array.
  // The index is the slot number: second_slot 1 below picks the RPG.
  c.carried = {c.held, c.second,
               default_weapon("global_weapon_mgl", "Grenade Launcher", "mgl", 0.8f, 6, 12, 25.0f, true,
                              FireKind::Lobbed)};
  c.rifle_rounds = {30, 270};
  c.launcher_rounds = Rounds{1, 3};
  c.weapon = 0;
  c.second_slot = 1;
  // While this is true, build_hero_weapons puts the Carbine template into carried[0] without
  // touching held.
  c.own_rifle = true;
  c.grenades = 9;
  c.c4 = 0;
  c.mines = 0;
  c.slot = 0;
  c.health = 100;
  c.health_max = 100;
  c.damage_scales = {};
  // The seed is fixed, so each new record draws the same sequence.
  c.rng = *Xorshift64::from_words(kRngLow, kRngHigh);
  return c;
}

}  // namespace kq::alpha::combat
