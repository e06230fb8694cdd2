/*
 * Works out how much a hit hurts and how people react to danger. damage_person scales a hit by the
 * table factor, hands it to hit_without_tallies and then books the result in HeroCombat, while the
 * vehicle functions only return factors and thresholds for their callers to apply.
 * alarm_people_near sorts people by hostility and passes the peaceful ones to alert_person.
 * Nothing is stored here between calls; all changes land in the people and the tallies passed in.
 */
#include "kq-alpha/combat/damage_rules.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/player/hero_actions.hpp"
#include "kq-alpha/traffic/vehicle_queries.hpp"
#include "kq-core/fatal.hpp"
#include "kq-engine/model/damage_modifiers.hpp"

namespace kq::alpha::combat {

float person_factor(const engine::ModifierTable* table, const npc::PersonState& person,
                    std::optional<std::uint32_t> hit_class) {
  if (!table) return 1.0f;
  const std::uint32_t column = hit_class && *hit_class != 0 ? *hit_class : kBullet;
  const std::uint32_t row = person.damage_class.value_or(kHuman);
  // An entry that exists wins even when its value is 0; only a missing one falls through to the
  // next row.
  if (auto v = engine::modifier_table_lookup(*table, row, column)) return *v;
  if (auto v = engine::modifier_table_lookup(*table, kHuman, column)) return *v;
  return 1.0f;
}

float vehicle_shot_factor(const engine::ModifierTable* table, const traffic::VehicleInPlay& vehicle,
                          const std::optional<engine::Mat4>& transform, const engine::Vec3& point, bool large) {
  const std::uint32_t column = large ? kBulletLarge : kBullet;
  float factor = 0;
  // The pair holds the plain bullet factor first and the large one second.
  if (vehicle.damage_factors) factor = large ? vehicle.damage_factors->second : vehicle.damage_factors->first;
  if (table && transform) {
    if (auto part = scene::object_part_at(vehicle, *transform, point)) {
      // A part without an entry for this column keeps the template's factor.
      if (auto v = engine::modifier_table_lookup(*table, part->first, column)) factor = *v;
    }
  }
  return factor;
}

float crash_factor(const engine::ModifierTable* table, const traffic::VehicleInPlay& vehicle) {
  if (!table || !vehicle.modifier_key) return 0;
  return engine::modifier_table_lookup(*table, *vehicle.modifier_key, kCar).value_or(0.0f);
}

float wreck_threshold(const traffic::VehicleInPlay& vehicle) {
  return vehicle.health ? std::max(*vehicle.health, 1.0f) : 500.0f;
}

bool hit_without_tallies(npc::PersonState& p, float dealt, const engine::Vec3& push) {
  if (!player::hit_person(p, dealt, push)) return false;
  // Only on death: the figure stops aiming once she has died.
  p.body.figure.aim_enabled = false;
  return true;
}

engine::Vec3 flat_direction(const engine::Vec3& from, const engine::Vec3& to) {
  const float x = to.x - from.x, z = to.z - from.z;
  // Points that share x and z give an infinite inverse, which the next test catches. From (0, 0)
  // to (3, 4) the result is 0.6 and 0.8.
  const float inv = 1.0f / std::sqrt(x * x + z * z);
  if (!std::isfinite(inv)) return {1, 0, 0};
  return {x * inv, 0, z * inv};
}

engine::Vec3 box_centre(const traffic::ModelBox& box) {
  return {(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2, (box.min[2] + box.max[2]) / 2};
}

float box_largest_size(const traffic::ModelBox& box) {
  return std::max({box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]});
}

bool damage_person(std::vector<npc::PersonState>& people, std::size_t index, HeroCombat& combat,
                   const engine::ModifierTable* table, float amount, float scale,
                   std::optional<std::uint32_t> hit_class, const engine::Vec3& push) {
  if (index >= people.size()) fatal_stop("combat: a hit names a person beyond the people list");
  npc::PersonState& p = people[index];
  const float factor = person_factor(table, p, hit_class);
  // A body still takes pushes, which add up, and counts as a hit, but it gets no damage and no
  // soldier tallies.
  if (p.alive == 0) {
    p.push = p.push ? *p.push + push : push;
    combat.people_hits += 1;
    return false;
  }
  // For example, 20 at scale 1 with a factor of 0.5 deals 10.
  const float dealt = amount * scale * factor;
  const bool died = hit_without_tallies(p, dealt, push);
  combat.people_hits += 1;
  if (p.hostile != 0) {
    combat.tally.soldier_hits += 1;
    combat.tally.soldier_damage += dealt;
    if (died) combat.tally.soldiers_killed += 1;
  }
  return died && p.hostile != 0;
}

void alert_person(npc::PersonState& p, float danger_x, float danger_z) {
  if (p.alive == 0 || p.hostile != 0 || p.story != 0 || p.faction) return;
  float ax = p.position.x - danger_x, az = p.position.z - danger_z;
  const float len = std::sqrt(ax * ax + az * az);
  // Someone standing exactly on the danger point has no direction away from it, so +x is used.
  if (len > 0 && std::isfinite(1.0f / len)) {
    ax /= len;
    az /= len;
  } else {
    ax = 1;
    az = 0;
  }
  if (p.flee) {
    float fx = p.flee->point.x - p.position.x, fz = p.flee->point.z - p.position.z;
    const float fl = std::sqrt(fx * fx + fz * fz);
    // Keeps a flight already under way unless it leads back towards the danger, more than about
    // 101 degrees off the way out. It is only stretched to at least 3 s, so repeated noises do not
    // keep changing the goal.
    if (fl > 0 && std::isfinite(1.0f / fl) && (fx / fl) * ax + (fz / fl) * az > -0.2f) {
      p.flee->seconds = std::max(p.flee->seconds, 3.0f);
      return;
    }
  }
  // With the danger at the origin and the person at x = 10, the goal is x = 40, for 6 s.
  p.flee = npc::TimedPoint{{p.position.x + 30 * ax, p.position.y, p.position.z + 30 * az}, 6.0f};
}

void alarm_people_near(std::vector<npc::PersonState>& people, const engine::Vec3& point) {
  for (npc::PersonState& p : people) {
    if (p.alive == 0) continue;
    const float d = glm::length(p.position - point);
    if (p.hostile != 0) {
      // Hearing scales a 60 m reach: 0.5 hears up to 30 m.
      if (p.no_fight == 0 && d < p.hearing * 60.0f) p.fighting = 1;
    } else if (d < 40.0f) {
      alert_person(p, point.x, point.z);
    }
  }
}

}  // namespace kq::alpha::combat
