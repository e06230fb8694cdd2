/*
 * Fires her launchers, throws her explosives and starts her bash. Both launchers first ask
 * take_launcher_round for a round, then aim from the muzzle at the point her aim ray meets, and
 * push a projectile with its effects and sound before alarming people nearby. Throws and bashes
 * have two routes: with a figure and a clip they start the animation and leave a delay in the
 * combat record, otherwise they act at once.
 */
#include "kq-alpha/combat/launchers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "kq-alpha/combat/bash.hpp"
#include "kq-alpha/combat/blasts.hpp"
#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/combat/hero_weapons.hpp"
#include "kq-alpha/combat/muzzle.hpp"
#include "kq-alpha/combat/shots.hpp"
#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/templates/weapon_lookup.hpp"

namespace kq::alpha::combat {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::uint32_t kThrowBone = 0xf450ed0d, kRightHand = 0xd34f7713, kLeftHand = 0xeb6f1b2d;

// A projectile's launch speed: the speed scale times its velocity, capped at its maximum.
float projectile_speed(const engine::ProjectileTemplate& p) {
  // A boost below 1 counts as 1, and a maximum of 0 means no cap. Boost 2 at velocity 30 gives 60,
  // cut to 50 by a maximum of 50.
  float s = std::max(p.human_boost, 1.0f) * p.velocity;
  if (p.max_velocity > 0) s = std::min(s, p.max_velocity);
  return s;
}

// When nothing is hit the point lies at full reach, so callers have a target to turn the muzzle
// towards in either case.
Vec3 aim_point_within(CombatContext& ctx, const AimRay& ray, float reach) {
  const PersonHit hit = shot_hits_person(ctx.physics, ctx.people, ray.origin, ray.direction, reach, std::nullopt,
                                         std::nullopt);
  return ray.origin + ray.direction * (hit.kind == HitKind::Nothing ? reach : hit.distance);
}

// The speed is 12 whatever the direction; a level throw leaves with about 4.0 up and 11.3 forward.
Vec3 lofted(const Vec3& d) { return 12.0f * engine::normalize_or_zero(d + Vec3(0, 0.35f, 0)); }

std::optional<std::uint32_t> first_bone(const engine::Skeleton& s, std::uint32_t hash) {
  for (std::uint32_t i = 0; i < s.bone_count(); ++i) {
    if (s.bone_ids[i] == hash) return i;
  }
  return std::nullopt;
}

}  // namespace

// launcher_rounds must hold a value; both callers test that first. The clip is refilled at once
// and the 2.5 s cooldown stands for the reloading time. An RPG with 1 loaded and 3 stored fires,
// ends with 1 and 2, and waits 2.5 s instead of its 1 s interval.
bool take_launcher_round(HeroCombat& combat) {
  Rounds& r = *combat.launcher_rounds;
  const std::uint32_t size = std::max<std::uint32_t>(combat.second.clip_size, 1);
  // An empty clip costs this pull of the trigger: it reloads if there is a reserve, and no shot is
  // fired either way.
  if (r.clip == 0) {
    if (r.stored > 0) {
      r.clip = std::min(size, r.stored);
      r.stored -= r.clip;
      combat.cooldown[0] = 2.5f;
    }
    return false;
  }
  r.clip -= 1;
  combat.cooldown[0] = combat.second.interval;
  if (r.clip == 0 && r.stored > 0) {
    r.clip = std::min(size, r.stored);
    r.stored -= r.clip;
    combat.cooldown[0] = std::max(combat.second.interval, 2.5f);
  }
  combat.aim_hold = 1.2f;
  return true;
}

