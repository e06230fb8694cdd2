/*
 * Fires the hero's gun and supplies the impact, flash, sound and aim-assist steps of a shot. One
 * trigger pull uses one round and may send several bullets, each with its own spread, assist and
 * ray. A bullet that meets a person does damage there; one that meets the world goes on to
 * vehicles, explosive props and an impact cue, and leaves a world hit in the combat state. Flash,
 * sound and alarm follow once per pull, whatever was hit.
 */
#include "kq-alpha/combat/gunfire.hpp"

#include <algorithm>

#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/combat/explosions.hpp"
#include "kq-alpha/combat/muzzle.hpp"
#include "kq-alpha/combat/blasts.hpp"
#include "kq-alpha/combat/shots.hpp"
#include "kq-alpha/combat/vehicle_damage.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/templates/weapon_lookup.hpp"
#include "kq-engine/world/name_rules.hpp"

namespace kq::alpha::combat {

namespace {

engine::Vec3f arr(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 vec(const engine::Vec3f& a) { return {a[0], a[1], a[2]}; }

}  // namespace

// Only kind 2 needs both ids. Any kind beyond 3 gives no target.
std::optional<engine::HitTarget> hit_target_of(const engine::ColliderOwner& o) {
  switch (o.kind) {
    case 0: return engine::HitTarget{engine::HitTarget::Cell{o.id}};
    case 1: return engine::HitTarget{engine::HitTarget::Object{o.id}};
    case 2: return engine::HitTarget{engine::HitTarget::Member{o.id, o.sub_id}};
    case 3: return engine::HitTarget{engine::HitTarget::Entity{o.id}};
    default: return std::nullopt;
  }
}

std::optional<engine::HitTarget> impact_effect_at(HeroCombat& combat, const engine::PhysicsWorld& physics,
                                                  const Vec3& origin, const Vec3& direction, float distance) {
  // Casts 5 cm past the known distance, so rounding can't make the ray stop just short of the
  // surface it already hit.
  const auto hit = engine::shot_ray_cast(physics, origin, direction, distance + 0.05f);
  // A miss passes no surface, which names the generic effect.
  const engine::ImpactEffect effect = engine::impact_effect_for_surface(hit ? hit->material : 0);
  if (hit && effect.known_surface) {
    combat.shot_tallies.impacts_known += 1;
  } else {
    combat.shot_tallies.impacts_unknown += 1;
  }
  combat.shot_tallies.impacts_by_effect[std::string(effect.effect)] += 1;
  // Queued even on a miss; the floor of 0 keeps the cue from landing behind the origin at very
  // short range.
  queue_named_cue(combat, effect.effect, origin + direction * std::max(distance - 0.05f, 0.0f));
  if (!hit) return std::nullopt;
  return hit_target_of(hit->owner);
}

// An empty record gives neither template effects nor a sound key, but the shot still shows the
// built-in flash, is tallied under key 0 and queues a sound entry without a key. Each call adds to
// either the muzzle effects or the muzzle flashes, never both.
void shot_flash_and_sound(HeroCombat& combat, const MuzzleRecord& record, float size, const Vec3& muzzle,
                          std::optional<Vec3> breech, const Vec3& direction, bool soldier,
                          std::uint32_t soldier_number) {
  if (!record.empty && record.breech_effect && breech) {
    combat.cues.push_back({std::nullopt, EffectId{*record.breech_effect}, *breech});
    combat.shot_tallies.breech_effects += 1;
  }
  if (!record.empty && record.muzzle_effect) {
    combat.cues.push_back({std::nullopt, EffectId{*record.muzzle_effect}, muzzle});
    combat.shot_tallies.muzzle_effects += 1;
  } else {
    queue_timed_effect(combat, {EffectKind::MuzzleFlash, muzzle, direction, size}, 0.05f);
    combat.shot_tallies.muzzle_flashes += 1;
  }
  const std::optional<std::uint32_t> key = record.empty ? std::nullopt : record.sound;
  combat.shot_tallies.shots[{key.value_or(0), soldier}] += 1;
  // The insert succeeds only the first time, so each soldier number is logged once per sound set.
  if (soldier && combat.shot_tallies.soldiers_by_sound[key.value_or(0)].insert(soldier_number).second) {
    log_line(kq::format("combat: a soldier numbered {} fires sound set {:08x}", soldier_number, key.value_or(0)));
  }
  combat.sounds.push_back({sound::Shot{key, muzzle, soldier ? soldier_number : 0u, soldier ? std::uint8_t{1} : std::uint8_t{0}}});
}

std::optional<Vec3> pick_aim_assist(const std::vector<npc::PersonState>& people, const Vec3& origin,
                                    const Vec3& direction, const engine::AimAssist& assist, float range) {
  std::optional<Vec3> best;
  float best_score = 0;
  for (const npc::PersonState& p : people) {
    if (p.alive == 0 || p.landed == 0 || p.hostile == 0 || p.fighting == 0) continue;
    const Vec3 to = p.position + Vec3(0, 1.2f, 0) - origin;
    if (glm::length(to) > range) continue;
    const Vec3 dir = vec(engine::aim_assist_direction(assist, arr(direction), arr(to)));
    // An unchanged direction means the assist doesn't bend the shot toward this person, so they
    // are no candidate.
    if (dir == direction) continue;
    // Ranks by angle, not distance: someone 1 degree off the line scores 0.9998 and beats a nearer
    // one 5 degrees off at 0.9962. On a tie the later person wins.
    const float score = glm::dot(direction, engine::normalize_or_zero(to));
    if (!best || score >= best_score) {
      best = dir;
      best_score = score;
    }
  }
  return best;
}

// Sets the cooldown but doesn't test it, so the caller must do that. An empty clip returns before
// anything changes.
void fire_hero_gun(HeroCombat& combat, CombatContext& ctx) {
  if (combat.rifle_rounds.clip == 0) return;
  combat.rifle_rounds.clip -= 1;
  combat.rifle_shots += 1;
  combat.cooldown[0] = combat.held.interval;
  combat.aim_hold = 0.6f;

  const AimRay ray = hero_aim_ray(ctx.hero);
  const MuzzlePoint muzzle = hero_muzzle_point(ctx.hero, ctx.weapons, weapon_template_of(ctx, combat.held));

  // Uses the bloom left by earlier shots; this shot's own share is added afterwards. With minimum
  // 1, maximum 4 and 2 per shot, rapid fire gives cones of 1, 3 and 4, as bloom is capped at 4 - 1
  // = 3.
  const float cone = std::min(std::max(combat.bloom, 0.0f) + combat.spread_min,
                              std::max(combat.spread_max, combat.spread_min));
  combat.bloom = std::min(std::max(combat.spread_per_shot, 0.0f) + combat.bloom,
                          std::max(combat.spread_max - combat.spread_min, 0.0f));
  combat.since_shot = 0;

  const auto& projectile = combat.held.data.projectile;
  const std::optional<std::uint32_t> damage_class = projectile ? projectile->damage_key : std::nullopt;
  // At least one bullet, which guarantees that first_end is set before it is dereferenced below.
  const std::uint32_t n = std::max<std::uint32_t>(combat.held.bullets, 1);
  bool killed_hostile = false;
  std::optional<Vec3> first_end;
  for (std::uint32_t i = 0; i < n; ++i) {
    // Two draws per bullet in separate statements keep their order fixed, so the random sequence
    // is used the same way each time.
    const float u1 = next_random(combat);
    const float u2 = next_random(combat);
    Vec3 p = vec(engine::spread_direction(arr(ray.direction), cone, u1, u2));
    // Runs after the spread, so the assist bends the scattered direction and each bullet may pick
    // a different person.
    if (combat.held.data.aim_assist) {
      if (auto a = pick_aim_assist(ctx.people, ray.origin, p, *combat.held.data.aim_assist, 400.0f)) p = *a;
    }
    const PersonHit hit = shot_hits_person(ctx.physics, ctx.people, ray.origin, p, 400.0f, std::nullopt, std::nullopt);
    // A bullet that hits nothing ends at the full 400 m, which still gives its tracer an end
    // point.
    const float h = hit.kind == HitKind::Nothing ? 400.0f : hit.distance;
    const Vec3 end = ray.origin + p * h;
    if (!first_end) first_end = end;
    const float damage = projectile ? engine::damage_at_distance(*projectile, h) : combat.held.damage;
    if (hit.kind == HitKind::Person) {
      const float scale = projectile ? projectile->hero_multiplier : 1.0f;
      if (damage_person(ctx.people, hit.index, combat, ctx.modifiers, damage, scale, damage_class, 2.0f * p)) {
        killed_hostile = true;
      }
    } else if (hit.kind == HitKind::World) {
      // A damage of 6 becomes a force of 34, the amount taken from explosive props and passed on
      // with the world hit.
      const float force = damage * 34.0f / 6.0f;
      const bool large = damage_class && *damage_class != 0 && *damage_class != kBullet;
      shot_hits_vehicle(combat, ctx.physics, ctx.vehicles, ctx.modifiers, damage, ray.origin, p, h, large, std::nullopt);
      damage_barrels_at(combat, ctx.explosive_props, force, end);
      const auto target = impact_effect_at(combat, ctx.physics, ray.origin, p, h);
      // A missing or zero damage class is recorded as kBullet, so the entry carries a usable
      // class.
      combat.world_hits.push_back({target, end, force, damage, damage_class && *damage_class != 0 ? *damage_class : kBullet});
    }
    if (n > 1) queue_timed_effect(combat, {EffectKind::Tracer, muzzle.point, end}, 0.05f);
  }
  if (n == 1) queue_timed_effect(combat, {EffectKind::Tracer, muzzle.point, *first_end}, 0.07f);
  Vec3 flash_dir = engine::normalize_or_zero(*first_end - muzzle.point);
  // If the end point coincides with the muzzle there is no direction between them, so the aim
  // direction stands in.
  if (glm::dot(flash_dir, flash_dir) == 0) flash_dir = ray.direction;
  shot_flash_and_sound(combat, combat.held.data.muzzle, 0.3f, muzzle.point, muzzle.second, flash_dir, false, 0);
  if (killed_hostile) combat.game_events.push_back(engine::VoiceReaction::Kill);
  alarm_people_near(ctx.people, ctx.hero.body.position);
}

}  // namespace kq::alpha::combat
