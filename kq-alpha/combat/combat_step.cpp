/*
 * Advances the hero's combat by one tick. step_on_foot_combat ages timers, spread and health
 * first, settles whether she can act, then runs reload, the pending throw and bash, and her
 * weapons on foot or seated, before the people's fire and everything in flight. The stages talk
 * through HeroCombat: cooldown[0] is shared by the guns, the launcher reload, throws and blows, so
 * starting one holds back the others. Shells and rockets are only pushed onto the projectile list
 * here; fly_projectiles moves them at the end of the same tick.
 */
#include "kq-alpha/combat/combat_step.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kq-alpha/combat/bash.hpp"
#include "kq-alpha/combat/blasts.hpp"
#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/combat/explosions.hpp"
#include "kq-alpha/combat/fires.hpp"
#include "kq-alpha/combat/gunfire.hpp"
#include "kq-alpha/combat/hero_weapons.hpp"
#include "kq-alpha/combat/launchers.hpp"
#include "kq-alpha/combat/muzzle.hpp"
#include "kq-alpha/combat/people_fire.hpp"
#include "kq-alpha/combat/projectiles.hpp"
#include "kq-alpha/combat/shots.hpp"
#include "kq-alpha/combat/vehicle_damage.hpp"
#include "kq-alpha/combat/vehicle_guns.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/player/hero_actions.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/templates/weapon_lookup.hpp"

