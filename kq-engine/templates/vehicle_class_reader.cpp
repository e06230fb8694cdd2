/*
 * Builds the physics templates of all vehicles in one component database. It looks up the class
 * views once, collects the ids of entities that have a row in one of six vehicle classes, and
 * reads each id through the bundled views. The remaining classes only supply details and do not
 * make an entity a vehicle.
 */
#include "kq-engine/templates/vehicle_class_reader.hpp"

#include <algorithm>

#include "kq-engine/templates/row_steps.hpp"

namespace kq::engine {

// Each id gets an entry, since nothing is filtered here. A repeated id would be read again and the
// second result discarded, because `emplace` keeps the first.
EntityMap<VehiclePhysicsTemplate> collect_vehicle_templates(std::span<const std::uint32_t> ids,
                                                           const VehicleClassViews& views) {
  EntityMap<VehiclePhysicsTemplate> out;
  if (!ids.empty()) out.reserve(ids.size());
  for (std::uint32_t id : ids) out.emplace(id, read_vehicle_physics(views, id));
  return out;
}

// `modifiers` is passed on as received, without a null check here.
EntityMap<VehiclePhysicsTemplate> read_vehicle_physics_kinds(const assets::ComponentDb& db,
                                                            const ModifierTable* modifiers) {
  const ClassView tank = class_view_by_name(db, "_TankPhysics");
  const ClassView car = class_view_by_name(db, "_CarPhysicsV2");
  const ClassView boat = class_view_by_name(db, "_BoatPhysics");
  const ClassView turret = class_view_by_name(db, "Turret");
  const ClassView tank_camera = class_view_by_name(db, "CameraTank");
  const ClassView physical_link = class_view_by_name(db, "PhysicalLink");
  const ClassView health = class_view_by_name(db, "Health");
  const ClassView object_hint = class_view_by_name(db, "ObjectHint");
  const ClassView explosion_fudge = class_view_by_name(db, "ExplosionFudge");
  const ClassView tick_damage = class_view_by_name(db, "TickDamage");
  const ClassView modifier_key = class_view_by_name(db, "ModifierKey");
  const ClassView helicopter = class_view_by_name(db, "_HelicopterPhysics");
  const ClassView helicopter_camera = class_view_by_name(db, "CameraHelicopter");
  const ClassView weapon_base = class_view_by_name(db, "WeaponProjectileBase");
  const ClassView weapon_effects = class_view_by_name(db, "WeaponEffects");
  const ClassView sound_effect = class_view_by_name(db, "SoundEffect");
  const ClassView controller_velocity = class_view_by_name(db, "ControllerVelocity");
  const ClassView projectile_physics = class_view_by_name(db, "ProjectilePhysics");
  const ClassView red_effect = class_view_by_name(db, "RedEffectComponent");

  // These classes decide what counts as a vehicle; a new kind has to be added here as well as to
  // the views, or entities having only that class are never read.
  const ClassView* kinds[] = {&tank, &car, &boat, &helicopter, &turret, &tank_camera};
  auto ids = vehicle_kind_rows_step(kinds);
  // An entity with both a tank physics row and a tank camera row appears twice. Sorting brings the
  // repeats together for `std::unique` and gives the ascending order that
  // `collect_vehicle_templates` expects.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  // Filled by position, so the order must match the declaration of `VehicleClassViews`. Most
  // entries share one type, and swapping two of them would still compile while reading fields from
  // the wrong class.
  const VehicleClassViews views{tank,
                                car,
                                boat,
                                helicopter,
                                health,
                                object_hint,
                                explosion_fudge,
                                tick_damage,
                                modifier_key,
                                modifiers,
                                turret,
                                tank_camera,
                                physical_link,
                                {weapon_base, weapon_effects, sound_effect, controller_velocity,
                                 projectile_physics, red_effect},
                                helicopter_camera};
  return collect_vehicle_templates(ids, views);
}

}  // namespace kq::engine
