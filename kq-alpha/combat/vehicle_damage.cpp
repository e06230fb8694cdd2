/*
 * Applies damage to vehicles from shots, collisions and blasts. Shots and collisions follow the
 * same path: a factor scales the amount, the struck part takes the unscaled amount, the vehicle's
 * running total takes the scaled one, and wreck_if_spent then checks that total against the
 * threshold. Blasts act on parts only, through a shared helper that differs by its reach and
 * falloff. Collisions also depend on the contact pairs kept in the combat state from one call to
 * the next.
 */
#include "kq-alpha/combat/vehicle_damage.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/traffic/vehicle_queries.hpp"
#include "kq-core/fatal.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/templates/weapon_lookup.hpp"

namespace kq::alpha::combat {

namespace {

// Physics reports body ids, while damage and wreck records use places in the list; this converts
// one to the other. A vehicle without a body never matches.
std::optional<std::uint32_t> vehicle_with_body(const std::vector<traffic::VehicleInPlay>& vehicles,
                                               std::uint32_t body) {
  for (std::uint32_t i = 0; i < vehicles.size(); ++i) {
    if (vehicles[i].body == body) return i;
  }
  return std::nullopt;
}

float box_distance(const engine::PartBox& box, const Vec3& p) {
  // On each axis just one side can be positive, and negatives become 0, so a point inside the box
  // is at distance 0. For a box from -1 to 1, a point at x = 3 is 2 away.
  const Vec3 d = glm::max(glm::max(box.min - p, p - box.max), Vec3(0));
  return glm::length(d);
}

void blast_parts(traffic::VehicleInPlay& v, const engine::Mat4& transform, const Vec3& centre, float reach,
                 const std::function<float(float)>& amount) {
  if (!v.damage_model || !v.damage_source || v.wrecked) return;
  // The part boxes are in the vehicle's own frame, so the blast centre is brought there once
  // instead of moving each box into the world.
  const Vec3 local = Vec3(glm::inverse(transform) * glm::vec4(centre, 1.0f));
  const auto& boxes = v.damage_source->part_boxes;
  for (std::uint32_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].present == 0 || v.damage_model->selected == i) continue;
    const float d = box_distance(boxes[i], local);
    // The comparison is strict, so a part exactly at the reach takes nothing, and a reach of 0
    // touches no part.
    if (d < reach) engine::damage_model_part(*v.damage_model, *v.damage_source, i, amount(d));
  }
}

}  // namespace

bool wreck_if_spent(HeroCombat& combat, engine::PhysicsWorld& physics, traffic::VehicleInPlay& v,
                    std::uint32_t index) {
  // The wrecked flag is tested first and set at once, so a vehicle enters the wreck list and
  // raises the Wreck reaction only once, however often damage comes in. The index must be v's
  // place in the vehicle list.
  if (v.wrecked || v.damage < wreck_threshold(v)) return false;
  v.wrecked = true;
  if (v.body) engine::wreck_vehicle_body(physics, *v.body);
  combat.wrecks.push_back({index, 0});
  combat.game_events.push_back(engine::VoiceReaction::Wreck);
  return true;
}

void shot_hits_vehicle(HeroCombat& combat, engine::PhysicsWorld& physics,
                       std::vector<traffic::VehicleInPlay>& vehicles, const engine::ModifierTable* table,
                       float amount, const Vec3& origin, const Vec3& direction, float max_distance, bool large,
                       std::optional<std::uint32_t> own_body) {
  // The extra 0.05 lets a shot whose length was measured exactly to the vehicle's surface still
  // reach it despite rounding.
  const auto hit = engine::ray_cast_vehicle(physics, origin, direction, max_distance + 0.05f, own_body);
  if (!hit || !hit->second) return;
  const auto index = vehicle_with_body(vehicles, *hit->second);
  if (!index) return;
  traffic::VehicleInPlay& v = vehicles[*index];
  const Vec3 point = origin + direction * hit->first;
  const auto transform = v.body ? engine::vehicle_matrix(physics, *v.body) : std::nullopt;
  const float factor = vehicle_shot_factor(table, v, transform, point, large);
  // Written as a negated test so that a NaN product is turned away along with zero and negative
  // ones.
  if (!(amount * factor > 0)) return;
  // Parts take the plain amount and the total takes the scaled one: 40 with a factor of 0.5 costs
  // the part 40 and the vehicle 20. A wreck can still lose parts, but its total no longer grows.
  if (transform) scene::damage_vehicle_part_at(v, *transform, point, amount);
  if (v.wrecked) return;
  v.damage += amount * factor;
  wreck_if_spent(combat, physics, v, *index);
}

