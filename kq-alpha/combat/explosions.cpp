/*
 * Applies one explosion to people, explosive props, the hero and vehicles, in that order, working
 * directly on the state in the combat context. A default blast follows fixed distances and
 * amounts; other blasts take their radius, falloff and damage key from a template. Effects are
 * queued first, while hostile kills collect in one flag, so a blast raises at most one kill event
 * before the closing alarm. Bullets wear the same props down through their health instead.
 */
#include "kq-alpha/combat/explosions.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/combat/blasts.hpp"
#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/combat/hero_damage.hpp"
#include "kq-alpha/combat/vehicle_damage.hpp"
#include "kq-alpha/traffic/vehicle_queries.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/model/damage_modifiers.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/templates/weapon_lookup.hpp"

namespace kq::alpha::combat {

namespace {

Vec3 prop_at(const scene::ExplosiveProp& p) { return {p.position[0], p.position[1], p.position[2]}; }

}  // namespace

void explode_explosive(CombatContext& ctx, HeroCombat& combat, const Vec3& point, const Blast& blast,
                       std::optional<std::uint32_t> weak_class) {
  const bool grenade = is_default_blast(blast);
  // The floor of 0.5 keeps the divisions by reach defined when a template's radius is 0.
  const float reach = std::max(blast.radius, 0.5f);
  const std::optional<std::uint32_t> key =
      blast.state == engine::kBlastWithKey ? std::optional<std::uint32_t>(blast.damage_key) : std::nullopt;

  // A radius of 10 gives an effect scale of 2; radii under 2 stay at 0.4 and those over 15 at 3.
  explosion_effects(combat, point, grenade ? 1.0f : std::clamp(blast.radius / 5.0f, 0.4f, 3.0f));
  if (grenade) {
    queue_named_cue(combat, "Explosion (Grenade)", point);
  } else {
    combat.cues.push_back({std::nullopt, EffectId{blast.entity}, point});
  }

  bool killed_hostile = false;
  for (npc::PersonState& p : ctx.people) {
    const Vec3 c = p.position + Vec3(0, 1.3f, 0);
    const float d = glm::length(c - point);
    const Vec3 u = flat_direction(point, c);
    if (grenade) {
      // At d = 3, f is 0.667, so the push is 9 outward and 6 upward. At d = 6, f is 0.333, which
      // leaves 33.3 damage before the person's factor.
      const float f = std::max(1.0f - d / 9.0f, 0.0f);
      const Vec3 push = u * (9 * f + 3) + Vec3(0, 6 * f + 2, 0);
      const float factor = person_factor(ctx.modifiers, p, kExplosion);
      if (d < 4.0f) {
        if (p.alive != 0) {
          if (hit_without_tallies(p, 1000.0f * factor, push) && p.hostile != 0) killed_hostile = true;
        } else {
          // The dead are still thrown, but with no damage and without counting as a kill.
          hit_without_tallies(p, 0, push);
        }
      } else if (d < 9.0f) {
        if (hit_without_tallies(p, 100.0f * f * factor, push) && p.hostile != 0) killed_hostile = true;
        alert_person(p, point.x, point.z);
      } else if (d < 27.0f) {
        alert_person(p, point.x, point.z);
      }
    } else if (d < reach) {
      const float f = 1.0f - d / reach;
      const Vec3 push = u * (9 * f + 3) + Vec3(0, 6 * f + 2, 0);
      const float factor = key ? person_factor(ctx.modifiers, p, key) : 1.0f;
      if (hit_without_tallies(p, engine::blast_value_at(blast, d) * factor, push) && p.hostile != 0) {
        killed_hostile = true;
      }
      alert_person(p, point.x, point.z);
    } else if (d < 3 * reach) {
      alert_person(p, point.x, point.z);
    }
  }

  for (scene::ExplosiveProp& prop : ctx.explosive_props) {
    if (prop.set_off) continue;
    if (glm::length(prop_at(prop) - point) <= prop.radius + (grenade ? 4.0f : reach)) set_off_prop(combat, prop);
  }

  if (!ctx.hero.seat && ctx.hero.placed) {
    const float d = glm::length(ctx.hero.body.position + Vec3(0, 1.0f, 0) - point);
    // Stays empty when she is out of range, so hurt_hero and both damage totals are left alone.
    std::optional<float> amount;
    if (grenade && d < 9.0f) {
      amount = 100.0f * std::max(1.0f - d / 9.0f, 0.0f) * combat.damage_scales.explosion;
    } else if (!grenade && d < reach) {
      const float scale =
          key == kExplosionLarge ? combat.damage_scales.explosion_large : combat.damage_scales.explosion;
      amount = engine::blast_value_at(blast, d) * scale;
    }
    if (amount) {
      const float lost = hurt_hero(combat, ctx.hero, *amount, ctx.people, point);
      combat.blast_damage += lost;
      combat.tally.damage_from_blasts += lost;
    }
  }

  for (std::uint32_t i = 0; i < ctx.vehicles.size(); ++i) {
    traffic::VehicleInPlay& v = ctx.vehicles[i];
    if (!v.body || v.wrecked) continue;
    const auto m = engine::vehicle_matrix(ctx.physics, *v.body);
    if (!m) continue;
    const Vec3 centre = Vec3(*m * glm::vec4(box_centre(v.model_box), 1.0f));
    const float size = box_largest_size(v.model_box);
    // Distance is measured from the centre less a quarter of the largest side, so long vehicles
    // are reached earlier: a 6 m vehicle centred 5.5 m away counts as 4 m, and a grenade does 200
    // - 120 = 80 before its factor.
    const float d = std::max(glm::length(centre - point) - size / 4, 0.0f);
    const float factor = v.explosion_factor.value_or(1.0f);
    float amount = 0;
    if (grenade) {
      if (d >= 5.0f) continue;
      blast_parts_by_grenade(v, *m, point);
      amount = (200.0f - 30.0f * d) * factor;
    } else {
      if (d >= reach) continue;
      float w = 1.0f;
      // The weak point counts only when the class, the table, the vehicle's key, a part at the
      // point and a ratio for it are all present; otherwise w stays 1.
      if (weak_class && ctx.modifiers && v.modifier_key) {
        if (auto part = scene::object_part_at(v, *m, point)) {
          if (auto value = engine::modifier_table_ratio(*ctx.modifiers, *v.modifier_key, part->first, *weak_class)) {
            w = *value;
            if (w != 1.0f) log_line(kq::format("weak point: {} takes {:.1}x of the blast", v.name, w));
          }
        }
      }
      blast_parts_by_template(v, *m, point, blast);
      amount = engine::blast_value_at(blast, d) * factor * w;
    }
    // Read again after the parts step: a vehicle wrecked by then takes no further damage or push.
    if (v.wrecked) continue;
    v.damage += amount;
    if (!wreck_if_spent(combat, ctx.physics, v, i)) continue;
    const Vec3 u = flat_direction(point, centre);
    // Only a vehicle wrecked by this damage gets here. Scaling by mass gives light and heavy
    // wrecks the same kick, and the point of application lies off centre, toward the blast.
    const Vec3 impulse{4 * v.mass * u.x, 6 * v.mass, 4 * v.mass * u.z};
    engine::push_vehicle(ctx.physics, *v.body, impulse, centre - 0.5f * u + Vec3(0, 0.3f, 0));
  }

  if (killed_hostile) combat.game_events.push_back(engine::VoiceReaction::Kill);
  alarm_around(ctx, point);
}

// Lowers every prop within its radius plus 0.5 m of the point, so one shot can hurt several. With
// 100 health and 34 a shot, a prop goes 66, 32, -2 and is set off by the third.
void damage_barrels_at(HeroCombat& combat, std::vector<scene::ExplosiveProp>& props, float amount,
                       const Vec3& point) {
  for (scene::ExplosiveProp& prop : props) {
    if (prop.set_off || glm::length(prop_at(prop) - point) > prop.radius + 0.5f) continue;
    prop.health -= amount;
    if (prop.health <= 0) set_off_prop(combat, prop);
  }
}

}  // namespace kq::alpha::combat