void fire_rocket_launcher(HeroCombat& combat, CombatContext& ctx) {
  if (!combat.launcher_rounds || !take_launcher_round(combat)) return;
  combat.launches += 1;
  const AimRay ray = hero_aim_ray(ctx.hero);
  const Vec3 muzzle = hero_muzzle_point(ctx.hero, ctx.weapons, weapon_template_of(ctx, combat.second)).point;
  const Vec3 aim = aim_point_within(ctx, ray, 400.0f);
  Vec3 dir = engine::normalize_or_zero(aim - muzzle);
  // If the aim point falls on the muzzle the difference has no direction, and the rocket would
  // hang still without this.
  if (glm::dot(dir, dir) == 0) dir = ray.direction;
  const auto& p = combat.second.data.projectile;
  float speed = 60.0f;
  if (p && projectile_speed(*p) > 0) speed = projectile_speed(*p);
  // Homing needs a finished lock and ammunition that can home. Since it includes the test of
  // p->homing, the turn rate below may read it without another check.
  const bool homes = combat.second.data.lock && combat.lock && combat.lock->progress >= combat.second.data.lock->lock_on_time &&
                     p && p->homing;
  combat.last_launch = LastLaunch{muzzle, aim};
  projectile::Rocket r;
  r.homing = homes;
  r.target_vehicle = combat.lock ? combat.lock->vehicle : 0;
  r.turn_rate = homes ? p->homing->turn * kPi / 180.0f : 0.0f;
  r.damage_class = p ? p->damage_key : std::nullopt;
  // The default blast is for a weapon with no projectile record; a record without a blast keeps
  // its no-blast state.
  r.blast = p ? rounds_blast(*p) : default_blast();
  r.position = muzzle;
  r.velocity = dir * speed;
  combat.projectiles.push_back(r);
  queue_timed_effect(combat, {EffectKind::MuzzleFlash, muzzle, dir, 0.7f}, 0.08f);
  queue_smoke(combat, muzzle - 1.4f * dir, 0.7f, 1.2f);
  queue_named_cue(combat, "global_particle_muzzleflash_rpg", muzzle);
  combat.sounds.push_back(keyed_sound(sound::kRocketLaunch, combat.second.data.sound, muzzle));
  alarm_people_near(ctx.people, ctx.hero.body.position);
}

void fire_grenade_launcher(HeroCombat& combat, CombatContext& ctx) {
  if (!combat.launcher_rounds || !take_launcher_round(combat)) return;
  const AimRay ray = hero_aim_ray(ctx.hero);
  const Vec3 muzzle = hero_muzzle_point(ctx.hero, ctx.weapons, weapon_template_of(ctx, combat.second)).point;
  const Vec3 aim = aim_point_within(ctx, ray, 400.0f);
  const auto& p = combat.second.data.projectile;
  float speed = 20.0f;
  if (p && projectile_speed(*p) > 0) speed = projectile_speed(*p);
  // The shell gets the same aim point as a rocket, but its velocity is worked out as a lob at this
  // speed.
  const Vec3 velocity = lob_or_45(muzzle, aim, speed);
  combat.projectiles.push_back(projectile::Shell{p ? rounds_blast(*p) : default_blast(), muzzle, velocity, 0.0f});
  queue_timed_effect(combat, {EffectKind::MuzzleFlash, muzzle, engine::normalize_or_zero(velocity), 0.45f}, 0.07f);
  combat.sounds.push_back(keyed_sound(sound::kGrenadeLaunch, combat.second.data.sound, muzzle));
  alarm_people_near(ctx.people, ctx.hero.body.position);
}

// Makes the flying object and leaves the counts of grenades, C4 and mines alone. An empty release
// uses a point 1.6 above her position and up to 0.4 ahead.
void throw_explosive(player::HeroCharacter& hero, HeroCombat& combat, std::optional<Vec3> release) {
  combat.throws += 1;
  const Vec3 d = hero_aim_ray(hero).direction;
  const Vec3 from = release.value_or(hero.body.position + Vec3(0.4f * d.x, 1.6f, 0.4f * d.z));
  if (combat.throw_is_flare) {
    // Cleared at once, so the flag applies to a single throw.
    combat.throw_is_flare = false;
    combat.flares.push_back({0, from, lofted(d), 0.0f, 0});
    return;
  }
  const ExplosiveSlot* slot =
      combat.slot < combat.explosives.size() && combat.explosives[combat.slot] ? &*combat.explosives[combat.slot] : nullptr;
  if (!slot) {
    combat.projectiles.push_back(projectile::Grenade{default_blast(), from, lofted(d), 2.5f});
    return;
  }
  // Rounding can push a unit vector's y just past 1, where asin would give NaN.
  const float pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f)) * 180.0f / kPi;
  // The clamp keeps some forward motion: a pitch of 70 with an offset of 15 is held to 80 degrees.
  const float angle = std::clamp(pitch + slot->pitch_offset, -80.0f, 80.0f) * kPi / 180.0f;
  Vec3 h = engine::normalize_or_zero(Vec3(d.x, 0, d.z));
  // Looking straight up or down leaves no horizontal heading, so +z is used.
  if (glm::dot(h, h) == 0) h = {0, 0, 1};
  const Vec3 dir{h.x * std::cos(angle), std::sin(angle), h.z * std::cos(angle)};
  // The lookup takes a whole template, so one is filled with just the curve. It is read at her
  // pitch before the offset, not at the launch angle.
  engine::ThrownTemplate curve;
  curve.throw_curve = slot->throw_curve;
  const Vec3 velocity = dir * engine::falloff_value_at(curve, pitch);
  if (slot->sticks || slot->mine) {
    projectile::Placed p;
    p.slot = combat.slot;
    p.slot_template = slot->template_id;
    p.blast = slot->blast;
    if (slot->mine) {
      p.mine = slot->mine->blast;
      p.trigger_radius = slot->mine->trigger_radius;
      p.mine_limit = slot->mine->lifetime;
      p.mine_life = slot->mine->lifetime;
      // For a mine the fuse is its arming time, and the lifetime is carried separately.
      p.fuse = slot->mine->arming;
    } else {
      // An infinite fuse never runs out, so a charge without one doesn't go off by time.
      p.fuse = slot->fuse.value_or(std::numeric_limits<float>::infinity());
    }
    p.position = from;
    p.velocity = velocity;
    combat.projectiles.push_back(p);
    return;
  }
  combat.projectiles.push_back(projectile::Grenade{slot->blast, from, velocity, slot->fuse.value_or(2.5f)});
}

