/*
 * Resolves the instant a melee bash connects, in three passes that share her position and facing:
 * people, then vehicles, then one ray into the world. Several people can be struck by one bash,
 * but at most one vehicle is righted, and none while she is seated. Kills and the ray's hit are
 * appended to lists in the combat record rather than acted on here.
 */
#include "kq-alpha/combat/bash.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-alpha/combat/gunfire.hpp"
#include "kq-alpha/npc/people_table.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::combat {

namespace {

// The unit x-z vector from a to b; zero when the distance gives no finite inverse.
Vec3 flat_toward(const Vec3& a, const Vec3& b, float& length) {
  const float x = b.x - a.x, z = b.z - a.z;
  length = std::sqrt(x * x + z * z);
  const float inv = 1.0f / length;
  // Points directly above each other give 1 / 0. The zero vector returned then has a dot product
  // of 0 with her facing, so it fails the 0.5 test in melee_bash.
  if (!std::isfinite(inv)) return {0, 0, 0};
  return {x * inv, 0, z * inv};
}

}  // namespace

bool knock_over(npc::PersonState& person) {
  // An ambient_step of -1 means no sequence is running; any other value leaves him as he is, so a
  // second bash does not restart the fall.
  if (person.alive == 0 || person.ambient_step != -1) return false;
  person.ambient_step = 0;
  person.ambient_timer = 1.0f;
  person.knock_down = npc::kKnockedDown;
  person.fighting = 0;
  person.flee.reset();
  engine::anim_set_overlay(person.body.figure.player, 0, nullptr);
  person.body.figure.aim_enabled = false;
  if (person.anims.die) {
    engine::anim_play_once(person.body.figure.player, *person.anims.die);
  } else if (person.anims.ambient_loop) {
    engine::anim_play_once(person.body.figure.player, *person.anims.ambient_loop);
  }
  return true;
}

void melee_bash(HeroCombat& combat, CombatContext& ctx, std::uint8_t kind) {
  const player::HeroCharacter& hero = ctx.hero;
  const Vec3 p = hero.body.position;
  const float psi = hero.facing;
  const Vec3 f{std::sin(psi), 0, std::cos(psi)};
  const Vec3 probe_from = p + Vec3(0, kind == 1 ? 0.45f : 1.2f, 0);

  for (npc::PersonState& person : ctx.people) {
    if (person.alive == 0 || std::fabs(person.position.y - p.y) > 1.5f) continue;
    float dh = 0;
    const Vec3 u = flat_toward(p, person.position, dh);
    // Both vectors are unit length, so 0.5 admits targets up to 60 degrees to either side of her
    // facing.
    if (dh > 2.1f || glm::dot(u, f) < 0.5f) continue;
    const float amount = 60.0f * person_factor(ctx.modifiers, person, kMeleeBash);
    const bool died = hit_without_tallies(person, amount, {3 * std::sin(psi), 1, 3 * std::cos(psi)});
    if (died && person.hostile != 0) combat.game_events.push_back(engine::VoiceReaction::Kill);
    // Only survivors are knocked over, so this has to follow the damage.
    if (!died) knock_over(person);
    combat.people_hits += 1;
  }

  if (!hero.seat) {
    for (traffic::VehicleInPlay& v : ctx.vehicles) {
      if (!v.body || v.wrecked) continue;
      const auto m = engine::vehicle_matrix(ctx.physics, *v.body);
      if (!m) continue;
      const Vec3 c = Vec3(*m * glm::vec4(box_centre(v.model_box), 1.0f));
      const float size = box_largest_size(v.model_box);
      float dh = 0;
      const Vec3 u = flat_toward(p, c, dh);
      // Reach grows with the vehicle, as the distance is to its box centre: a largest size of 4 m
      // allows 3.8 m.
      if (dh > 0.5f * size + 1.8f) continue;
      const Vec3 column{(*m)[1]};
      const float len = glm::length(column);
      const float up_y = column.y / len;
      // Below 0.5 the vehicle's up axis leans more than 60 degrees from vertical. A zero-length
      // axis gives no finite value and counts as overturned.
      const bool overturned = !std::isfinite(up_y) || up_y < 0.5f;
      if (!overturned || glm::dot(u, f) < 0.5f) continue;
      engine::right_vehicle(ctx.physics, *v.body);
      log_line(kq::format("bash: she rights {} (up {:.2})", v.name, up_y));
      // The first match in list order is righted, not the nearest.
      break;
    }
  }

  if (const auto hit = engine::ray_cast_with_owner(ctx.physics, probe_from, f, 1.8f)) {
    combat.world_hits.push_back({hit_target_of(hit->owner), probe_from + hit->hit.distance * f, 100.0f, 60.0f, kMeleeBash});
  }
}

}  // namespace kq::alpha::combat
