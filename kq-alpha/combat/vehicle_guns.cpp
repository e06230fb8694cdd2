/*
 * Turns a fire request from the hero's vehicle into hit tests, projectiles, effects, sounds and
 * cooldowns. fire_vehicle_mount answers for the gun group in combat.vehicle_gun_group, and its
 * false result hands the request to fire_vehicle_gun, which picks between the vehicle's cannon,
 * the weapon on a free mount and fixed built-in bullets. Both work out a muzzle point M, the point
 * T under her aim and a direction D, then share the bullet helper. Cooldowns are set here but not
 * tested, so a call that gets past the early returns fires at once.
 */
#include "kq-alpha/combat/vehicle_guns.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/combat/blasts.hpp"
#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/combat/explosions.hpp"
#include "kq-alpha/combat/gunfire.hpp"
#include "kq-alpha/combat/hero_weapons.hpp"
#include "kq-alpha/combat/muzzle.hpp"
#include "kq-alpha/combat/shots.hpp"
#include "kq-alpha/combat/vehicle_damage.hpp"
#include "kq-alpha/player/hero_actions.hpp"
#include "kq-alpha/traffic/vehicle_queries.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/templates/weapon_lookup.hpp"

namespace kq::alpha::combat {

namespace {

std::string_view fire_kind_name(FireKind k) {
  switch (k) {
    case FireKind::Round: return "Round";
    case FireKind::Straight: return "Straight";
    case FireKind::Lobbed: return "Lobbed";
    default: return "Homing";
  }
}

// The ray starts at her aim, not at the gun, so callers aim from their own muzzle at the point
// returned here. When the ray meets nothing, the point lies 500 along it, which still gives the
// gun a direction to converge on.
Vec3 aim_point(CombatContext& ctx, std::uint32_t body) {
  const AimRay ray = hero_aim_ray(ctx.hero);
  const PersonHit hit = shot_hits_person(ctx.physics, ctx.people, ray.origin, ray.direction, 500.0f, std::nullopt, body);
  return ray.origin + ray.direction * (hit.kind == HitKind::Nothing ? 500.0f : hit.distance);
}

// The third column is the matrix's Z axis, the same axis fire_vehicle_gun takes as a gun's
// direction when there is no turret.
Vec3 forward_of(const engine::Mat4& m) { return engine::normalize_or_zero(Vec3(m[2])); }

// A mounted gun's bullets from M along D: n hit tests, then one flash and sound.
void fire_mounted_bullets(HeroCombat& combat, CombatContext& ctx, const traffic::MountPlace& mount,
                          std::uint32_t body, const Vec3& m, const Vec3& d, std::uint32_t n) {
  const engine::WeaponTemplate& weapon = *mount.weapon;
  const engine::ProjectileTemplate& ammo = weapon.projectile;
  // Each bullet gets its own hit test along the same line, without spread, so a weapon with 8
  // bullets a shot can charge the same target 8 times.
  for (std::uint32_t i = 0; i < n; ++i) {
    const PersonHit hit = shot_hits_person(ctx.physics, ctx.people, m, d, 500.0f, std::nullopt, body);
    // A miss counts as a hit at 500, so the tracer still has an end point.
    const float h = hit.kind == HitKind::Nothing ? 500.0f : hit.distance;
    const Vec3 e = m + d * h;
    queue_timed_effect(combat, {EffectKind::Tracer, m, e}, 0.07f);
    const float damage = engine::damage_at_distance(ammo, h);
    if (hit.kind == HitKind::Person) {
      if (damage_person(ctx.people, hit.index, combat, ctx.modifiers, damage, ammo.hero_multiplier, ammo.damage_key,
                        2.0f * d)) {
        combat.game_events.push_back(engine::VoiceReaction::Kill);
      }
    } else if (hit.kind == HitKind::World) {
      const bool large = ammo.damage_key != kBullet;
      // H is passed as the search distance, so the vehicle search goes no farther than the surface
      // this bullet struck.
      shot_hits_vehicle(combat, ctx.physics, ctx.vehicles, ctx.modifiers, damage, m, d, h, large, body);
      // Barrels take the bullet's damage scaled by 34/6: a bullet worth 6 at this distance does 34
      // to them, one worth 15 does 85.
      damage_barrels_at(combat, ctx.explosive_props, damage * 34.0f / 6.0f, e);
    }
  }
  const auto breech = mount.breech ? breech_point(ctx.weapons, weapon.model, m, d) : std::nullopt;
  shot_flash_and_sound(combat, mount.muzzle, 0.45f, m, breech, d, false, 0);
}

// What a mounted gun fires by its kind: bullets, a shell toward T, or a rocket along D.
void fire_mounted_weapon(HeroCombat& combat, CombatContext& ctx, const traffic::MountPlace& mount,
                         std::uint32_t body, const Vec3& m, const Vec3& d, const Vec3& t) {
  const engine::WeaponTemplate& weapon = *mount.weapon;
  const engine::ProjectileTemplate& ammo = weapon.projectile;
  const FireKind kind = fire_kind_of(weapon);
  if (kind == FireKind::Round) {
    fire_mounted_bullets(combat, ctx, mount, body, m, d, std::max<std::uint32_t>(weapon.bullets_per_shot, 1));
  } else if (kind == FireKind::Lobbed) {
    const float speed = std::max(ammo.velocity, 1.0f);
    // A lobbed shell is launched to come down at T. When no arc at this speed is found it leaves
    // straight along D instead. The speed is at least 1, so a velocity of 0 in the data still
    // gives a moving shell.
    const Vec3 v = ballistic_launch(m, t, speed).value_or(d * speed);
    combat.projectiles.push_back(projectile::Shell{rounds_blast(ammo), m, v, 0.0f});
    combat.sounds.push_back(keyed_sound(sound::kGrenadeLaunch, weapon.sound_effect, m));
  } else {
    // Every kind other than Round and Lobbed ends here, so a Homing weapon fires the same rocket
    // along D as a Straight one. The shooter's body travels with the rocket to tell whose shot it
    // is.
    projectile::Rocket r;
    r.from_vehicle = 1;
    r.shooter_vehicle = body;
    r.damage_class = ammo.damage_key;
    r.blast = rounds_blast(ammo);
    r.position = m;
    r.velocity = d * std::max(ammo.velocity, 1.0f);
    combat.projectiles.push_back(r);
    queue_timed_effect(combat, {EffectKind::MuzzleFlash, m, d, 0.45f}, 0.05f);
    combat.sounds.push_back(keyed_sound(sound::kRocketLaunch, weapon.sound_effect, m));
  }
}

// Works like one mounted bullet, but with fixed damage that does not fall with distance: 45 to a
// person, 15 to a vehicle and 45 to barrels. It alarms the people nearby itself, while
// fire_mounted_bullets leaves that to its callers.
void fire_built_in_gun(HeroCombat& combat, CombatContext& ctx, std::uint32_t body, const Vec3& m, const Vec3& d) {
  const PersonHit hit = shot_hits_person(ctx.physics, ctx.people, m, d, 500.0f, std::nullopt, body);
  const float h = hit.kind == HitKind::Nothing ? 500.0f : hit.distance;
  const Vec3 e = m + d * h;
  queue_timed_effect(combat, {EffectKind::Tracer, m, e}, 0.07f);
  shot_flash_and_sound(combat, MuzzleRecord{}, 0.45f, m, std::nullopt, d, false, 0);
  if (hit.kind == HitKind::Person) {
    npc::PersonState& p = ctx.people[hit.index];
    // Read before the hit, because hit_person gets the person by reference and may change it. Only
    // a hostile person raises the Kill reaction, though every person hit adds to people_hits.
    const bool hostile = p.hostile != 0;
    if (player::hit_person(p, 45.0f, 2.0f * d) && hostile) combat.game_events.push_back(engine::VoiceReaction::Kill);
    combat.people_hits += 1;
  } else if (hit.kind == HitKind::World) {
    shot_hits_vehicle(combat, ctx.physics, ctx.vehicles, ctx.modifiers, 15.0f, m, d, h, true, body);
    damage_barrels_at(combat, ctx.explosive_props, 45.0f, e);
  }
  alarm_people_near(ctx.people, m);
}

}  // namespace

// The limit is strict: a launcher at 119 a minute counts, one at 120 does not. fire_vehicle_gun
// tests the same 120 for its slow launcher, so the two must change together, or fire_vehicle_mount
// would step aside for a cannon that is not fired.
bool has_cannon(const traffic::VehicleInPlay& v) {
  return v.own_gun && (v.kind == "tank" || (v.own_launcher && v.own_launcher->rate < 120.0f));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> launcher_rounds_left(const traffic::VehicleInPlay& v) {
  if (!has_cannon(v)) return std::nullopt;
  const scene::FreeMount free = scene::find_free_mount(v.mounts);
  const auto* found = std::get_if<scene::MountFound>(&free);
  if (!found) return std::nullopt;
  const traffic::MountPlace& m = v.mounts[found->mount];
  // A capacity of 0 gives no count at all, which fire_vehicle_gun takes as leave to fire without
  // counting. A result of 0 rounds, by contrast, stops the shot.
  if (m.clip_capacity == 0) return std::nullopt;
  // The values are unsigned, so the comparison comes first: capacity 4 with 5 used gives 0 instead
  // of wrapping to a huge number.
  return std::pair{found->mount, m.clip_capacity > m.rounds_used ? m.clip_capacity - m.rounds_used : 0u};
}

bool fire_vehicle_mount(HeroCombat& combat, CombatContext& ctx, std::uint32_t index, std::uint32_t gun) {
  if (index >= ctx.vehicles.size()) return false;
  traffic::VehicleInPlay& v = ctx.vehicles[index];
  const std::vector<std::uint32_t> groups = seat_gun_groups(v.mounts);
  if (combat.vehicle_gun_group >= groups.size()) return false;
  const std::uint32_t seat = groups[combat.vehicle_gun_group];
  // On a vehicle with a cannon, group 0 belongs to the vehicle's own gun, so its mounts are passed
  // over here and can fire only through fire_vehicle_gun.
  if (combat.vehicle_gun_group == 0 && has_cannon(v)) return false;
  const auto mount_it = std::find_if(v.mounts.begin(), v.mounts.end(), [&](const traffic::MountPlace& m) {
    return m.seat_key == seat && m.gun == gun && m.weapon;
  });
  if (mount_it == v.mounts.end()) return false;
  // True from here on, because a mounted gun did answer: false would let the vehicle's own gun
  // fire in its place.
  if (!v.body || v.wrecked) return true;
  const auto transform = engine::vehicle_matrix(ctx.physics, *v.body);
  if (!transform) return true;
  const traffic::MountPlace& mount = *mount_it;
  const engine::WeaponTemplate& weapon = *mount.weapon;

  const std::uint32_t count = std::max<std::uint32_t>(static_cast<std::uint32_t>(mount.hardpoints.size()), 1);
  // Successive shots take the hardpoints in turn: with 2 of them, shots 0, 1, 2 leave from 0, 1,
  // 0. The count is at least 1 to keep the remainder defined, and a mount without hardpoints then
  // gets no node. The counter lives in combat, so it runs on across mounts.
  const std::uint32_t h = combat.vehicle_shots % count;
  combat.vehicle_shots += 1;
  const std::optional<std::uint32_t> node = h < mount.hardpoints.size() ? mount.hardpoints[h] : std::nullopt;
  Vec3 local{0, 0, 0};
  const engine::DrivableRig* rig = v.rig.get();
  if (node && rig && *node < rig->rest_matrices.size()) {
    local = Vec3(rig->rest_matrices[*node][3]);
    if (*node < rig->turret_nodes.size() && rig->turret_nodes[*node] != 0) {
      // The rest matrix knows nothing of the turret's turn, so a node on the turret is swung by
      // the current yaw. Pitch is not applied to it.
      local = Vec3(engine::turret_yaw_matrix(*rig, v.turret_yaw) * glm::vec4(local, 1.0f));
    }
  } else if (rig && rig->turret_pivot) {
    if (auto g = engine::turret_gun_matrix(*rig, v.turret_yaw, v.turret_pitch)) local = g->first;
  } else {
    // With neither a usable node nor a turret, the shot leaves from the front face of the model
    // box, centred across and at half height.
    local = {0, (v.model_box.min[1] + v.model_box.max[1]) / 2, v.model_box.max[2]};
  }
  const Vec3 m = Vec3(*transform * glm::vec4(local, 1.0f));
  const Vec3 t = aim_point(ctx, *v.body);
  Vec3 d = engine::normalize_or_zero(t - m);
  // D is zero when the aim point falls on the muzzle itself; the vehicle's forward direction
  // stands in so the shot still goes somewhere.
  if (glm::dot(d, d) == 0) d = forward_of(*transform);

  // The counter was raised above, so 1 means the first shot, and the line is not logged for every
  // round.
  if (combat.vehicle_shots == 1) {
    const engine::ProjectileTemplate& ammo = weapon.projectile;
    const FireKind kind = fire_kind_of(weapon);
    const Blast blast = rounds_blast(ammo);
    std::string blast_text = "None";
    if (kind != FireKind::Round && blast.state != engine::kNoBlast) {
      blast_text = kq::format("Some(({}, {}))", blast.radius, blast.damage);
    }
    std::string node_text = node ? kq::format("Some({})", *node) : std::string("None");
    log_line(kq::format("vehicle fire: {} ({}, {:.0} a minute) from node {} at [{:.2}, {:.2}, {:.2}], {} hardpoints, ammo "
                        "{:.0} m/s {}",
                        weapon.name, fire_kind_name(kind), weapon.rate_of_fire, node_text, m.x, m.y, m.z,
                        mount.hardpoints.size(), ammo.velocity, blast_text));
  }
  // Seconds between shots from rounds a minute: 600 gives 0.1 s. Gun 0 has its own slot, and any
  // higher gun number shares slot 1.
  combat.cooldown[std::min<std::uint32_t>(gun, 1)] = 60.0f / std::max(weapon.rate_of_fire, 1.0f);
  fire_mounted_weapon(combat, ctx, mount, *v.body, m, d, t);
  alarm_people_near(ctx.people, m);
  return true;
}

void fire_vehicle_gun(HeroCombat& combat, CombatContext& ctx, std::uint32_t index, std::uint32_t gun) {
  if (index >= ctx.vehicles.size()) return;
  traffic::VehicleInPlay& v = ctx.vehicles[index];
  if (!v.body || !v.own_gun || v.wrecked) return;
  const bool tank = v.kind == "tank";
  const auto& launcher = v.own_launcher;
  const bool slow_launcher = launcher && launcher->rate < 120.0f;
  // L: the request goes to the vehicle's launcher (or, for the second gun, its machine gun).
  bool launcher_shot = false;
  // For a tank, gun 0 is the cannon, limited by the clip only when it has launcher data, and gun 1
  // goes on to the mount or built-in gun. On other vehicles gun 1 needs a slow launcher, and gun 0
  // fires the launcher only if it is slow, else bullets.
  if (tank) {
    launcher_shot = true;
    if (gun == 0 && launcher && v.rounds_fired >= launcher->clip_capacity) return;
  } else if (gun == 1) {
    if (!slow_launcher) return;
    launcher_shot = true;
  } else if (launcher) {
    launcher_shot = slow_launcher;
    if (launcher_shot && v.rounds_fired >= launcher->clip_capacity) return;
  }

  const auto transform = engine::vehicle_matrix(ctx.physics, *v.body);
  if (!transform) return;
  const scene::FreeMount free = scene::find_free_mount(v.mounts);
  const traffic::MountPlace* mount = nullptr;
  if (const auto* found = std::get_if<scene::MountFound>(&free)) {
    mount = &v.mounts[found->mount];
    if (!mount->weapon) mount = nullptr;
  } else if (std::holds_alternative<scene::NoMountFree>(free)) {
    // With no mount free, only the cannon shot may go on, since it does not use a mount. A mount
    // found without a weapon is different: it is treated as no mount, and the built-in gun fires.
    if (!(gun == 0 && launcher_shot)) return;
  }

  Vec3 m_local = v.own_gun_point;
  Vec3 a_local{0, 0, 1};
  const engine::DrivableRig* rig = v.rig.get();
  std::optional<std::pair<Vec3, Vec3>> turret;
  if (rig && rig->turret_pivot) turret = engine::turret_gun_matrix(*rig, v.turret_yaw, v.turret_pitch);
  if (turret) {
    m_local = turret->first;
    a_local = turret->second;
  }
  const Vec3 m = Vec3(*transform * glm::vec4(m_local, 1.0f));
  // The 0 in the fourth place keeps the vehicle's position out of a direction; the muzzle point
  // above needs the 1.
  const Vec3 a = engine::normalize_or_zero(Vec3(*transform * glm::vec4(a_local, 0.0f)));
  const Vec3 t = aim_point(ctx, *v.body);
  const Vec3 to_t = engine::normalize_or_zero(t - m);
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN, hence
  // the clamp.
  const float angle = std::acos(std::clamp(glm::dot(a, to_t), -1.0f, 1.0f));
  // Shots bend to the aim point only within 0.06 radians, about 3.4 degrees, of the barrel. Beyond
  // that they follow the barrel, so a turret still turning does not fire sideways.
  const Vec3 d = glm::dot(to_t, to_t) > 0 && angle <= 0.06f ? to_t : a;

  if (gun == 0 && launcher_shot) {
    combat.cooldown[0] = launcher ? 60.0f / std::max(launcher->rate, 1.0f) : 2.5f;
    projectile::Rocket r;
    r.from_vehicle = 1;
    r.shooter_vehicle = *v.body;
    r.blast = default_blast();
    r.position = m;
    r.velocity = d * (launcher ? std::max(launcher->speed, 1.0f) : 150.0f);
    r.streak = true;
    combat.projectiles.push_back(r);
    // Counts the cannon's own rounds, apart from rounds_used on a mount, and is what the clip
    // checks at the top compare.
    v.rounds_fired += 1;
    const float flash = launcher && launcher->flash_time ? *launcher->flash_time : 0.3f;
    queue_timed_effect(combat, {EffectKind::MuzzleFlash, m, d, 5.0f}, flash);
    queue_fire_light(combat, m + 0.8f * d, 1.6f, flash);
    queue_smoke(combat, m + 1.5f * d, 1.5f, 1.5f);
    queue_named_cue(combat, "Muzzle Flash (RR)", m + 0.8f * d);
    std::optional<std::uint32_t> key;
    if (launcher) {
      if (auto it = combat.muzzle_records.find(launcher->muzzle_key); it != combat.muzzle_records.end()) {
        key = it->second.sound;
      }
    }
    combat.sounds.push_back(keyed_sound(sound::kTankShot, key, m));
    alarm_people_near(ctx.people, m);
    return;
  }
  if (gun == 1 && launcher_shot) {
    if (!mount) {
      combat.cooldown[1] = 0.1333f;
      fire_built_in_gun(combat, ctx, *v.body, m, d);
      return;
    }
    // Every path with gun 1 and launcher_shot set satisfies has_cannon, so no count here means a
    // capacity of 0. An empty mount returns before any cooldown is set.
    if (auto left = launcher_rounds_left(v)) {
      if (left->second == 0) return;
      v.mounts[left->first].rounds_used += 1;
    }
  } else if (!mount) {
    combat.cooldown[std::min<std::uint32_t>(gun, 1)] = gun == 0 ? 0.09f : 0.1333f;
    fire_built_in_gun(combat, ctx, *v.body, m, d);
    return;
  }
  const float rate = mount->weapon->rate_of_fire;
  // A rate of 0 in the data would leave the gun cooling down for ever.
  combat.cooldown[std::min<std::uint32_t>(gun, 1)] = 60.0f / std::max(rate, 1.0f);
  // One bullet a call, whatever the weapon's bullets_per_shot says; fire_vehicle_mount does use
  // that number.
  fire_mounted_bullets(combat, ctx, *mount, *v.body, m, d, 1);
  alarm_people_near(ctx.people, m);
}

}  // namespace kq::alpha::combat
