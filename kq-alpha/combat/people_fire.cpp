/*
 * Turns the shots, gun shots and grenade throws people have asked for into tracers, damage and
 * projectiles. fire_people_shots walks the people once, takes the requests off each person and
 * hands them on. Bullets are settled at once by ray casts, with the hero tested apart by how near
 * a round passes her chest. Rockets and grenades are only put on combat.projectiles and do their
 * harm when they are flown later. Random numbers are drawn through combat, so the number and order
 * of draws affect the result.
 */
#include "kq-alpha/combat/people_fire.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kq-alpha/combat/blasts.hpp"
#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/combat/gunfire.hpp"
#include "kq-alpha/combat/hero_damage.hpp"
#include "kq-alpha/combat/hero_weapons.hpp"
#include "kq-alpha/combat/shots.hpp"
#include "kq-alpha/combat/vehicle_damage.hpp"
#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/npc/person_transform.hpp"
#include "kq-alpha/player/hero_actions.hpp"
#include "kq-alpha/weapons/aim_rotation.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/damage_modifiers.hpp"
#include "kq-engine/templates/weapon_lookup.hpp"

namespace kq::alpha::combat {

namespace {

constexpr float kDefaultPelletDamage = 2.25f;

// Scales the chance to miss rather than the accuracy: 0.6 with a scale of 2 gives 1 - 0.4 / 2 =
// 0.8. The floor of 0.1 keeps a zero scale from dividing by zero.
float person_accuracy(const npc::PersonState& p) {
  float a = p.accuracy;
  if (p.smarter_ai.enabled) a = 1.0f - (1.0f - a) / std::max(p.smarter_ai.accuracy_scale, 0.1f);
  return a;
}

// A shooter exactly at his target has no direction, so up stands in and the scatter still gets a
// unit vector.
Vec3 unit_or_up(const Vec3& v) {
  const Vec3 u = engine::normalize_or_zero(v);
  return glm::dot(u, u) > 0 ? u : Vec3(0, 1, 0);
}

struct PersonMuzzle {
  Vec3 point;
  MuzzleRecord record;
};

PersonMuzzle person_muzzle(CombatContext& ctx, npc::PersonState& p) {
  // Each early return keeps what is known so far: without a template the default record, without a
  // skeleton or a hold the weapon's own record at 1.3 m above the person's position.
  PersonMuzzle m{p.position + Vec3(0, 1.3f, 0), MuzzleRecord{}};
  if (!ctx.weapons) return m;
  const auto ref = p.weapon_use ? p.weapon_use->weapon : std::nullopt;
  const engine::WeaponTemplate* t = ctx.weapons->weapon_template_for_ref(ref);
  if (!t) return m;
  m.record = muzzle_record_of(*t);
  if (!p.body.figure.skeleton) return m;
  const std::vector<engine::Mat4> pose = scene::figure_bone_matrices(p.body.figure);
  if (const auto held = ctx.weapons->held_item_transform(*t, npc::person_world_transform(p),
                                                         pose, &p.body, p.anims.aim)) {
    m.point = Vec3(held->frame * glm::vec4(held->muzzle, 1.0f));
  }
  return m;
}

void fire_burst(HeroCombat& combat, CombatContext& ctx, std::uint32_t index, const Vec3& chest) {
  npc::PersonState& p = ctx.people[index];
  const PersonMuzzle muzzle = person_muzzle(ctx, p);
  const float a = person_accuracy(p);
  // In degrees, as the cone below converts it; used when the weapon has no entry in
  // combat.scatter.
  float s = 1.5f;
  if (p.weapon_use && p.weapon_use->weapon) {
    if (auto it = combat.scatter.find(*p.weapon_use->weapon); it != combat.scatter.end()) s = it->second;
  }
  const float d = glm::length(chest - muzzle.point);
  Vec3 aim = unit_or_up(chest - muzzle.point);
  const std::uint32_t n = p.weapon_use ? std::max<std::uint32_t>(p.weapon_use->pellets, 1) : 1;
  engine::ShotSpread spread = engine::shot_spread(d, a, s);
  // Several pellets share one deviation from the shooter's accuracy and then spread inside the
  // weapon's cone, so a bad aim moves the whole pattern. A single round gets both in one spread.
  // Eight pellets thus draw 2 + 16 random numbers.
  if (n > 1) {
    const float r1 = next_random(combat);
    const float r2 = next_random(combat);
    const engine::ShotSpread base = engine::shot_spread(d, a, 0);
    aim = scatter_direction(aim, base.horizontal, base.vertical, r1, r2);
    const float cone = std::max(s, 0.0f) * std::numbers::pi_v<float> / 180.0f;
    spread = {cone, cone};
  }
  for (std::uint32_t k = 0; k < n; ++k) {
    const float r3 = next_random(combat);
    const float r4 = next_random(combat);
    const Vec3 dir = scatter_direction(aim, spread.horizontal, spread.vertical, r3, r4);
    const PersonHit hit = shot_hits_person(ctx.physics, ctx.people, muzzle.point, dir, d + 2.0f, index, std::nullopt);
    const float reach = hit.kind == HitKind::Nothing ? d + 2.0f : hit.distance;
    queue_timed_effect(combat, {EffectKind::Tracer, muzzle.point, muzzle.point + dir * reach}, 0.07f);
    if (k == 0) shot_flash_and_sound(combat, muzzle.record, 0.3f, muzzle.point, std::nullopt, dir, true, index + 1);
    // An obstacle shields her only when it stops the round more than 1 m short of her chest; in a
    // seat she is not hit here.
    if (!ctx.hero.seat && (hit.kind == HitKind::Nothing || hit.distance >= d - 1.0f)) {
      // Nearest approach of the round's line to her chest, clamped so that nothing behind the
      // muzzle counts. One degree off passes 0.35 m away at 20 m and hits; at 30 m it is 0.52 m
      // and misses.
      const float u = std::max(0.0f, glm::dot(chest - muzzle.point, dir));
      if (glm::length(muzzle.point + u * dir - chest) < 0.45f) {
        float damage = kDefaultPelletDamage;
        if (p.weapon_use && ctx.modifiers) {
          const std::uint32_t column = p.weapon_use->damage_class.value_or(kBullet);
          if (auto v = engine::modifier_table_lookup(*ctx.modifiers, kHero, column)) damage = *v * p.weapon_use->damage;
        }
        const float lost = hurt_hero(combat, ctx.hero, damage, ctx.people, muzzle.point);
        combat.damage_taken += lost;
        combat.tally.damage_from_rounds += lost;
        if (lost > 0) {
          combat.hits_taken += 1;
          combat.tally.rounds_on_her += 1;
        }
      }
    }
    if (hit.kind == HitKind::World) {
      shot_hits_vehicle(combat, ctx.physics, ctx.vehicles, ctx.modifiers, 9.0f, muzzle.point, dir, hit.distance, false,
                        std::nullopt);
    }
  }
}

// Needs p.gun to be set, which the caller checks.
void fire_gun(HeroCombat& combat, CombatContext& ctx, npc::PersonState& p, const Vec3& chest) {
  const engine::WeaponTemplate& gun = *p.gun;
  const Vec3 from = p.position + Vec3(0, 1.7f, 0);
  const float a = person_accuracy(p);
  const float d = glm::length(chest - from);
  const float r1 = next_random(combat);
  const float r2 = next_random(combat);
  const engine::ShotSpread spread = engine::shot_spread(d, a, 0);
  const Vec3 dir = scatter_direction(unit_or_up(chest - from), spread.horizontal, spread.vertical, r1, r2);
  const engine::ProjectileTemplate& ammo = gun.projectile;
  // A boost under 1 does not slow the round: boost 0 and velocity 40 give 40, boost 2 gives 80, or
  // 70 under a maximum of 70. A maximum of 0 means no limit.
  float speed = std::max(ammo.human_boost, 1.0f) * ammo.velocity;
  if (ammo.max_velocity > 0) speed = std::min(speed, ammo.max_velocity);
  if (!(speed > 0)) speed = 60.0f;
  log_line(kq::format("rocket: a soldier fires his {} at {:.1} m", gun.name, d));
  projectile::Rocket r;
  r.blast = rounds_blast(ammo);
  r.damage_class = ammo.damage_key;
  r.position = from;
  r.velocity = dir * speed;
  combat.projectiles.push_back(r);
  queue_timed_effect(combat, {EffectKind::MuzzleFlash, from, dir, 0.7f}, 0.08f);
  combat.sounds.push_back(keyed_sound(sound::kRocketLaunch, gun.sound_effect, from));
}

void throw_grenade(HeroCombat& combat, const npc::PersonState& p, const Vec3& target) {
  const Vec3 from = p.position + Vec3(0, 1.8f, 0);
  log_line(kq::format("grenade: a soldier throws from {:.1} at {:.1}", xyz(from), xyz(target)));
  combat.projectiles.push_back(projectile::Grenade{default_blast(), from, lob_or_45(from, target, 12.0f), 2.5f});
}

}  // namespace

void fire_people_shots(HeroCombat& combat, CombatContext& ctx) {
  const Vec3 chest = ctx.hero.body.position + Vec3(0, 1.2f, 0);
  const bool can_hit = combat.respawn_left <= 0 && ctx.hero.placed;
  for (std::uint32_t i = 0; i < ctx.people.size(); ++i) {
    npc::PersonState& p = ctx.people[i];
    const bool shot = p.shot != 0;
    const bool gun_shot = p.gun_shot != 0;
    const std::optional<Vec3> grenade = p.grenade_at;
    // Cleared before anything acts, so a shot asked for while she cannot be hit is dropped and not
    // saved up. Grenades are thrown regardless.
    p.shot = 0;
    p.gun_shot = 0;
    p.grenade_at.reset();
    if (shot && can_hit) fire_burst(combat, ctx, i, chest);
    if (gun_shot && can_hit && ctx.people[i].gun) fire_gun(combat, ctx, ctx.people[i], chest);
    if (grenade) throw_grenade(combat, ctx.people[i], *grenade);
  }
}

}  // namespace kq::alpha::combat