std::optional<Vec3> throwing_hand_point(CombatContext& ctx) {
  player::HeroCharacter& hero = ctx.hero;
  if (!hero.figure || !hero.figure->skeleton) return std::nullopt;
  const engine::Skeleton& s = *hero.figure->skeleton;
  // Tries the given bone if the skeleton has it, then the throw bone, then the right hand, which
  // counts only if a left hand exists too.
  std::optional<std::uint32_t> bone = ctx.throw_hand_bone;
  if (bone && *bone >= s.bone_count()) bone.reset();
  if (!bone) bone = first_bone(s, kThrowBone);
  if (!bone && first_bone(s, kLeftHand)) bone = first_bone(s, kRightHand);
  if (!bone) return std::nullopt;
  const std::vector<engine::Mat4> pose = scene::figure_bone_matrices(*hero.figure);
  // The pose can have fewer matrices than the skeleton has bones, so the index is checked again.
  if (*bone >= pose.size()) return std::nullopt;
  return Vec3(hero_model_frame(hero) * pose[*bone][3]);
}

void start_throw(HeroCombat& combat, CombatContext& ctx) {
  player::HeroCharacter& hero = ctx.hero;
  // A second throw during the animation also goes out at once, leaving the pending one as it is.
  if (hero.throwing || !hero.move_clips.throw_clip || !hero.figure) {
    throw_explosive(hero, combat, std::nullopt);
    return;
  }
  hero.throwing = true;
  hero.throw_time = 0;
  // Nothing is thrown yet: the clip's release time is stored as the delay and the throw is marked
  // pending.
  combat.throw_delay = hero.move_clips.throw_clip->release;
  combat.throw_pending = true;
}

void start_bash(HeroCombat& combat, CombatContext& ctx) {
  player::HeroCharacter& hero = ctx.hero;
  const Vec3 f{std::sin(hero.facing), 0, std::cos(hero.facing)};
  const bool low = engine::ray_cast(ctx.physics, hero.body.position + Vec3(0, 0.45f, 0), f, 1.8f).has_value();
  const bool high = low && engine::ray_cast(ctx.physics, hero.body.position + Vec3(0, 1.2f, 0), f, 1.8f).has_value();
  // Kind 1 is an obstacle within 1.8 that is hit at height 0.45 but not at 1.2. A tall wall hits
  // both rays and gives 0, as does open ground.
  const std::uint8_t kind = low && !high ? 1 : 0;
  std::optional<npc::TimedGroup> clip = hero.moves.bash;
  // Without a low clip the ordinary one plays, but the kind stays 1 for the blow itself.
  if (kind == 1 && hero.moves.low_bash) clip = hero.moves.low_bash;
  if (!clip || !hero.figure) {
    melee_bash(combat, ctx, kind);
    return;
  }
  engine::anim_set_overlay(hero.figure->player, 0, nullptr);
  engine::anim_play_once(hero.figure->player, clip->group);
  hero.action = player::HeroAction{kind, 0.0f, clip->group};
  // The blow waits for the clip's time; a bash_kind other than kNoBash marks it as pending.
  combat.bash_delay = clip->time;
  combat.bash_kind = kind;
}

}  // namespace kq::alpha::combat
