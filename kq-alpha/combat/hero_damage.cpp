/*
 * Takes health from the player's character and carries out what follows from it. run_over_hero
 * finds a vehicle that overlaps her, works out an amount and hands it to hurt_hero, while
 * hurt_hero_from bypasses that and shares just the hit markers. Going down starts respawn_left,
 * and hurt_hero ignores further hits while that timer is above 0.
 */
#include "kq-alpha/combat/hero_damage.hpp"

#include <algorithm>

#include "kq-alpha/combat/damage_rules.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/physics/vehicle_body.hpp"

namespace kq::alpha::combat {

namespace {

void add_marker(HeroCombat& combat, float amount, std::optional<Vec3> source) {
  // The oldest marker goes when the list is full, so the newest hit still gets a place.
  if (combat.hit_markers.size() >= kMaxHitMarkers) combat.hit_markers.erase(combat.hit_markers.begin());
  combat.hit_markers.push_back({amount, source});
}

}  // namespace

float hurt_hero(HeroCombat& combat, player::HeroCharacter& hero, float amount,
                std::vector<npc::PersonState>& people, std::optional<Vec3> source) {
  // Leaving before the marker and since_damage means an ignored hit changes nothing, and one death
  // isn't counted twice.
  if (combat.respawn_left > 0 || combat.invincible) return 0;
  add_marker(combat, amount, source);
  combat.since_damage = 0;
  const float floor = combat.health_clamp ? 1.0f : 0.0f;
  const float old = combat.health;
  // The inner min stops the floor from healing her. With the clamp on, 3 health less 10 gives 1
  // and a loss of 2, while 0.5 health stays at 0.5 rather than rising to 1.
  combat.health = std::max(old - amount, std::min(old, floor));
  const float lost = std::max(old - combat.health, 0.0f);
  if (combat.health <= 0) {
    combat.deaths += 1;
    combat.tally.downs += 1;
    combat.game_events.push_back(engine::VoiceReaction::Down);
    combat.respawn_left = 2.5f;
    hero.frozen = true;
    hero.aiming = false;
    if (hero.figure && hero.moves.die) {
      engine::anim_set_overlay(hero.figure->player, 0, nullptr);
      hero.figure->aim_enabled = false;
      engine::anim_play_once(hero.figure->player, *hero.moves.die);
    }
    for (npc::PersonState& p : people) p.fighting = 0;
  } else {
    combat.game_events.push_back(engine::VoiceReaction::Hurt);
  }
  return lost;
}

void run_over_hero(HeroCombat& combat, const engine::PhysicsWorld& physics, player::HeroCharacter& hero,
                   std::vector<npc::PersonState>& people, const std::vector<traffic::VehicleInPlay>& vehicles,
                   const engine::ModifierTable* table, float dt) {
  combat.run_over_cooldown -= dt;
  if (combat.run_over_cooldown > 0 || hero.seat) return;
  const Vec3 test = hero.body.position + Vec3(0, 0.9f, 0);
  for (const traffic::VehicleInPlay& v : vehicles) {
    if (!v.body) continue;
    const auto m = engine::vehicle_matrix(physics, *v.body);
    if (!m) continue;
    const float speed = glm::length(engine::vehicle_velocity(physics, *v.body));
    if (speed < 2.5f) continue;
    // In the vehicle's own frame the box is axis-aligned, so plain comparisons are enough. With
    // the margin, a side at x = 1.0 reaches to 1.35.
    const Vec3 local = Vec3(glm::inverse(*m) * glm::vec4(test, 1.0f));
    const auto& lo = v.model_box.min;
    const auto& hi = v.model_box.max;
    const bool inside = local.x >= lo[0] - 0.35f && local.x <= hi[0] + 0.35f && local.y >= lo[1] - 0.9f &&
                        local.y <= hi[1] + 0.9f && local.z >= lo[2] - 0.35f && local.z <= hi[2] + 0.35f;
    if (!inside) continue;
    const float amount =
        table ? engine::modified_damage(*table, kHero, kCar, v.mass, speed) : speed * v.mass / 1000.0f;
    const Vec3 source = Vec3(*m * glm::vec4(box_centre(v.model_box), 1.0f));
    const float lost = hurt_hero(combat, hero, amount, people, source);
    // Set even when hurt_hero returned 0, so an ignored hit also starts the pause.
    combat.run_over_cooldown = 1.0f;
    combat.run_over_count += 1;
    combat.run_over_damage += lost;
    log_line(kq::format("run over: a vehicle ran into her for {:.1} ({:.1} health lost)", amount, lost));
    return;
  }
}

void hurt_hero_from(HeroCombat& combat, float amount, const Vec3& source) {
  add_marker(combat, amount, source);
  combat.health = std::max(combat.health - amount, 1.0f);
}

}  // namespace kq::alpha::combat
