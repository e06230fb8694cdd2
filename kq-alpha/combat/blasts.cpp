/*
 * Spreads blast damage over people, the player, vehicles and explosive props, and queues the
 * sounds, lights, smoke and fires that go with it. The bomb functions record the blast point, then
 * call apply_blast for the harm and the queue helpers for the show. Results go into lists in the
 * combat record, so a prop caught in a blast goes off through a delayed entry instead of a nested
 * call. explosion_effects is the exception that harms nobody itself.
 */
#include "kq-alpha/combat/blasts.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/combat/hero_damage.hpp"
#include "kq-alpha/combat/vehicle_damage.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-core/log.hpp"
#include "kq-core/numeric.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::combat {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// True when the ray from the centre toward a point at distance d is blocked before it.
bool shielded(const engine::PhysicsWorld& physics, const Vec3& centre, const Vec3& target, float d) {
  // Within 1 m nothing counts as cover, which also keeps the division by d away from zero. Beyond
  // that the ray stops 0.5 m short, so a surface right at the target does not shield it: at 10 m
  // it runs 9.5 m.
  if (d <= 1.0f) return false;
  return engine::ray_cast(physics, centre, (target - centre) / d, d - 0.5f).has_value();
}

// A blast's centre, for the world's hits and for the missions.
void note_blast(HeroCombat& combat, const Vec3& point) {
  combat.blast_points.push_back(point);
  combat.blasts_made.push_back(point);
}

}  // namespace

// Both times are overwritten here, so values the caller set in them are lost. They start equal,
// and left / length gives the share still to run.
void queue_timed_effect(HeroCombat& combat, TimedEffect effect, float seconds) {
  effect.left = seconds;
  effect.length = seconds;
  combat.effects.push_back(effect);
}

void queue_named_cue(HeroCombat& combat, std::string_view name, const Vec3& point) {
  combat.cues.push_back({std::nullopt, std::string(name), point});
}

void queue_smoke(HeroCombat& combat, const Vec3& point, float size, float seconds) {
  queue_timed_effect(combat, {EffectKind::Smoke, point, {}, size}, seconds);
}

void queue_fire_light(HeroCombat& combat, const Vec3& point, float size, float seconds) {
  queue_timed_effect(combat, {EffectKind::FireLight, point, {}, size}, seconds);
}

void set_off_prop(HeroCombat& combat, scene::ExplosiveProp& prop) {
  if (prop.set_off) return;
  // The flag is set before anything is queued, so overlapping blasts cannot set the same prop off
  // twice.
  prop.set_off = true;
  const Vec3 at{prop.position[0], prop.position[1], prop.position[2]};
  combat.delayed_blasts.push_back({at, 0.3f});
  combat.fires.push_back({at, prop.radius, 25.0f, 0.0f});
}

void alarm_around(CombatContext& ctx, const Vec3& point) { alarm_people_near(ctx.people, point); }