namespace kq::alpha::combat {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Any slot above 1 counts as mines, so the slot has to be checked or capped before the call. The
// reference lets the throw take one off the count in place.
std::uint32_t& explosive_count(HeroCombat& c, std::uint32_t slot) {
  return slot == 0 ? c.grenades : slot == 1 ? c.c4 : c.mines;
}

// The size test comes first because it guards the index into the explosives list.
bool slot_ready(HeroCombat& c, std::uint32_t slot) {
  return slot < c.explosives.size() && c.explosives[slot] && explosive_count(c, slot) > 0;
}

// Searches the other slots in a ring: from slot 2 of 3 it tries 0, then 1. When none of them is
// ready the current slot stays if it still has something, else the choice falls back to 0, which
// also covers an empty list.
void next_explosive(HeroCombat& c) {
  const std::uint32_t n = static_cast<std::uint32_t>(c.explosives.size());
  for (std::uint32_t k = 1; k < n; ++k) {
    const std::uint32_t s = (c.slot + k) % n;
    if (slot_ready(c, s)) {
      c.slot = s;
      return;
    }
  }
  if (!slot_ready(c, c.slot)) c.slot = 0;
}

// The two reloads work differently. The launcher moves its rounds at once and pays with a 2.5 s
// cooldown; the rifle waits for its timer and moves rounds only at the end, so a rifle reload that
// is cut short changes no counts.
void reload_stage(HeroCombat& c, CombatContext& ctx, const CombatInput& in, bool able, float dt) {
  if (!able) {
    c.reloading = false;
    return;
  }
  const std::uint8_t launcher_slot = slot_of(c.second.fire_kind);
  if ((in.reload & 1) != 0 && c.weapon == launcher_slot && c.cooldown[0] <= 0 && c.launcher_rounds) {
    Rounds& r = *c.launcher_rounds;
    // A clip size of 0 is treated as 1, so such a launcher can still take a round.
    const std::uint32_t size = std::max<std::uint32_t>(c.second.clip_size, 1);
    if (r.clip < size && r.stored > 0) {
      const std::uint32_t total = add_rounds(r.clip, r.stored);
      // Clip and store are pooled and shared out again, so rounds left in the clip are kept: with
      // a total of 12 and a size of 6, 6 go in the clip and 6 stay stored.
      r.clip = std::min(size, total);
      r.stored = total - r.clip;
      c.cooldown[0] = 2.5f;
      player::start_reload_anim(ctx.hero);
      return;
    }
  }
  // Changing weapon or using the designator drops a running rifle reload; coming back starts it
  // afresh with the full time.
  if (c.weapon != 0 || c.designator_busy) {
    c.reloading = false;
    return;
  }
  Rounds& r = c.rifle_rounds;
  if (c.reloading) {
    c.reload_left -= dt;
    if (c.reload_left <= 0) {
      c.reloading = false;
      const std::uint32_t total = add_rounds(r.clip, r.stored);
      r.clip = std::min(c.held.clip_size, total);
      r.stored = total - r.clip;
    }
  }
  // An empty clip starts the reload without a key press. This test follows the finishing step, so
  // a clip filled a moment ago fails the last condition and does not start again.
  if (!c.reloading && ((in.reload & 1) != 0 || r.clip == 0) && r.stored > 0 && r.clip < c.held.clip_size) {
    c.reloading = true;
    c.reload_left = 2.0f;
    c.sounds.push_back(keyed_sound(sound::kReload, c.held.data.sound, ctx.hero.body.position));
    // The 2 s above stand only when no animation length comes back; otherwise the rounds arrive as
    // the animation ends.
    if (auto length = player::start_reload_anim(ctx.hero)) c.reload_left = *length;
  }
}

// The actions run in order within one tick, and each cooldown test sees what the earlier ones set:
// a throw sets 0.5 s, so a melee press in the same tick is refused.
void on_foot_weapons(HeroCombat& c, CombatContext& ctx, const CombatInput& in) {
  const bool semi = c.weapon == 0 ? c.held.semi_auto : c.second.semi_auto;
  // A semi-automatic weapon needs the trigger released between shots. fire_was_held still holds
  // the previous tick's trigger here, because the step updates it after the weapons have run.
  if (in.fire == 1 && (!semi || !c.fire_was_held) && c.cooldown[0] <= 0 && !c.reloading) {
    if (c.weapon == 2) {
      fire_grenade_launcher(c, ctx);
    } else if (c.weapon == 1) {
      fire_rocket_launcher(c, ctx);
    } else {
      fire_hero_gun(c, ctx);
    }
  }
  if (in.explosive != 0 && c.explosives.size() > 1) next_explosive(c);
  if (in.detonate != 0) {
    for (const auto& [blast, at] : take_placed_charges(c.projectiles)) explode_explosive(ctx, c, at, blast, std::nullopt);
  }
  if (in.throw_ != 0 && c.cooldown[0] <= 0 && (explosive_count(c, std::min<std::uint32_t>(c.slot, 2)) > 0 || c.free_flare)) {
    // A free flare goes before any explosive and leaves the counts alone.
    if (c.free_flare) {
      c.free_flare = false;
      c.throw_is_flare = true;
    } else {
      // Cannot wrap below zero: without a free flare, the outer condition has already required a
      // count above 0.
      explosive_count(c, std::min<std::uint32_t>(c.slot, 2)) -= 1;
    }
    c.cooldown[0] = 0.5f;
    start_throw(c, ctx);
  }
  if (in.melee != 0 && c.cooldown[0] <= 0 && !ctx.hero.throwing && ctx.hero.action.kind == player::kNoAction) {
    c.cooldown[0] = 0.8f;
    start_bash(c, ctx);
  }
}

// Also runs while she is on foot, which is what puts the gun group and gun back to 0 once she has
// left a seat.
void seated_weapons(HeroCombat& c, CombatContext& ctx, const CombatInput& in) {
  if (!ctx.hero.seat) {
    c.vehicle_gun_group = 0;
    c.vehicle_gun = 0;
    return;
  }
  const std::uint32_t index = ctx.hero.seat->vehicle;
  if (in.seat != 0) {
    // At least 1, so the modulus below never divides by zero. With 3 groups the presses go 0, 1,
    // 2, 0.
    const std::uint32_t groups =
        index < ctx.vehicles.size()
            ? std::max<std::uint32_t>(static_cast<std::uint32_t>(seat_gun_groups(ctx.vehicles[index].mounts).size()), 1)
            : 1;
    c.vehicle_gun_group = (c.vehicle_gun_group + 1) % groups;
  }
  // While she is down the group may still change, but nothing fires and no bomb drops.
  if (c.respawn_left > 0) return;
  // Held to 0 or 1 because it also picks the cooldown entry.
  const std::uint32_t gun = std::min<std::uint32_t>(c.vehicle_gun, 1);
  if (in.fire != 0 && c.cooldown[gun] <= 0) {
    // The mount gets the first try; the vehicle's plain gun fires only when the mount reports that
    // it did not.
    if (!fire_vehicle_mount(c, ctx, index, gun)) fire_vehicle_gun(c, ctx, index, gun);
  }
  if (in.aim != 0 && c.cooldown[1] <= 0) {
    if (!fire_vehicle_mount(c, ctx, index, 1)) fire_vehicle_gun(c, ctx, index, 1);
  }
  if (in.throw_ != 0 && c.bomb_cooldown <= 0 && index < ctx.vehicles.size()) {
    traffic::VehicleInPlay& v = ctx.vehicles[index];
    // A bomb value of -1 means the bay has nothing to drop. These early returns come before the
    // cooldown is set, so a refused drop costs no waiting time.
    if (v.bomb_bay.bomb == -1 || !v.body || v.wrecked) return;
    const auto m = engine::vehicle_matrix(ctx.physics, *v.body);
    if (!m) return;
    c.bomb_cooldown = v.bomb_bay.interval;
    c.bombs += 1;
    // The offset is in the vehicle's own frame; the 1 in the fourth place makes the matrix apply
    // its position as well as its rotation.
    const Vec3 bay = Vec3(*m * glm::vec4(v.bomb_bay.offset, 1.0f));
    // The bomb starts with the vehicle's velocity, so it carries on along the flight path rather
    // than dropping straight down.
    c.projectiles.push_back(
        projectile::Shell{v.bomb_bay.blast, bay, engine::vehicle_velocity(ctx.physics, *v.body), 0.0f});
    log_line(kq::format("bomb bay: bomb {} dropped at {:.1}", c.bombs, xyz(bay)));
  }
}

// The lock builds only while the same vehicle stays under the aim, and a miss, another target or
// lowered aim loses all progress. With a lock time of 1 s and ticks of 0.25 s, the first sighting
// gives 0 and the fifth tick in a row reaches 1.
void lock_on(HeroCombat& c, CombatContext& ctx, float dt) {
  const auto& lock = c.second.data.lock;
  if (!lock || c.second_slot == kNoSecond || c.weapon != slot_of(c.second.fire_kind) || !ctx.hero.aiming) {
    c.lock.reset();
    return;
  }
  const AimRay ray = hero_aim_ray(ctx.hero);
  const float range = lock->lock_on_max_distance > 0 ? lock->lock_on_max_distance : 400.0f;
  const auto hit = engine::ray_cast_vehicle(ctx.physics, ray.origin, ray.direction, range, std::nullopt);
  if (!hit || !hit->second) {
    c.lock.reset();
    return;
  }
  if (c.lock && c.lock->vehicle == *hit->second) {
    // Capped at the lock time, so a finished lock rests at exactly that value.
    c.lock->progress = std::min(c.lock->progress + dt, lock->lock_on_time);
  } else {
    c.lock = LockOn{*hit->second, 0.0f};
  }
}

}  // namespace

