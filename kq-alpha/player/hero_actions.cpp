/*
 * Starts and clears the hero's one-shot animations, swaps her animation sets and applies a hit to
 * a person. A started one-shot is only marked active with its time at zero; step_hero then ages
 * it, plays the reload's overlay and ends it when its clip is over.
 */
#include "kq-alpha/player/hero_actions.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/npc/people_table.hpp"
#include "kq-alpha/npc/person_anims.hpp"
#include "kq-alpha/player/hero_step.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_player.hpp"

namespace kq::alpha::player {
namespace {

const engine::AnimClip* clip_at(const scene::Figure& f, std::uint32_t index) {
  if (!f.clips || index >= f.clips->size()) return nullptr;
  return &(*f.clips)[index];
}

}  // namespace

bool start_pickup_anim(HeroCharacter& hero) {
  // A running reload is no reason to refuse: step_hero drops it while the pickup is active.
  if (!hero.pickup_clip || hero.throwing || hero.action.kind != kNoAction ||
      !std::holds_alternative<air::OnHerFeet>(hero.air) || hero.pickup.active || hero.seat ||
      !hero.figure) {
    return false;
  }
  scene::Figure& f = *hero.figure;
  const std::uint32_t clip = *hero.pickup_clip;
  engine::anim_set_overlay(f.player, 0, nullptr);
  engine::anim_play_once(f.player, clip);
  // Cut the cross-fade so that the pickup starts at once.
  f.player.fading.reset();
  f.player.weight = 1.0f;
  if (f.player.current) f.player.current->time = 0.0f;
  f.gait_override_active = false;
  const engine::AnimClip* c = clip_at(f, clip);
  log_line(kq::format("anim: pickup {:#x}", c ? c->clip_id : 0u));
  hero.pickup = OneShot{true, clip, 0.0f};
  return true;
}

// The exact key wins, then the other one. A set holding only a clip for standing, say {false: 7},
// gives 7 for a running reload too.
std::optional<std::uint32_t> reload_clip_for(const WeaponPoseSet& set, bool running) {
  if (const auto it = set.reload.find(running); it != set.reload.end()) return it->second;
  if (const auto it = set.reload.find(!running); it != set.reload.end()) return it->second;
  return std::nullopt;
}

std::optional<float> start_reload_anim(HeroCharacter& hero) {
  const bool running = std::hypot(hero.body.velocity_x, hero.body.velocity_z) > 1.0f;
  // The default set steps in only when the shown weapon has no set. A set that exists without a
  // reload clip ends in no reload.
  const WeaponPoseSet* set = pose_set_for(hero, hero.shown_weapon);
  if (!set) set = pose_set_for(hero, kDefaultPose);
  if (!set) return std::nullopt;
  const auto clip = reload_clip_for(*set, running);
  if (!clip || !hero.figure) return std::nullopt;
  const engine::AnimClip* c = clip_at(*hero.figure, *clip);
  // The failing cases return before hero.reload is written, so a reload already running goes on
  // untouched.
  if (!c) return std::nullopt;
  log_line(kq::format("anim: reload {:#x} ({:.2} s{})", c->clip_id, c->length,
                      running ? ", running" : ""));
  hero.reload = OneShot{true, *clip, 0.0f};
  return c->length;
}

void clear_hero_action(HeroCharacter& hero) {
  hero.air = air::OnHerFeet{};
  hero.jump_queued = false;
  hero.throwing = false;
  hero.action.kind = kNoAction;
  hero.pickup.active = false;
  hero.reload.active = false;
  // Dropping the switch alone could leave the old weapon shown, and step_switch would then start
  // over. The held weapon's pose is put in at once instead.
  if (hero.weapon_switch) {
    hero.weapon_switch.reset();
    set_hero_weapon_pose(hero, hero.held_weapon, hero.held_hand);
  }
  if (hero.figure) {
    engine::anim_set_overlay(hero.figure->player, 0, nullptr);
    hero.figure->aim.reset();
    hero.figure->gait_override_active = false;
  }
}

void replace_hero_anim_sets(HeroCharacter& hero, HeroAnimSets sets) {
  hero.figure = std::move(sets.figure);  // the old body and set go first
  hero.moves = sets.moves;
  hero.raised_clips = sets.raised;
  hero.move_clips = sets.move_clips;
  if (hero.figure) {
    npc::PersonBody body;
    body.figure = *hero.figure;
    hero.moves.hold = npc::choose_person_hold(body, hero.moves.run);
  }
  hero.pickup_clip = sets.pickup_clip;
  hero.weapon_poses = std::move(sets.weapon_poses);
  // A landing, an action, a pickup and a reload hold indices into the old clip set, so they end
  // here before the new one is played.
  hero.air = air::OnHerFeet{};
  hero.jump_queued = false;
  hero.throwing = false;
  hero.action.kind = kNoAction;
  hero.weapon_switch.reset();
  hero.pickup.active = false;
  hero.reload.active = false;
  hero.shown_weapon = kDefaultPose;
  hero.shown_hand = Hand::Right;
  // Has to come last, since it searches the new pose sets and restarts the gait on the new figure.
  set_hero_weapon_pose(hero, hero.held_weapon, hero.held_hand);
}

bool hit_person(npc::PersonState& p, float amount, const Vec3& push) {
  // The dead only gather push, and the false result means a kill is reported once.
  if (p.alive == 0) {
    p.push = p.push ? *p.push + push : push;
    return false;
  }
  p.health -= amount;
  p.damaged = 1;
  p.fighting = p.hostile;
  p.under_fire = 1;
  // Exactly zero is death: 30 health less a hit of 30 kills.
  if (p.health <= 0.0f) {
    npc::person_dies(p, push);
    return true;
  }
  return false;
}

}  // namespace kq::alpha::player
