/*
 * Turns weapon and explosive templates into the records the combat state holds, and moves weapons
 * with their rounds in and out of her hands. build_hero_weapons fills the carried array first and
 * then copies the second weapon from it. Equipping splits on the fire kind: plain rounds replace
 * the rifle in held and rifle_rounds, the other kinds replace second and launcher_rounds. In both
 * cases the old weapon and its remaining rounds are collected before they are overwritten.
 */
#include "kq-alpha/combat/hero_weapons.hpp"

#include <algorithm>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/templates/weapon_lookup.hpp"

namespace kq::alpha::combat {

using assets::hash_name;

namespace {

// With launchers false, as for a person's rifle, the RPG and grenade launcher models fall through
// to "m4" like an unknown model.
std::string kind_for_model(std::optional<std::uint32_t> model, bool launchers) {
  if (!model) return "m4";
  if (*model == hash_name("global_weapon_bullpup")) return "bullpup";
  if (*model == hash_name("global_weapon_ak47")) return "ak47";
  if (launchers && *model == hash_name("global_weapon_rpg")) return "rpg";
  if (launchers && *model == hash_name("global_weapon_mgl")) return "mgl";
  return "m4";
}

bool has_blast(const Blast& b) { return b.state != engine::kNoBlast; }

}  // namespace

bool has_projectile(const engine::WeaponTemplate& t) { return t.projectile.entity != 0; }

Blast rounds_blast(const engine::ProjectileTemplate& p) {
  if (has_blast(p.on_death)) return p.on_death;
  return p.on_timer;
}

FireKind fire_kind_of(const engine::WeaponTemplate& t) {
  const engine::ProjectileTemplate& p = t.projectile;
  // The order decides mixed cases: a homing round stays Homing even if it has a blast and falls,
  // and a falling round without a blast is still a Round.
  if (p.homing || t.homing) return FireKind::Homing;
  if (!has_blast(p.on_death) && !has_blast(p.on_timer)) return FireKind::Round;
  if (p.gravity_scale > 0) return FireKind::Lobbed;
  return FireKind::Straight;
}

MuzzleRecord muzzle_record_of(const engine::WeaponTemplate& t) {
  return MuzzleRecord{false, t.muzzle_flash, t.shell_eject, t.sound_effect};
}

HeroWeapon make_hero_weapon(const engine::WeaponTemplate& t) {
  HeroWeapon w;
  w.template_id = t.entity;
  w.model = t.model;
  w.kind = kind_for_model(t.model, true);
  w.fire_kind = fire_kind_of(t);
  // 600 rounds a minute gives 0.1 s between shots. The floor of 1 avoids a division by zero and
  // caps the interval at 60 s.
  w.interval = 60.0f / std::max(t.rate_of_fire, 1.0f);
  w.clip_size = t.clip_size;
  // The reserve is counted in clips: a clip of 30 with a reserve of 9 stores 270 rounds.
  w.stored = static_cast<std::uint32_t>(t.clip_size) * t.max_ammo_reserve;
  w.name = t.name;
  w.damage = t.projectile.damage;
  w.bullets = t.bullets_per_shot;
  w.semi_auto = !t.automatic;
  // Left empty without a real ammunition record; the launchers then use their default speed and
  // blast.
  if (has_projectile(t)) w.data.projectile = t.projectile;
  w.data.lock = t.homing;
  w.data.homing_mark = t.homing.has_value();
  w.data.sound = t.sound_effect;
  w.data.muzzle = muzzle_record_of(t);
  w.data.aim_assist = t.aim_assist;
  w.data.rate = t.rate_of_fire;
  return w;
}

HeroWeapon make_person_rifle(std::string name, const engine::WeaponStats& weapon) {
  HeroWeapon w;
  w.template_id = weapon.entity;
  w.model = weapon.model;
  w.kind = kind_for_model(weapon.model, false);
  w.name = std::move(name);
  // A rate of 0 would make the interval infinite and the rifle never fire again.
  w.interval = 60.0f / (weapon.rate_of_fire > 0 ? weapon.rate_of_fire : 1.0f);
  // At least one round, so the stored count below isn't wiped out by a clip size of 0.
  w.clip_size = std::max<std::uint32_t>(weapon.clip_size, 1);
  w.stored = w.clip_size * weapon.max_ammo_reserve;
  w.damage = weapon.damage;
  w.bullets = 1;
  w.semi_auto = false;
  w.fire_kind = FireKind::Round;
  w.data.rate = weapon.rate_of_fire;
  return w;
}

ExplosiveSlot make_explosive_slot(const engine::ThrownTemplate& t) {
  ExplosiveSlot s;
  s.template_id = t.entity;
  s.name = t.name;
  s.pitch_offset = t.throw_angle;
  s.throw_curve = t.throw_curve;
  s.sticks = t.projectile.sticky != 0;
  // With no fuse the value stays empty, and throw_explosive chooses: 2.5 s for a grenade, infinity
  // for a charge that sticks.
  if (t.projectile.fuse_state != engine::kNoFuse) s.fuse = t.projectile.fuse_time;
  s.blast = rounds_blast(t.projectile);
  // A mine is a charge that answers a body near it with a projectile of its own: that
  // projectile's blast, its visibility as the trigger radius, the charge's fuse as the arming
  // time and the answer's fuse as its lifetime.
  if (t.response_projectile) {
    s.mine = MinePart{rounds_blast(*t.response_projectile), t.response_visibility, t.projectile.fuse_time,
                      t.response_projectile->fuse_time};
  }
  return s;
}

// A template that isn't found leaves the carried entry it would have filled as it was. The
// launcher's rounds are set back to a full load, while rifle_rounds aren't touched.
void build_hero_weapons(HeroCombat& combat, const engine::WeaponTemplates& templates,
                        std::optional<engine::ModifierTable> modifiers) {
  combat.modifiers = std::move(modifiers);
  if (const auto* t = engine::find_weapon_template(templates, "Carbine")) {
    combat.carried[0] = make_hero_weapon(*t);
    // Her own rifle stays in her hands; any other held weapon is replaced by the Carbine.
    if (!combat.own_rifle) combat.held = combat.carried[0];
  }
  if (const auto* t = engine::find_weapon_template(templates, "RPG")) combat.carried[1] = make_hero_weapon(*t);
  if (const auto* t = engine::find_weapon_template(templates, "Grenade Launcher")) {
    combat.carried[2] = make_hero_weapon(*t);
    // A launcher whose template gives no reserve gets 12 rounds. This comes before the copy into
    // second below, so that copy has them too.
    if (combat.carried[2].stored == 0) combat.carried[2].stored = 12;
  }
  if (combat.second_slot != kNoSecond) {
    combat.second = combat.carried[combat.second_slot == 2 ? 2 : 1];
    combat.launcher_rounds = Rounds{std::max<std::uint32_t>(combat.second.clip_size, 1), combat.second.stored};
  }
  // Without a Grenade template the explosives and the chosen slot stay as they were. With one, C4
  // and the mine may still be empty, but their indices 1 and 2 don't shift.
  if (const auto* grenade = engine::find_thrown_template(templates, "Grenade")) {
    const auto slot_of_name = [&](std::string_view name) -> std::optional<ExplosiveSlot> {
      if (const auto* t = engine::find_thrown_template(templates, name)) return make_explosive_slot(*t);
      return std::nullopt;
    };
    combat.explosives = {make_explosive_slot(*grenade), slot_of_name("C4"), slot_of_name("Proximity Mine")};
    combat.slot = 0;
  }
}

HeroWeapon carried_weapon_or_new(const HeroCombat& combat, const engine::WeaponTemplate& t) {
  for (const HeroWeapon& w : combat.carried) {
    // A carried copy is preferred because it keeps adjustments such as the launcher's 12 rounds,
    // which building from the template again would lose.
    if (w.template_id == t.entity) return w;
  }
  return make_hero_weapon(t);
}

std::optional<std::pair<HeroWeapon, std::uint32_t>> equip_hero_weapon(HeroCombat& combat, HeroWeapon weapon,
                                                                        std::uint32_t rounds) {
  // The weapon just taken becomes the one in use, whichever of the two places it goes to.
  combat.weapon = slot_of(weapon.fire_kind);
  const std::uint32_t c = std::max<std::uint32_t>(weapon.clip_size, 1);
  std::uint32_t total = rounds != 0 ? rounds : add_rounds(weapon.stored, c);
  if (weapon.fire_kind == FireKind::Round) {
    // Must come before held and rifle_rounds are assigned, since it moves the old rifle out and
    // counts its clip and reserve together.
    std::pair<HeroWeapon, std::uint32_t> given{std::move(combat.held),
                                               add_rounds(combat.rifle_rounds.clip, combat.rifle_rounds.stored)};
    // A rifle can't take more than its own full load. With a clip of 30, 20 rounds end as 20 in
    // the clip and none in reserve.
    total = std::min(total, add_rounds(c, weapon.stored));
    combat.held = std::move(weapon);
    combat.rifle_rounds.clip = std::min(c, total);
    combat.rifle_rounds.stored = total - combat.rifle_rounds.clip;
    combat.own_rifle = false;
    combat.reloading = false;
    return given;
  }
  std::optional<std::pair<HeroWeapon, std::uint32_t>> given;
  // With no second weapon there is nothing to give up, and the result stays empty.
  if (combat.second_slot != kNoSecond) {
    const std::uint32_t had =
        combat.launcher_rounds ? add_rounds(combat.launcher_rounds->clip, combat.launcher_rounds->stored) : 0;
    given.emplace(std::move(combat.second), had);
  }
  combat.second_slot = slot_of(weapon.fire_kind);
  combat.second = std::move(weapon);
  // Launcher rounds aren't capped here: 4 rounds with a clip of 1 become 1 loaded and 3 in
  // reserve.
  const std::uint32_t clip = std::min(c, total);
  combat.launcher_rounds = Rounds{clip, total - clip};
  // The lock was gained with the launcher just given up, so the new one starts without it.
  combat.lock.reset();
  return given;
}

std::pair<std::uint8_t, std::uint32_t> equip_from_slot(HeroCombat& combat, std::uint8_t slot, std::uint32_t rounds) {
  if (slot >= combat.carried.size()) return {kNoSecond, 0};
  // The weapon is passed by value, so the carried entry survives the moves inside
  // equip_hero_weapon.
  const auto given = equip_hero_weapon(combat, combat.carried[slot], rounds);
  if (!given) return {kNoSecond, 0};
  return {slot_of(given->first.fire_kind), given->second};
}

// Leaves her a rifle with one clip of 30 and no reserve. second keeps its old contents, which
// don't count while second_slot is kNoSecond; own_rifle false lets a later build_hero_weapons
// replace held.
void reset_loadout(HeroCombat& combat) {
  combat.held = combat.carried[0];
  combat.rifle_rounds = {30, 0};
  combat.reloading = false;
  combat.launcher_rounds.reset();
  combat.weapon = 0;
  combat.second_slot = kNoSecond;
  combat.own_rifle = false;
  combat.grenades = 0;
  combat.slot = 0;
  combat.c4 = 0;
  combat.mines = 0;
}

// The weapon in hand is left off her back. With second_slot 1, holding the rifle gives {1, 255},
// holding the launcher {0, 255}, and empty hands {0, 1}.
std::array<std::uint8_t, 2> slung_weapon_slots(const HeroCombat& combat, bool weapon_in_hand) {
  if (!weapon_in_hand) return {0, combat.second_slot};
  const std::uint8_t second = combat.second_slot == combat.weapon ? kNoSecond : combat.second_slot;
  if (combat.weapon == 0) return {second, kNoSecond};
  return {0, second};
}

}  // namespace kq::alpha::combat