std::string manned_shot_line(const MannedGun& gun, const Vec3& muzzle, const std::optional<Vec3>& breech) {
  // The effect key is dereferenced below only when this holds, so the breech point, a filled
  // muzzle and the key must all be there.
  const bool vents = breech && !gun.muzzle.empty && gun.muzzle.breech_effect;
  const std::string vent =
      vents ? kq::format("breech effect {:08x} at {:.2}", *gun.muzzle.breech_effect, xyz(*breech))
            : std::string("no breech effect");
  return kq::format("combat: the manned {} fired from muzzle {:.2}, {}", gun.gun.name, xyz(muzzle), vent);
}

// Needs a manned gun with ammunition left; the step checks both, and the cooldown, before calling.
void fire_manned_gun(HeroCombat& c, CombatContext& ctx) {
  MannedGun& g = *c.manned;
  g.gun_ammo -= 1;
  const AimRay ray = hero_aim_ray(ctx.hero);
  const Vec3 a = ray.direction;
  // Yaw is measured from +z towards +x, so an aim along +x gives a quarter turn.
  float yaw = std::atan2(a.x, a.z);
  float pitch = std::atan2(a.y, std::sqrt(a.x * a.x + a.z * a.z));
  // Wraps the turn from the base yaw into half a circle either way, so the limits also work across
  // the seam. With yaw -170 and base 170 degrees the raw difference is -340; the steps give -160,
  // then 200, then 20.
  float rel = std::fmod(yaw - g.base_yaw + kPi, 2 * kPi);
  if (rel < 0) rel += 2 * kPi;
  rel -= kPi;
  // Limits given crossed (or NaN) still give a yaw between them: max then min, never a clamp
  // whose bounds are out of order.
  yaw = std::fmin(std::fmax(rel, g.yaw_min), g.yaw_max) + g.base_yaw;
  pitch = std::fmin(std::fmax(pitch, g.pitch_min), g.pitch_max);
  // Rebuilds a unit direction from the limited angles, undoing the two atan2 calls above.
  const Vec3 d{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
  const Vec3 muzzle = g.pivot + 0.9f * d;
  // Rounds a minute become seconds between rounds: 600 gives 0.1 s. The floor of 1 avoids dividing
  // by zero and caps the wait at 60 s.
  c.cooldown[0] = 60.0f / std::max(g.gun.rate_of_fire, 1.0f);
  const engine::ProjectileTemplate& ammo = g.gun.projectile;
  const FireKind kind = fire_kind_of(g.gun);
  const std::optional<std::uint32_t> damage_class = ammo.damage_key;
  if (kind == FireKind::Round) {
    const PersonHit hit = shot_hits_person(ctx.physics, ctx.people, muzzle, d, 500.0f, std::nullopt, std::nullopt);
    // A miss is carried to the full 500 m, which gives the tracer an end point.
    const float h = hit.kind == HitKind::Nothing ? 500.0f : hit.distance;
    const Vec3 end = muzzle + d * h;
    const float damage = engine::damage_at_distance(ammo, h);
    if (hit.kind == HitKind::Person) {
      // True only when a hostile person died, so the kill line is not queued for civilians or for
      // bodies.
      if (damage_person(ctx.people, hit.index, c, ctx.modifiers, damage, 1.0f, damage_class, 2.0f * d)) {
        c.game_events.push_back(engine::VoiceReaction::Kill);
      }
    } else if (hit.kind == HitKind::World) {
      // Any class other than plain bullet counts as large; no class at all counts as small.
      const bool large = damage_class && *damage_class != kBullet;
      shot_hits_vehicle(c, ctx.physics, ctx.vehicles, ctx.modifiers, damage, muzzle, d, h, large, std::nullopt);
      // Barrels and world hits use a rescaled damage in which 6 points become 34.
      damage_barrels_at(c, ctx.explosive_props, 34.0f * damage / 6.0f, end);
      const auto target = impact_effect_at(c, ctx.physics, muzzle, d, h);
      c.world_hits.push_back({target, end, 34.0f * damage / 6.0f, damage, damage_class.value_or(kBullet)});
    }
    c.rifle_shots += 1;
    queue_timed_effect(c, {EffectKind::Tracer, muzzle, end}, 0.07f);
    const std::optional<Vec3> breech = breech_point(ctx.weapons, g.gun.model, muzzle, d);
    shot_flash_and_sound(c, g.muzzle, 0.45f, muzzle, breech, d, false, 0);
    // Once a clip: where the gun's first round left from and where its breech vented.
    if (g.gun_ammo + 1 == g.gun.clip_size) log_line(manned_shot_line(g, muzzle, breech));
  } else if (kind == FireKind::Lobbed) {
    const AimRay aim = hero_aim_ray(ctx.hero);
    const PersonHit hit = shot_hits_person(ctx.physics, ctx.people, aim.origin, aim.direction, 500.0f, std::nullopt,
                                           std::nullopt);
    // The lobbed round aims at what lies under her own aim ray, not along the limited barrel
    // direction.
    const Vec3 target = aim.origin + aim.direction * (hit.kind == HitKind::Nothing ? 500.0f : hit.distance);
    const float speed = std::max(ammo.velocity, 1.0f);
    // When no arc at this speed reaches the target, the round leaves straight along the barrel
    // instead.
    const Vec3 v = ballistic_launch(muzzle, target, speed).value_or(d * speed);
    c.projectiles.push_back(projectile::Shell{rounds_blast(ammo), muzzle, v, 0.0f});
    c.sounds.push_back(keyed_sound(sound::kGrenadeLaunch, g.gun.sound_effect, muzzle));
  } else {
    projectile::Rocket r;
    r.blast = rounds_blast(ammo);
    r.position = muzzle;
    r.velocity = d * std::max(ammo.velocity, 1.0f);
    c.projectiles.push_back(r);
    queue_timed_effect(c, {EffectKind::MuzzleFlash, muzzle, d, 0.45f}, 0.05f);
    c.sounds.push_back(keyed_sound(sound::kRocketLaunch, g.gun.sound_effect, muzzle));
  }
  alarm_people_near(ctx.people, muzzle);
}

CombatInput combat_input_of(const player::HeroControls& k, bool weapons_held_back) {
  if (weapons_held_back) return CombatInput{};
  const auto b = [](bool v) -> std::uint8_t { return v ? 1 : 0; };
  // The values are matched to the fields of CombatInput by position, so a new control must be
  // added at the same place in both.
  return {b(k.fire),    b(k.reload),   b(k.aim),  b(k.throw_),   b(k.melee),        b(k.explosive),
          b(k.detonate), b(k.seat),    b(k.support), b(k.support_down), b(k.pda), k.weapon_slot};
}

void step_on_foot_combat(HeroCombat& c, CombatContext& ctx, const CombatInput& in, float dt) {
  player::HeroCharacter& hero = ctx.hero;
  // 1-4: visuals, cooldowns, spread, health.
  std::erase_if(c.effects, [dt](TimedEffect& e) {
    e.left -= dt;
    // Written as a negated test so that a time that is not a number also removes the effect.
    return !(e.left > 0);
  });
  c.cooldown[0] -= dt;
  c.cooldown[1] -= dt;
  c.bomb_cooldown -= dt;
  c.aim_hold -= dt;
  c.since_shot += dt;
  // Spread starts to settle a quarter second after the last shot, losing the whole range between
  // minimum and maximum each second: with limits 1 and 5, a bloom of 4 is gone in one second.
  if (c.since_shot >= 0.25f) c.bloom = std::max(c.bloom - std::max(c.spread_max - c.spread_min, 0.0f) * dt, 0.0f);
  c.since_damage += dt;
  if (c.respawn_left > 0) {
    c.respawn_left -= dt;
    if (c.respawn_left <= 0) {
      c.health = c.health_max;
      c.respawned = true;
      hero.aiming = false;
      hero.frozen = false;
    }
  } else if (c.since_damage > 4.0f && !c.regen_off) {
    // Healing waits 4 s after the last damage, then 50 missing points take 2 s.
    c.health = std::min(c.health + 25.0f * dt, c.health_max);
  }

  // 5-6: whether she can act; the manned gun.
  bool able = hero.placed && !hero.seat && c.respawn_left <= 0;
  // At the manned gun she cannot act otherwise: able turns false, which stops a reload, her own
  // weapons and aiming.
  if (c.manned && !hero.seat && c.respawn_left <= 0) {
    if (in.fire == 1 && c.cooldown[0] <= 0 && c.manned->gun_ammo > 0) fire_manned_gun(c, ctx);
    able = false;
  }

  // 7: the weapon in her hands.
  if (in.weapon_slot == 0) {
    c.weapon = 0;
  } else if (in.weapon_slot != 255 && c.second_slot != kNoSecond) {
    // 255 means no choice this tick; any other nonzero number picks the single second weapon if
    // she has one.
    c.weapon = c.second_slot;
  }
  hero.launcher_ready = c.weapon == 1;
  if (c.weapon == 0) {
    hero.held_weapon = c.held.model.value_or(player::kDefaultPose);
    hero.held_hand = player::Hand::Right;
  } else {
    hero.held_weapon = c.second.model.value_or(assets::hash_name("rocket"));
    hero.held_hand = player::Hand::Left;
  }

  // 8-10: reload, the pending throw and bash.
  reload_stage(c, ctx, in, able, dt);
  if (c.throw_pending) {
    c.throw_delay -= dt;
    if (c.throw_delay <= 0) {
      // Cleared whether or not she can act, so a throw that comes due while she is down or seated
      // is dropped rather than kept for later.
      c.throw_pending = false;
      if (able) throw_explosive(hero, c, throwing_hand_point(ctx));
    }
  }
  if (c.bash_kind != kNoBash) {
    c.bash_delay -= dt;
    if (c.bash_delay <= 0) {
      // Copied before the field is cleared, since the blow still needs its kind.
      const std::uint8_t kind = c.bash_kind;
      c.bash_kind = kNoBash;
      if (able) melee_bash(c, ctx, kind);
    }
  }

  // 11-13: her weapons on foot and seated.
  if (able && !c.throw_pending && c.bash_kind == kNoBash && !hero.throwing && hero.action.kind == player::kNoAction) {
    on_foot_weapons(c, ctx, in);
  }
  seated_weapons(c, ctx, in);
  // Recorded even in ticks when her weapons were skipped, so a trigger held through a bash does
  // not count as a fresh press afterwards.
  c.fire_was_held = in.fire != 0;

  // 14-15: the lock-on (from last tick's aiming), then aiming.
  lock_on(c, ctx, dt);
  // aim_hold keeps the aim up for a while without the button.
  hero.aiming = able && !c.reloading && (in.aim != 0 || c.aim_hold > 0);

  // 16-21: the people's fire, delayed blasts, flares, projectiles, burning vehicles, fires.
  fire_people_shots(c, ctx);
  // Delayed blasts that come due add to this list before fly_projectiles receives it, so ageing
  // them must come first.
  std::vector<Impact> impacts;
  age_delayed_blasts(c.delayed_blasts, dt, impacts);
  step_flares(c, ctx.physics, dt);
  fly_projectiles(c, ctx, impacts, dt);
  step_burning_vehicles(c, ctx, dt);
  step_fires(c, dt);
}

}  // namespace kq::alpha::combat