// Her damage is measured before vehicles and props are handled but applied after them. Damage
// falls linearly to nothing at the radius.
void apply_blast(HeroCombat& combat, CombatContext& ctx, float radius, float damage, const Vec3& centre,
                 bool line_of_sight, const BlastClass& blast_class) {
  std::uint32_t key = assets::hash_name(blast_class.name);
  if (key == 0) key = kBulletExplosionLarge;
  bool killed_hostile = false;
  for (npc::PersonState& p : ctx.people) {
    const Vec3 c = p.position + Vec3(0, 1.3f, 0);
    const float d = glm::length(c - centre);
    // This comes before the reach and cover tests, so people up to twice the radius away are
    // alerted even when unhurt or shielded.
    if (d < 2 * radius) alert_person(p, centre.x, centre.z);
    if (d >= radius) continue;
    if (line_of_sight && shielded(ctx.physics, centre, c, d)) continue;
    // The reach test above has already dropped a radius of 0, so this cannot divide by zero. With
    // radius 20 and d = 5, f is 0.75, and the push is 9.75 outward and 6.5 up.
    const float f = 1.0f - d / radius;
    const Vec3 u = flat_direction(centre, c);
    const Vec3 push{u.x * (9 * f + 3), 6 * f + 2, u.z * (9 * f + 3)};
    const float factor = person_factor(ctx.modifiers, p, key);
    if (hit_without_tallies(p, f * damage * factor, push) && p.hostile != 0) killed_hostile = true;
  }

  std::optional<float> her_amount;
  // In a seat she takes nothing directly from the blast; the vehicle pass deals only with the
  // vehicle.
  if (!ctx.hero.seat && ctx.hero.placed) {
    const Vec3 c = ctx.hero.body.position + Vec3(0, 1.0f, 0);
    const float d = glm::length(c - centre);
    if (d < radius && !(line_of_sight && shielded(ctx.physics, centre, c, d))) {
      her_amount = blast_class.scale * (1.0f - d / radius) * damage;
    }
  }

  struct InReach {
    std::uint32_t index;
    Vec3 centre;
    float f;
  };
  // Shares and cover are settled for all vehicles first, so a wreck thrown in the second loop
  // cannot change what reaches the next one.
  std::vector<InReach> reach;
  for (std::uint32_t i = 0; i < ctx.vehicles.size(); ++i) {
    const traffic::VehicleInPlay& v = ctx.vehicles[i];
    if (!v.body) continue;
    const auto m = engine::vehicle_matrix(ctx.physics, *v.body);
    if (!m) continue;
    const Vec3 c = Vec3(*m * glm::vec4(box_centre(v.model_box), 1.0f));
    const float d = glm::length(c - centre);
    // A blast of no radius reaches nothing, a vehicle at its very centre included (whose share
    // would be 0 / 0).
    if (d > radius || !(radius > 0)) continue;
    if (line_of_sight && shielded(ctx.physics, centre, c, d)) continue;
    reach.push_back({i, c, 1.0f - d / radius});
  }
  for (const InReach& r : reach) {
    traffic::VehicleInPlay& v = ctx.vehicles[r.index];
    // Existing wrecks pass the first loop, as they can still block rays, and are dropped here.
    if (!v.body || v.wrecked) continue;
    const float factor = v.explosion_factor.value_or(1.0f);
    const auto m = engine::vehicle_matrix(ctx.physics, *v.body);
    if (m) blast_parts_linear(v, *m, centre, radius, damage);
    // Part damage may wreck the vehicle by itself; it then gets neither the body damage nor the
    // throw below.
    if (v.wrecked) continue;
    v.damage += damage * r.f * factor;
    wreck_if_spent(combat, ctx.physics, v, r.index);
    if (!v.wrecked) continue;
    const Vec3 u = flat_direction(centre, r.centre);
    // Only the blast that wrecks a vehicle throws it, and the floor of 0.3 lifts even one at the
    // edge. The impulse scales with mass, so the upward speed gained is at least 6 * 0.3 = 1.8
    // whatever the weight.
    const float force = std::max(r.f, 0.3f);
    const Vec3 impulse{u.x * 4 * v.mass * force, 6 * v.mass * force, u.z * 4 * v.mass * force};
    // The push acts 0.5 m toward the blast and 0.3 m above the centre, so it can turn the vehicle
    // as well as move it.
    engine::push_vehicle(ctx.physics, *v.body, impulse, r.centre - 0.5f * u + Vec3(0, 0.3f, 0));
  }

  for (scene::ExplosiveProp& prop : ctx.explosive_props) {
    if (prop.set_off) continue;
    const Vec3 at{prop.position[0], prop.position[1], prop.position[2]};
    // The prop's own radius is added to the blast's, and cover is ignored, even for a blast that
    // needs line of sight.
    if (glm::length(at - centre) < radius + prop.radius) set_off_prop(combat, prop);
  }

  if (her_amount) {
    log_line(kq::format("blast: at {:.1}, she takes {:.0}", xyz(centre), *her_amount));
    // The tally takes what hurt_hero returns, not the amount asked for.
    const float lost = hurt_hero(combat, ctx.hero, *her_amount, ctx.people, centre);
    combat.tally.damage_from_blasts += lost;
  }
  if (killed_hostile) combat.game_events.push_back(engine::VoiceReaction::Kill);
}

void blast_explosion_large(HeroCombat& combat, CombatContext& ctx, const Vec3& point) {
  note_blast(combat, point);
  combat.sounds.push_back(sound_at(sound::kExplosion, point));
  apply_blast(combat, ctx, 2.0f, 500.0f, point, false, {"ExplosionLarge", combat.damage_scales.explosion_large});
  queue_named_cue(combat, "Explosion (Smart Bomb)", point);
  queue_fire_light(combat, point + Vec3(0, 1, 0), 6.0f, 0.7f);
}

