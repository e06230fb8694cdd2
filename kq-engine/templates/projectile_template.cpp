/*
 * Builds projectile and explosive records from the component classes in three ways. Two readers
 * return small damage tables. projectile_context gathers the views that read_projectile_template
 * needs to describe one entity, following its spawn and timer references through
 * read_combined_blast and read_blast. read_projectile_templates walks whole classes and builds
 * standalone entries that keep referenced ids without resolving their blasts. The paths use
 * different defaults and different rules for a missing radius or a fuse time, so a change to one
 * does not carry over to the others.
 */
#include "kq-engine/templates/projectile_template.hpp"

#include "kq-assets/archive/hash.hpp"
#include "kq-core/numeric.hpp"
#include "kq-engine/templates/keyed_tables.hpp"
#include "kq-engine/templates/row_steps.hpp"

namespace kq::engine {

namespace {

using assets::hash_name;

// The default replaces a missing value and not a stored 0, which matters where the default is 1.
float first_f32_or(const ClassView& view, std::uint32_t entity, std::uint32_t field, float d) {
  return view_first_f32(view, entity, field).value_or(d);
}

// A fuse read as the standalone entries read it: any finite time counts.
Fuse read_fuse(const ClassView& trigger_on_timer, const ClassView& timer_response,
               std::uint32_t entity) {
  Fuse fuse;
  auto time = view_first_f32(trigger_on_timer, entity, hash_name("time"));
  // Without a time there is no fuse, and the response is not even looked up.
  if (!time) return fuse;
  fuse.time = *time;
  auto response = view_first_u32(timer_response, entity, kSpawnGuidField);
  // A response of 0 is treated like a missing one; the fuse keeps its time and is marked as having
  // no response.
  if (response && *response != 0) {
    fuse.state = kFuseWithResponse;
    fuse.response = *response;
  } else {
    fuse.state = kFuseWithoutResponse;
  }
  return fuse;
}

std::optional<HomingTurn> read_homing(const ClassView& homing, std::uint32_t entity) {
  auto turn = view_first_f32(homing, entity, 0xCEFBC415);
  auto angle = view_first_f32(homing, entity, hash_name("MaxAngle"));
  // Homing needs both values. If either is missing the result is absent, so no caller sees a
  // half-filled turn.
  if (!turn || !angle) return std::nullopt;
  return HomingTurn{*turn, *angle};
}

// Turns a stored 0 into absence, so callers need a single test for having a key.
std::optional<std::uint32_t> nonzero_damage_key(const ClassView& damage_key,
                                                std::uint32_t entity) {
  auto key = view_first_u32(damage_key, entity, hash_name("DamageKey"));
  if (key && *key != 0) return key;
  return std::nullopt;
}

}  // namespace

EntityMap<ExplosiveTemplate> read_explosive_templates(const assets::ComponentDb& db) {
  const auto keys = read_damage_key_table(db);
  const ClassView view = class_view_by_name(db, "Explosive");
  EntityMap<ExplosiveTemplate> out;
  // Every entity in the view gets an entry, with 0 for each missing number. This differs from the
  // standalone entries below, where an explosive without a radius is dropped.
  for (const auto& [id, rows] : view.rows) {
    ExplosiveTemplate t;
    t.radius = first_f32_or(view, id, hash_name("radius"), 0.0f);
    t.damage = first_f32_or(view, id, hash_name("Damage"), 0.0f);
    t.min_damage = first_f32_or(view, id, hash_name("minDamage"), 0.0f);
    // damage_key keeps its default when the entity has no entry in the key table, which was read
    // once before the loop.
    if (auto k = keys.find(id); k != keys.end()) t.damage_key = k->second;
    out.emplace(id, t);
  }
  return out;
}

EntityMap<ProjectilePhysicsTemplate> read_projectile_physics_templates(
    const assets::ComponentDb& db) {
  const auto keys = read_damage_key_table(db);
  const ClassView view = class_view_by_name(db, "ProjectilePhysics");
  EntityMap<ProjectilePhysicsTemplate> out;
  // As with the explosives above, an entity without a damage value still gets an entry, with
  // damage 0.
  for (const auto& [id, rows] : view.rows) {
    ProjectilePhysicsTemplate t;
    t.damage = first_f32_or(view, id, hash_name("Damage"), 0.0f);
    if (auto k = keys.find(id); k != keys.end()) t.damage_key = k->second;
    out.emplace(id, t);
  }
  return out;
}

// Looks up the views once, so that one context can serve many calls of read_projectile_template.
// Those calls take it as const and do not change it.
ProjectileContext projectile_context(const assets::ComponentDb& db) {
  ProjectileContext ctx;
  ctx.controller_velocity = class_view_by_name(db, "ControllerVelocity");
  ctx.projectile_physics = class_view_by_name(db, "ProjectilePhysics");
  ctx.damage_key = class_view_by_name(db, "DamageKey");
  ctx.spawn_on_death = class_view_by_name(db, "SpawnOnDeath");
  ctx.timer_response = class_view_by_name(db, "TimerResponse");
  ctx.trigger_on_timer = class_view_by_name(db, "TriggerOnTimer");
  ctx.explosive = class_view_by_name(db, "Explosive");
  ctx.homing_projectile = class_view_by_name(db, "HomingProjectile");
  ctx.sticky = class_view_by_name(db, "Sticky");
  ctx.stimulus = class_view_by_name(db, "Stimulus");
  ctx.physical_link = class_view_by_name(db, "PhysicalLink");
  ctx.models = assets::read_component_map(db, "ModelName");
  return ctx;
}

BlastTemplate read_blast(const ProjectileContext& ctx, std::uint32_t entity) {
  BlastTemplate b;
  b.entity = entity;
  auto radius = view_first_f32(ctx.explosive, entity, hash_name("Radius"));
  // The radius decides whether there is a blast at all. Without it just the entity is filled in,
  // and the unchanged state is what read_combined_blast tests to discard the result.
  if (!radius) return b;
  b.radius = *radius;
  b.damage = first_f32_or(ctx.explosive, entity, hash_name("Damage"), 0.0f);
  b.min_damage = first_f32_or(ctx.explosive, entity, hash_name("MinDamage"), 0.0f);
  b.max_force = first_f32_or(ctx.explosive, entity, hash_name("MaxForce"), 0.0f);
  if (auto key = nonzero_damage_key(ctx.damage_key, entity)) {
    b.state = kBlastWithKey;
    b.damage_key = *key;
  } else {
    b.state = kBlastWithoutKey;
  }
  return b;
}

// Merges the entity's own blast with those of the entities it links to directly; links of linked
// entities are not followed. Shape and damage are picked separately: an own blast of radius 5 and
// damage 100 with a linked one of radius 8 and damage 40 gives radius 8 and damage 100.
BlastTemplate read_combined_blast(const ProjectileContext& ctx, std::uint32_t entity) {
  std::vector<BlastTemplate> candidates;
  // The own blast goes in first and linked ones follow in row order, which matters because equal
  // radii are settled by position.
  if (auto own = read_blast(ctx, entity); own.state != kNoBlast) candidates.push_back(own);
  for (Row row : view_rows(ctx.physical_link, entity)) {
    auto linked = view_read_u32(ctx.physical_link, row, kLinkField);
    if (!linked) continue;
    if (auto b = read_blast(ctx, *linked); b.state != kNoBlast) candidates.push_back(b);
  }
  BlastTemplate out;
  // The result carries the entity that was asked for, even if a linked entity supplies the values.
  out.entity = entity;
  if (candidates.empty()) return out;
  // Points into the vector, so nothing may be added to candidates from here on.
  const BlastTemplate* chosen = &candidates.front();
  float damage = candidates.front().damage;
  for (const auto& c : candidates) {
    // The later of equal radii wins; -0.0 counts below +0.0.
    if (total_cmp(c.radius, chosen->radius) >= 0) chosen = &c;
    damage = nan_max(damage, c.damage);
  }
  out.state = chosen->state;
  out.damage_key = chosen->damage_key;
  out.radius = chosen->radius;
  out.min_damage = chosen->min_damage;
  out.max_force = chosen->max_force;
  out.damage = damage;
  // A non-zero key on the entity itself replaces the key of the chosen blast. Otherwise the chosen
  // blast's key and state stand, even if they came from a linked entity.
  if (auto key = nonzero_damage_key(ctx.damage_key, entity)) {
    out.state = kBlastWithKey;
    out.damage_key = *key;
  }
  return out;
}

// Collects everything about one projectile. Missing components do not make it fail; they leave
// defaults, so the caller always gets a record for the entity.
ProjectileTemplate read_projectile_template(const ProjectileContext& ctx, std::uint32_t entity) {
  ProjectileTemplate p;
  p.entity = entity;
  // Until a blast is resolved, both blasts name the projectile itself. Once resolved, they name
  // the spawned or response entity instead.
  p.on_death.entity = entity;
  p.on_timer.entity = entity;

  if (auto spawn = view_first_u32(ctx.spawn_on_death, entity, kSpawnGuidField);
      spawn && *spawn != 0) {
    // The blast belongs to the spawned object, so its explosive data, links and damage key are
    // read from that object and not from the projectile.
    p.on_death = read_combined_blast(ctx, *spawn);
  }
  // The ammunition's fuse needs a time above zero, unlike the standalone entries.
  auto time = view_first_f32(ctx.trigger_on_timer, entity, hash_name("time"));
  // A NaN time fails this comparison too, and then neither the response nor the timer blast is
  // read.
  if (time && *time > 0.0f) {
    p.fuse_time = *time;
    auto response = view_first_u32(ctx.timer_response, entity, kSpawnGuidField);
    if (response && *response != 0) {
      p.fuse_state = kFuseWithResponse;
      p.fuse_response = *response;
      p.on_timer = read_combined_blast(ctx, *response);
    } else {
      p.fuse_state = kFuseWithoutResponse;
    }
  }

  p.homing = read_homing(ctx.homing_projectile, entity);

  const ClassView& cv = ctx.controller_velocity;
  p.velocity = first_f32_or(cv, entity, hash_name("Velocity"), 0.0f);
  p.max_velocity = first_f32_or(cv, entity, hash_name("MaxVelocity"), 0.0f);
  // The default of 1 differs from the two velocities, which fall back to 0.
  p.human_boost = first_f32_or(cv, entity, 0xF3F6F0A9, 1.0f);

  const ClassView& pp = ctx.projectile_physics;
  // A missing gravity scale becomes 0 here, while the standalone entries use 1.
  p.gravity_scale = first_f32_or(pp, entity, hash_name("GravityScale"), 0.0f);
  p.damage = first_f32_or(pp, entity, hash_name("Damage"), 0.0f);
  p.min_damage = first_f32_or(pp, entity, 0x33F1FB12, 0.0f);
  p.falloff_start = first_f32_or(pp, entity, 0xE184B8A0, 0.0f);
  p.falloff_end = first_f32_or(pp, entity, 0x1D987340, 0.0f);
  p.falloff_fraction = first_f32_or(pp, entity, 0xD6988C68, 1.0f);
  // Zero, negative and NaN values are ignored, leaving the multiplier at its default.
  if (auto hero = view_first_f32(pp, entity, 0x085881B0); hero && *hero > 0.0f) {
    p.hero_multiplier = *hero;
  }

  p.damage_key = nonzero_damage_key(ctx.damage_key, entity);
  if (auto m = ctx.models.find(entity); m != ctx.models.end() && m->second != 0) {
    p.model = m->second;
  }
  // Having a row is enough; no field of the class is read.
  p.sticky = view_rows(ctx.sticky, entity).empty() ? 0 : 1;
  return p;
}

namespace {

// The views of the standalone projectile and explosive classes.
struct StandaloneViews {
  // The order of these members is the order of the initialisers in read_projectile_templates. They
  // all have the same type, so swapping two would still compile and silently read the wrong class.
  ClassView controller_velocity;
  ClassView projectile_physics;
  ClassView homing_projectile;
  ClassView model_name;
  ClassView spawn_on_death;
  ClassView trigger_on_timer;
  ClassView timer_response;
  ClassView explosive;
  ClassView camera_shake;
  ClassView physical_link;
};

// Fills one standalone entry. The class rows that led here are not passed on, because the values
// are looked up again by id across several views.
void fold_projectile_entry_rows(const StandaloneViews& v, std::uint32_t id,
                                EntityMap<ProjectileEntry>& out) {
  ProjectileEntry e;
  if (auto m = view_first_u32(v.model_name, id, hash_name("model")); m && *m != 0) e.model = m;
  e.velocity = first_f32_or(v.controller_velocity, id, hash_name("Velocity"), 0.0f);
  e.max_velocity = first_f32_or(v.controller_velocity, id, hash_name("MaxVelocity"), 0.0f);
  e.gravity_scale = first_f32_or(v.projectile_physics, id, hash_name("GravityScale"), 1.0f);
  e.damage = first_f32_or(v.projectile_physics, id, hash_name("Damage"), 0.0f);
  e.homing = read_homing(v.homing_projectile, id);
  // Keeps the whole list of spawned ids, whereas read_projectile_template follows just the first
  // one.
  e.on_death = collect_row_field_ids(v.spawn_on_death, view_rows(v.spawn_on_death, id));
  e.fuse = read_fuse(v.trigger_on_timer, v.timer_response, id);
  out.insert_or_assign(id, std::move(e));
}

void fold_explosive_entry_rows(const StandaloneViews& v, std::uint32_t id,
                               EntityMap<ExplosiveEntry>& out) {
  auto radius = view_first_f32(v.explosive, id, hash_name("Radius"));
  // No radius means no entry, so every explosive in the output has a stored radius.
  if (!radius) return;
  ExplosiveEntry e;
  e.radius = *radius;
  e.damage = first_f32_or(v.explosive, id, hash_name("Damage"), 0.0f);
  e.min_damage = first_f32_or(v.explosive, id, hash_name("MinDamage"), 0.0f);
  e.max_force = first_f32_or(v.explosive, id, hash_name("MaxForce"), 0.0f);
  auto amplitude = view_first_f32(v.camera_shake, id, hash_name("Amplitude"));
  auto duration = view_first_f32(v.camera_shake, id, hash_name("duration"));
  // The shake is set when both values exist; an amplitude without a duration is dropped.
  if (amplitude && duration) e.camera_shake = CameraShake{*amplitude, *duration};
  // Linked effects are kept as a list and not merged into this entry's radius or damage, unlike in
  // read_combined_blast.
  e.linked = projectile_effect_rows(v.physical_link, view_rows(v.physical_link, id));
  e.fuse = read_fuse(v.trigger_on_timer, v.timer_response, id);
  out.insert_or_assign(id, std::move(e));
}

}  // namespace

ProjectileTemplateTables read_projectile_templates(const assets::ComponentDb& db) {
  StandaloneViews v{
      class_view_by_name(db, "ControllerVelocity"), class_view_by_name(db, "ProjectilePhysics"),
      class_view_by_name(db, "HomingProjectile"),   class_view_by_name(db, "ModelName"),
      class_view_by_name(db, "SpawnOnDeath"),       class_view_by_name(db, "TriggerOnTimer"),
      class_view_by_name(db, "TimerResponse"),      class_view_by_name(db, "Explosive"),
      class_view_by_name(db, "CameraShake"),        class_view_by_name(db, "PhysicalLink")};
  ProjectileTemplateTables out;
  // Having projectile physics rows is what makes an entity a projectile here, and explosive rows
  // make it an explosive. An entity with both can appear in both maps.
  for (const auto& [id, rows] : v.projectile_physics.rows) {
    if (!rows.empty()) fold_projectile_entry_rows(v, id, out.projectiles);
  }
  for (const auto& [id, rows] : v.explosive.rows) {
    if (!rows.empty()) fold_explosive_entry_rows(v, id, out.explosives);
  }
  return out;
}

}  // namespace kq::engine