std::vector<CrashRecord> apply_car_damage(HeroCombat& combat, engine::PhysicsWorld& physics,
                                          std::vector<traffic::VehicleInPlay>& vehicles,
                                          const engine::ModifierTable* table) {
  struct NewCrash {
    std::uint32_t i, j;
    Vec3 point;
  };
  std::set<std::pair<std::uint32_t, std::uint32_t>> now;
  std::vector<NewCrash> crashes;
  for (std::uint32_t i = 0; i < vehicles.size(); ++i) {
    if (!vehicles[i].body) continue;
    const std::uint32_t body = *vehicles[i].body;
    for (const engine::VehicleContact& c : engine::vehicle_contacts_for_damage(physics, body)) {
      // Ordering the two bodies gives one key for the pair, so a contact reported from both sides
      // counts once.
      const auto key = std::minmax(body, c.vehicle);
      if (!now.insert(key).second) continue;
      // A pair already touching at the last call is not a new crash. It was still added to the new
      // set above, so it stays known until the vehicles part, and only a later touch counts again.
      if (combat.contact_pairs.contains(key)) continue;
      if (auto j = vehicle_with_body(vehicles, c.vehicle)) crashes.push_back({i, *j, c.point});
    }
  }
  combat.contact_pairs = std::move(now);

  std::vector<CrashRecord> records;
  const auto charge = [&](std::uint32_t a, std::uint32_t b, float speed, const Vec3& point) {
    if (a >= vehicles.size() || b >= vehicles.size()) fatal_stop("combat: a crash names a vehicle beyond the list");
    traffic::VehicleInPlay& v = vehicles[a];
    if (v.wrecked) return;
    // Each vehicle is hurt by the other's mass: a mass of 1500 at 10 m/s gives a base of 15, and a
    // factor of 0.5 leaves 7.5 for the total. The heavier vehicle therefore deals more than it
    // takes.
    const float base = vehicles[b].mass * speed / 1000.0f;
    const float damage = base * crash_factor(table, v);
    if (damage > 0) {
      if (auto m = engine::vehicle_matrix(physics, *v.body)) scene::damage_vehicle_part_at(v, *m, point, base);
      v.damage += damage;
      wreck_if_spent(combat, physics, v, a);
    }
    // A crash that does no damage is still recorded, with 0, but a vehicle that was already
    // wrecked returns earlier and gets no record.
    records.push_back({a, b, speed, damage > 0 ? damage : 0.0f});
  };
  for (const NewCrash& c : crashes) {
    if (!vehicles[c.i].body || !vehicles[c.j].body) continue;
    // The collision has already altered the current velocities, so the closing speed comes from
    // those before the step.
    const Vec3 vi = engine::vehicle_velocity_before_step(physics, *vehicles[c.i].body);
    const Vec3 vj = engine::vehicle_velocity_before_step(physics, *vehicles[c.j].body);
    const float speed = glm::length(vi - vj);
    // Slow touches do no harm, yet their pair is already stored, so pushing harder without parting
    // first does not count as a crash either.
    if (speed < 2.0f) continue;
    // Both sides are charged with the same speed, and wrecking the first does not spare the
    // second.
    charge(c.i, c.j, speed, c.point);
    charge(c.j, c.i, speed, c.point);
  }
  return records;
}

// The remaining strength is read from the vehicle now, not from the record, so damage taken after
// the crash shows in it too. An index outside the list throws.
std::string describe_crash(const std::vector<traffic::VehicleInPlay>& vehicles, const CrashRecord& crash) {
  const traffic::VehicleInPlay& v = vehicles.at(crash.vehicle);
  const float threshold = wreck_threshold(v);
  return kq::format("crash: the {} hit by the {} at {:.1} m/s takes {:.1} ({:.0} of {:.0} left)", v.name,
                    vehicles.at(crash.other).name, crash.speed, crash.damage, std::max(threshold - v.damage, 0.0f),
                    threshold);
}

void blast_parts_by_template(traffic::VehicleInPlay& v, const engine::Mat4& transform, const Vec3& centre,
                             const Blast& blast) {
  // A blast with a tiny radius still reaches parts within 0.5 of its centre.
  blast_parts(v, transform, centre, std::max(blast.radius, 0.5f),
              [&](float d) { return engine::blast_value_at(blast, d); });
}

void blast_parts_by_grenade(traffic::VehicleInPlay& v, const engine::Mat4& transform, const Vec3& centre) {
  // Falls in a straight line from 200 at the centre towards 50 at distance 5, so a part 2.5 away
  // takes 125.
  blast_parts(v, transform, centre, 5.0f, [](float d) { return 200.0f + d * (50.0f - 200.0f) / 5.0f; });
}

void blast_parts_linear(traffic::VehicleInPlay& v, const engine::Mat4& transform, const Vec3& centre, float radius,
                        float damage) {
  // Falls to nothing at the radius: with radius 4 and damage 100, a part 1 away takes 75. A radius
  // of 0 never divides, because no distance is below it.
  blast_parts(v, transform, centre, radius, [&](float d) { return (1.0f - d / radius) * damage; });
}

}  // namespace kq::alpha::combat