void land_airstrike_bomb(HeroCombat& combat, CombatContext& ctx, const Vec3& point) {
  combat.explosions += 1;
  combat.last_explosion = point;
  note_blast(combat, point);
  combat.sounds.push_back(sound_at(sound::kLargeExplosion, point));
  apply_blast(combat, ctx, 20.0f, 100.0f, point, false, {"ExplosionLarge", combat.damage_scales.explosion_large});
  queue_named_cue(combat, "Explosion (Airstike Bomb)", point);
  // A second, wider blast follows from 3 m up, and this one respects cover. Someone 10 m away on
  // level ground is dealt about 50 by the first and about 239 by this one, before factors.
  apply_blast(combat, ctx, 50.0f, 300.0f, point + Vec3(0, 3, 0), true,
              {"BulletLarge", combat.damage_scales.bullet_large});
  queue_fire_light(combat, point + Vec3(0, 3, 0), 16.0f, 1.4f);
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * kPi / 4;
    queue_fire_light(combat, {point.x + 8 * std::sin(a), point.y + 2.4f, point.z + 8 * std::cos(a)}, 8.0f, 1.0f);
    queue_smoke(combat, {point.x + 7 * std::sin(a), point.y + 4.1f, point.z + 7 * std::cos(a)}, 8.0f, 6.0f);
  }
  for (int k = 1; k <= 5; ++k) {
    // The column climbs from 6 m up with size 11 for 8 s to 30 m up with size 15 for 12 s.
    const float fk = static_cast<float>(k);
    queue_smoke(combat, {point.x, point.y + 6 * fk, point.z}, 10 + fk, 7 + fk);
  }
  for (int m = 0; m < 5; ++m) {
    // Three draws per fire, in this fixed order; adding or reordering draws changes every later
    // result from the shared generator. Draws of 0.5 put fire m at m * 72 degrees, 6.3 m out,
    // burning 5 s.
    const float r1 = combat.rng.draw();
    const float r2 = combat.rng.draw();
    const float r3 = combat.rng.draw();
    const float a = (r1 - 0.5f) + static_cast<float>(m) * 2 * kPi / 5;
    const float q = ((r2 - 0.5f) * 0.6f + 0.7f) * 9;
    const float life = r3 * 2 + 4;
    const Vec3 spot{point.x + q * std::sin(a), point.y + 6, point.z + q * std::cos(a)};
    const auto down = engine::ray_cast(ctx.physics, spot, {0, -1, 0}, 60.0f);
    // The ray starts 6 m above the impact; if it finds no ground within 60 m, the fire takes the
    // impact's height.
    const float height = down ? spot.y - down->distance : point.y;
    combat.fires.push_back({{spot.x, height + 1.2f, spot.z}, 2.5f, life, 0.0f});
  }
  alarm_around(ctx, point);
}

void bomb_blast(HeroCombat& combat, CombatContext& ctx, const Vec3& point, float radius, float damage) {
  combat.explosions += 1;
  combat.last_explosion = point;
  note_blast(combat, point);
  combat.sounds.push_back(sound_at(radius >= 20 ? sound::kLargeExplosion : sound::kExplosion, point));
  apply_blast(combat, ctx, radius, damage, point, false, {"Explosion", combat.damage_scales.explosion});
  queue_named_cue(combat, radius >= 20 ? "Explosion (Airstike Bomb)" : "Explosion (Cluster Bomblet)", point);
  // Radius 20 gives z = 10: a light 2 m up for 0.9 s and three puffs 4 m out. Radius 5 is raised
  // to z = 1.5 and still gets one puff.
  const float z = std::clamp(radius * radius / 40.0f, 1.5f, 12.0f);
  queue_fire_light(combat, point + Vec3(0, 0.2f * z, 0), z, 0.04f * z + 0.5f);
  const int n = std::clamp(sat_cast<int>(radius / 6.0f), 1, 6);
  for (int i = 0; i < n; ++i) {
    const float a = static_cast<float>(i) * 2 * kPi / static_cast<float>(n);
    queue_smoke(combat, {point.x + 0.4f * z * std::sin(a), point.y + 0.16f * z, point.z + 0.4f * z * std::cos(a)},
                0.6f * z, 0.2f * z + 2);
  }
  alarm_around(ctx, point);
}

// Does no damage and alarms nobody, yet it counts as an explosion and its point is recorded like
// any other blast. Size 2 gives a light of 8 and six puffs of size 5 in a ring 3 m out.
void explosion_effects(HeroCombat& combat, const Vec3& point, float size) {
  combat.explosions += 1;
  combat.last_explosion = point;
  note_blast(combat, point);
  combat.sounds.push_back(sound_at(sound::kExplosion, point));
  queue_fire_light(combat, point, 4 * size, 0.6f);
  for (int i = 0; i < 6; ++i) {
    const float a = static_cast<float>(i) * kPi / 3;
    queue_smoke(combat, point + Vec3(1.5f * size * std::sin(a), 0.75f * size, 1.5f * size * std::cos(a)),
                2.5f * size, 2.5f);
  }
}

}  // namespace kq::alpha::combat
