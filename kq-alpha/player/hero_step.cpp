/*
 * Advances the hero on foot by one tick: look, placing, water, ground move, animation and the
 * camera boom. step_hero leaves early while she is unplaced, frozen, swimming or without a figure,
 * and fits the boom on each of those paths too. The move comes before the animation because the
 * body's speed picks the gait, the air clips and the playback rate. A change of the shown weapon
 * is only requested along the way and is carried out after the figure has advanced.
 */
#include "kq-alpha/player/hero_step.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-alpha/player/hero_camera.hpp"
#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/physics/ground_height.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::player {
namespace {

constexpr float kTurnRate = 10.0f;  // rad/s
constexpr float kLookPitchMin = -1.2f, kLookPitchMax = 0.9f;
constexpr std::uint16_t kPatientTicks = 599;
constexpr std::uint8_t kReadyTicks = 3;
constexpr float kSpawnRayRise = 2.0f, kSpawnRayReach = 60.0f;
constexpr float kHighRayTop = 3000.0f, kHighRayReach = 6000.0f;
constexpr float kFeetAboveFloor = 0.05f;
constexpr float kWaterProbe = 400.0f;
constexpr float kLeaveWater = 1.15f, kEnterWater = 1.4f;
constexpr float kSwimSpeed = 1.6f, kSwimDepth = 0.35f;
constexpr float kJumpSpeed = 4.0f;
constexpr float kAimPitchOffset = 0.149f;

const Vec3 kDown(0, -1, 0);

std::optional<float> floor_below(const engine::PhysicsWorld& w, const Vec3& from, float reach) {
  const auto hit = engine::ray_cast(w, from, kDown, reach);
  if (!hit) return std::nullopt;
  return from.y - hit->distance;
}

float horizontal_speed(const engine::CharacterMotion& b) {
  return std::hypot(b.velocity_x, b.velocity_z);
}

// Clip indices may come from a set that lacks the clip, so they are checked here; the callers have
// to handle null.
const engine::AnimClip* clip_at(const scene::Figure& f, std::uint32_t index) {
  if (!f.clips || index >= f.clips->size()) return nullptr;
  return &(*f.clips)[index];
}

// The clip's length; a clip outside her set counts as already over.
float clip_length(const scene::Figure& f, std::uint32_t index) {
  const engine::AnimClip* c = clip_at(f, index);
  return c ? c->length : 0.0f;
}

std::string clip_hash_text(const scene::Figure& f, const std::optional<TimedClip>& clip) {
  if (!clip) return "none";
  const engine::AnimClip* c = clip_at(f, clip->clip);
  return c ? kq::format("{:#x}", c->clip_id) : std::string("none");
}

std::string_view hand_name(Hand h) { return h == Hand::Right ? "Right" : "Left"; }

// Without an upper-body mask nothing is set and the overlay stays as it was.
void overlay_at(scene::Figure& f, std::uint32_t clip, float time) {
  if (const auto mask = scene::figure_upper_body_mask(f)) {
    engine::anim_set_overlay_at(f.player, clip, *mask, time);
  }
}

void clear_overlay(scene::Figure& f) { engine::anim_set_overlay(f.player, 0, nullptr); }

std::string air_text(const scene::Figure& f, const AirState& air) {
  if (const auto* a = std::get_if<air::InTheAir>(&air))
    return kq::format("in the air {:.2} s", a->time);
  if (const auto* l = std::get_if<air::Landing>(&air)) {
    return kq::format("landing {:.2} of {:.2} s", l->time, clip_length(f, l->clip));
  }
  return "on her feet";
}

std::optional<std::uint32_t> either(std::optional<std::uint32_t> first,
                                    std::optional<std::uint32_t> second) {
  return first ? first : second;
}

// Waits for a floor under her and puts her down on it.
void place_hero(HeroCharacter& hero, const engine::PhysicsWorld& world) {
  // Stops at the type's maximum instead of wrapping to 0, which would begin the wait anew.
  if (hero.wait_ticks < std::numeric_limits<std::uint16_t>::max()) ++hero.wait_ticks;
  engine::CharacterMotion& body = hero.body;
  // Tests whether a floor was found, not its height, so a floor at y 0 counts.
  const bool ordinary =
      !hero.floor_gone && hero.spawn &&
      floor_below(world, Vec3(hero.spawn->x, hero.spawn->y + kSpawnRayRise, hero.spawn->z),
                  kSpawnRayReach);
  // While models are coming she waits, unless the floor at her spawn is already there. Patience
  // ends when the counter reaches 600.
  if (hero.wait_ticks <= kPatientTicks && hero.models_coming && !ordinary) {
    hero.ready_ticks = 0;
    return;
  }
  // This wait has no time limit, unlike the one above.
  if (hero.hold) {
    hero.ready_ticks = 0;
    return;
  }
  // Both waits above reset the count, so she is put down only after three ticks in a row without a
  // wait.
  if (hero.ready_ticks < std::numeric_limits<std::uint8_t>::max()) ++hero.ready_ticks;
  if (hero.ready_ticks < kReadyTicks) return;

  std::optional<float> floor;
  // The short ray starts 2 m over the spawn and so finds the floor on that level, where the ray
  // from high up would meet a roof first. It is used only while she is still at the spawn's exact
  // x and z.
  if (hero.spawn && hero.spawn->x == body.position.x && hero.spawn->z == body.position.z) {
    floor =
        floor_below(world, Vec3(body.position.x, hero.spawn->y + kSpawnRayRise, body.position.z),
                    kSpawnRayReach);
  }
  if (!floor) {
    floor = floor_below(world, Vec3(body.position.x, kHighRayTop, body.position.z), kHighRayReach);
  }
  // ready_ticks is kept, so the search is repeated on the next tick without a new count.
  if (!floor) return;
  if (hero.floor_gone) {
    hero.floor_gone_logged = true;
    const auto top =
        floor_below(world, Vec3(body.position.x, kHighRayTop, body.position.z), kHighRayReach);
    log_line(kq::format(
        "player: her floor gone, she lands at y {:.1} after {} ticks (models coming {}, top {})",
        *floor, hero.wait_ticks, hero.models_coming,
        top ? kq::format("Some({})", *top) : std::string("None")));
  }
  body.position.y = *floor + kFeetAboveFloor;
  hero.placed = true;
  hero.spawn.reset();
  hero.ready_ticks = 0;
  hero.wait_ticks = 0;
  hero.floor_gone = false;
}

enum class Water { Walk, Swim };

// The water's hysteresis: in above 1.4 m of depth, out below 1.15 m.
Water water_test(HeroCharacter& hero, const engine::PhysicsWorld& world, std::optional<float> h) {
  // Swim is never returned without a height; step_hero relies on that when it dereferences h.
  if (!h) return Water::Walk;
  engine::CharacterMotion& body = hero.body;
  const float start = std::max(body.position.y, *h) + 1.0f;
  const auto hit =
      engine::ray_cast(world, Vec3(body.position.x, start, body.position.z), kDown, kWaterProbe);
  // No floor within the probe's reach counts as endless depth, so she swims there.
  const float floor = hit ? start - hit->distance : -std::numeric_limits<float>::infinity();
  const float depth = hit ? *h - floor : std::numeric_limits<float>::infinity();
  if (hero.swimming && depth < kLeaveWater) {
    log_line(kq::format("player: in her depth ({:.1} m) at {:.1}: she stands", depth,
                        xyz(body.position)));
    hero.swimming = false;
    // Swimming held her 0.35 below the surface. Where the water is only 0.2 deep that is 0.15
    // under the floor, and this lifts her onto it.
    if (hit) body.position.y = std::max(body.position.y, floor);
    if (hero.figure && hero.move_clips.stand_up) {
      engine::anim_play_once(hero.figure->player, *hero.move_clips.stand_up);
      // Standing up is treated as a landing, so step_air ends it by the clip's length and a jump
      // pressed meanwhile is queued.
      hero.air = air::Landing{0.0f, *hero.move_clips.stand_up};
    }
    return Water::Walk;
  }
  if (!hero.swimming && depth > kEnterWater) {
    log_line(kq::format("player: out of her depth ({:.1} m) at {:.1}: she swims", depth,
                        xyz(body.position)));
    hero.swimming = true;
    hero.swim_time = 0.0f;
    // step_hero returns from swimming before it ages these, so anything left set would carry on
    // when she comes ashore.
    hero.aiming = false;
    hero.throwing = false;
    hero.action.kind = kNoAction;
    hero.pickup.active = false;
    hero.air = air::OnHerFeet{};
    return Water::Swim;
  }
  // Between the two limits the state is kept: at 1.3 m of depth a swimmer swims on and a walker
  // walks on.
  return hero.swimming ? Water::Swim : Water::Walk;
}

void swim(HeroCharacter& hero, const engine::PhysicsWorld& world, const Vec3& dir, float h,
          float dt) {
  hero.swim_time += dt;
  engine::character_move(world, hero.body, kSwimSpeed * dir.x, kSwimSpeed * dir.z, false, 0.0f, dt);
  // The move is used for its horizontal part. The height is then tied to the surface and the
  // vertical speed cleared, so no fall builds up from tick to tick.
  hero.body.position.y = h - kSwimDepth;
  hero.body.vertical_velocity = 0.0f;
  // The squared length is compared, so input shorter than 0.1 leaves her facing alone.
  if (dir.x * dir.x + dir.z * dir.z > 0.01f) {
    hero.facing = turn_toward(hero.facing, std::atan2(dir.x, dir.z), kTurnRate * dt);
  }
  if (!hero.figure) return;
  scene::Figure& f = *hero.figure;
  clear_overlay(f);
  f.gait_override_active = false;
  float rate = 1.0f;
  if (hero.move_clips.swim) {
    engine::anim_play_loop(f.player, *hero.move_clips.swim);
    const engine::AnimClip* c = clip_at(f, *hero.move_clips.swim);
    const float root = c ? c->speed : 0.0f;
    // The clip is played to match her speed: 1.6 over a clip speed of 0.8 gives a rate of 2. At
    // rest the lower limit of 0.35 keeps her strokes going slowly, and the 0.1 guards the
    // division.
    rate = clamp_to(horizontal_speed(hero.body) / std::max(root, 0.1f), 0.35f, 2.5f);
  }
  scene::advance_figure_animation(f, dt * rate);
}

// The take-off clip by her speed, else the generic one.
std::optional<std::uint32_t> take_off_clip(const MoveClips& m, float speed) {
  // The clip for the other speed is still preferred to the generic one, which is used only when
  // both are missing.
  const auto chosen = speed > 1.0f ? either(m.running_take_off, m.standing_take_off)
                                   : either(m.standing_take_off, m.running_take_off);
  return chosen ? chosen : m.take_off;
}

void step_air(HeroCharacter& hero, bool jumped, float speed, float dt) {
  scene::Figure& f = *hero.figure;
  if (jumped) {
    log_line(kq::format("jump: take-off at {:.2} m/s, {}", speed, air_text(f, hero.air)));
    hero.air = air::InTheAir{0.0f};
    if (const auto clip = take_off_clip(hero.move_clips, speed)) {
      // The take-off is played at the idle clip's hip height, or at 1.0 when there is no idle
      // clip.
      const auto idle = scene::clip_index_for_move(f, engine::kGaitIdle);
      const engine::AnimClip* c = idle ? clip_at(f, *idle) : nullptr;
      engine::anim_play_once_at_height(f.player, *clip, c ? c->hip_height : 1.0f);
    }
    return;
  }
  if (auto* a = std::get_if<air::InTheAir>(&hero.air)) {
    // She can still count as grounded just after take-off, so the first 0.15 s are not taken for a
    // landing.
    if (a->time > 0.15f && hero.body.grounded) {
      const MoveClips& m = hero.move_clips;
      const auto land =
          speed > 1.5f ? either(m.land, m.standing_land) : either(m.standing_land, m.land);
      if (land) {
        engine::anim_play_once(f.player, *land);
        hero.air = air::Landing{0.0f, *land};
      } else {
        hero.air = air::OnHerFeet{};
      }
    } else {
      a->time += dt;
    }
  } else if (auto* l = std::get_if<air::Landing>(&hero.air)) {
    const bool standing = hero.move_clips.standing_land == l->clip;
    // A clip outside her set has length 0 and ends here at once. A standing landing is also cut
    // short when she moves faster than 1 m/s, so that she does not slide through it.
    if (l->time + 0.1f >= clip_length(f, l->clip) || (speed > 1.0f && standing)) {
      hero.air = air::OnHerFeet{};
    } else {
      l->time += dt;
    }
  }
}

using PoseRequest = std::optional<std::pair<std::uint32_t, Hand>>;

// Starts a switch when the held weapon or hand differs from the pose shown, and plays it.
bool step_switch(HeroCharacter& hero, bool free, float speed, PoseRequest& request, float dt) {
  scene::Figure& f = *hero.figure;
  if (!hero.weapon_switch) {
    const bool differs = hero.held_weapon != hero.shown_weapon || hero.held_hand != hero.shown_hand;
    // A request already made this tick, by a finished pickup, brings in the held weapon without a
    // switch.
    if (!free || request || !differs) return false;
    const bool moving = speed >= 0.3f;
    // Only the stow side falls back to the default set. A held weapon without a set of its own has
    // no take-up clip.
    const WeaponPoseSet* shown = pose_set_for(hero, hero.shown_weapon);
    if (!shown) shown = pose_set_for(hero, kDefaultPose);
    const auto timed = [&](std::optional<std::uint32_t> clip) -> std::optional<TimedClip> {
      if (!clip) return std::nullopt;
      return TimedClip{*clip, clip_length(f, *clip)};
    };
    WeaponSwitch s;
    s.stow = timed(switch_clip_for(shown, &WeaponPoseSet::stow, hero.shown_hand, moving));
    s.take_up = timed(switch_clip_for(pose_set_for(hero, hero.held_weapon), &WeaponPoseSet::take_up,
                                      hero.held_hand, moving));
    // The target is copied when the switch starts. If she changes weapon again midway, this switch
    // runs to its own end, and the difference then starts the next one.
    s.shown_weapon = hero.shown_weapon;
    s.shown_hand = hero.shown_hand;
    s.held_weapon = hero.held_weapon;
    s.held_hand = hero.held_hand;
    log_line(kq::format("anim: switch {} to {}: stow {}, take up {}", hand_name(hero.shown_hand),
                        hand_name(hero.held_hand), clip_hash_text(f, s.stow),
                        clip_hash_text(f, s.take_up)));
    hero.weapon_switch = s;
  }
  WeaponSwitch& s = *hero.weapon_switch;
  s.time += dt;
  bool playing = false;
  if (s.stow && s.time < s.stow->duration) {
    overlay_at(f, s.stow->clip, s.time);
    playing = true;
  } else {
    // The shown weapon changes between the two clips, once the stow is over. With neither clip the
    // request and the end of the switch fall in the same tick, so the weapon changes at once.
    if (hero.shown_weapon != s.held_weapon || hero.shown_hand != s.held_hand) {
      request = std::pair{s.held_weapon, s.held_hand};
    }
    // With a stow of 0.5 s and a take-up of 0.7 s, time 0.8 is 0.3 into the take-up, and the
    // switch ends at 1.2.
    const float t = s.time - (s.stow ? s.stow->duration : 0.0f);
    if (s.take_up && t < s.take_up->duration) {
      overlay_at(f, s.take_up->clip, t);
      playing = true;
    }
  }
  return !playing || !f.clips;  // finished at the end of the tick
}

}  // namespace

// Turns the short way round by at most step. From 3.0 to -3.0 the difference of -6 wraps to about
// 0.28, so a step of 0.1 gives 3.1. The result is not wrapped, so it can pass pi.
float turn_toward(float from, float to, float step) {
  return from + clamp_to(wrap_angle(to - from), -step, step);
}

// The member pointer selects the stow or the take-up map. A missing moving clip falls back to the
// standing one of the same hand, but not the other way round, and the other hand's clips are not
// tried.
std::optional<std::uint32_t> switch_clip_for(const WeaponPoseSet* set,
                                             const SwitchClips WeaponPoseSet::*map, Hand hand,
                                             bool moving) {
  if (!set) return std::nullopt;
  const SwitchClips& clips = set->*map;
  if (const auto it = clips.find({hand, moving}); it != clips.end()) return it->second;
  if (const auto it = clips.find({hand, false}); it != clips.end()) return it->second;
  return std::nullopt;
}

// The pointer leads into hero.weapon_poses and is good only until that vector changes.
const WeaponPoseSet* pose_set_for(const HeroCharacter& hero, std::uint32_t weapon) {
  for (const auto& s : hero.weapon_poses) {
    if (s.weapon == weapon) return &s;
  }
  return nullptr;
}

bool hero_pistol_pose(const HeroCharacter& hero) {
  static const std::uint32_t pistol = assets::hash_name("pistol");
  return hero.figure && hero.shown_weapon == pistol;
}

void set_hero_weapon_pose(HeroCharacter& hero, std::uint32_t weapon, Hand hand) {
  static const std::uint32_t rocket = assets::hash_name("rocket");
  // Recorded even when no set is found; otherwise step_switch would see a difference again and
  // start another switch.
  hero.shown_weapon = weapon;
  hero.shown_hand = hand;
  // The set is only tested for being there: without even a default one the gait clip is not
  // restarted. For the rocket the default set is looked up directly.
  const WeaponPoseSet* set = pose_set_for(hero, weapon == rocket ? kDefaultPose : weapon);
  if (!set) set = pose_set_for(hero, kDefaultPose);
  if (!set) return;
  if (hero.figure) scene::start_gait_clip(*hero.figure);
}

void step_hero(HeroCharacter& hero, const engine::PhysicsWorld& world, const HeroControls& controls,
               float dt) {
  // The look is applied before the early exits, so the camera also turns while she waits to be
  // placed or is frozen.
  hero.yaw += controls.look_yaw;
  hero.pitch = clamp_to(hero.pitch + controls.look_pitch, kLookPitchMin, kLookPitchMax);
  engine::CharacterMotion& body = hero.body;

  if (!hero.placed) {
    place_hero(hero, world);
    fit_camera_boom(hero, world);
    return;
  }
  if (hero.frozen) {
    engine::character_move(world, body, 0.0f, 0.0f, false, 0.0f, dt);
    if (hero.figure) scene::advance_figure_animation(*hero.figure, dt);
    fit_camera_boom(hero, world);
    return;
  }

  const float s = std::sin(hero.yaw), c = std::cos(hero.yaw);
  const float mx = controls.move_x, my = controls.move_y;
  // Turns the move pair into world space without changing its length, so half input gives half
  // speed. At yaw 0 forward is +z and right is -x.
  const Vec3 dir(s * my - c * mx, 0.0f, s * mx + c * my);
  const bool steering = dir.x * dir.x + dir.z * dir.z > 0.01f;

  const auto h = engine::ground_or_sea_height(world, body.position.x, body.position.z);
  if (water_test(hero, world, h) == Water::Swim) {
    swim(hero, world, dir, *h, dt);
    fit_camera_boom(hero, world);
    return;
  }

  // The ground move: walk wins over sprint; nothing moves her while she is busy.
  const float wanted = controls.walk     ? hero.walk_speed
                       : controls.sprint ? hero.sprint_speed
                                         : hero.run_speed;
  // Read before the action and the pickup are aged, so she still stands during the tick that ends
  // them. `acting` further down is read afterwards and lets the gait back in that same tick.
  const bool busy = hero.action.kind != kNoAction || hero.pickup.active;
  const Vec3 velocity = busy ? Vec3(0) : dir * wanted;
  const bool on_feet = std::holds_alternative<air::OnHerFeet>(hero.air);
  bool jump = false;
  // A press during a landing is kept and becomes a jump on the first tick she is on her feet,
  // grounded and not busy. A press in the air or while busy is dropped.
  if (controls.jump) {
    if (std::holds_alternative<air::Landing>(hero.air)) {
      hero.jump_queued = true;
    } else if (on_feet && body.grounded && !busy) {
      jump = true;
      hero.jump_queued = false;
    }
  } else if (hero.jump_queued && on_feet && body.grounded && !busy) {
    jump = true;
    hero.jump_queued = false;
  }
  engine::character_move(world, body, velocity.x, velocity.z, jump, kJumpSpeed, dt);

  // Aiming, acting or throwing turns her toward the camera's yaw, so she can move sideways while
  // facing her target. Otherwise she turns to where she is steered.
  if (hero.aiming || busy || hero.throwing) {
    hero.facing = turn_toward(hero.facing, hero.yaw, kTurnRate * dt);
  } else if (steering) {
    hero.facing = turn_toward(hero.facing, std::atan2(dir.x, dir.z), kTurnRate * dt);
  }

  const float speed = horizontal_speed(body);
  if (hero.throwing) hero.throw_time += dt;
  if (!hero.figure) {
    fit_camera_boom(hero, world);
    return;
  }
  scene::Figure& f = *hero.figure;
  const scene::Gait gait = speed < 0.3f      ? engine::kGaitIdle
                           : controls.walk   ? engine::kGaitWalk
                           : controls.sprint ? engine::kGaitSprint
                                             : engine::kGaitRun;

  // Comes before the gait and overlay choice, so the tick of a jump or a landing already uses the
  // new air state.
  step_air(hero, jump, speed, dt);

  PoseRequest request;
  if (hero.action.kind != kNoAction) {
    hero.action.time += dt;
    if (hero.action.time + 0.1f >= clip_length(f, hero.action.clip)) hero.action.kind = kNoAction;
  }
  if (hero.pickup.active) {
    hero.pickup.time += dt;
    if (hero.pickup.time + 0.1f >= clip_length(f, hero.pickup.clip)) {
      hero.pickup.active = false;
      // Setting the held weapon's pose also restarts the gait clip that the pickup had replaced.
      request = std::pair{hero.held_weapon, hero.held_hand};
    }
  }

  const bool acting = hero.action.kind != kNoAction || hero.pickup.active;
  if (!acting) {
    const bool raised = hero.aiming || hero.launcher_ready;
    if (std::holds_alternative<air::OnHerFeet>(hero.air)) {
      scene::set_figure_gait(f, gait, hero.raised_clips.gaits,
                             raised ? scene::kStanceAiming : scene::kStanceOnFoot);
    } else {
      // In the air the legs keep the take-off or landing clip, and only the upper body gets the
      // raised or idle pose.
      const auto overlay =
          raised ? hero.raised_clips.idle : scene::clip_index_for_move(f, engine::kGaitIdle);
      const auto mask = scene::figure_upper_body_mask(f);
      if (overlay && mask) {
        engine::anim_set_overlay(f.player, *overlay, *mask);
      } else {
        clear_overlay(f);
      }
      f.gait_override_active = raised;
    }
  } else {
    f.gait_override_active = false;
  }

  const bool free = !acting && !hero.throwing;
  const bool switch_done = step_switch(hero, free, speed, request, dt);

  if (hero.throwing) {
    const auto& t = hero.move_clips.throw_clip;
    if (f.clips && t && hero.throw_time < clip_length(f, t->clip)) {
      overlay_at(f, t->clip, hero.throw_time);
      f.gait_override_active = false;
    } else {
      hero.throwing = false;
    }
  }
  if (hero.reload.active) {
    hero.reload.time += dt;
    // A reload gives way to a switch, an action, a pickup or a throw, and does not resume
    // afterwards.
    if (hero.weapon_switch || !free || hero.throwing || !f.clips ||
        hero.reload.time >= clip_length(f, hero.reload.clip)) {
      hero.reload.active = false;
    } else {
      overlay_at(f, hero.reload.clip, hero.reload.time);
      f.gait_override_active = false;
    }
  }

  // The aim direction relative to her body, and the gait's rate.
  if (hero.aiming || (hero.launcher_ready && !hero.throwing)) {
    const float p = hero.pitch + (hero.seat_camera ? hero.seat_pitch_offset : kAimPitchOffset);
    // The vector carries the world's z part in x and its x part in z; the rotation below puts them
    // back in place.
    const Vec3 v = hero.aiming ? Vec3(std::cos(p) * std::cos(hero.yaw), std::sin(p),
                                      std::cos(p) * std::sin(hero.yaw))
                               : Vec3(std::cos(hero.facing), 0.0f, std::sin(hero.facing));
    const float base =
        f.gait_table ? std::atan2(f.gait_table->forward[0], f.gait_table->forward[1]) : 0.0f;
    const float theta = hero.facing - base;
    // Gives the aim in the figure's own frame. When the yaw equals theta the x part cancels out
    // and leaves (0, sin p, cos p), straight ahead at the aim's pitch.
    f.aim = Vec3(v.z * std::cos(theta) - v.x * std::sin(theta), v.y,
                 v.x * std::cos(theta) + v.z * std::sin(theta));
  } else {
    f.aim.reset();
  }
  float rate = 1.0f;
  if (std::holds_alternative<air::OnHerFeet>(hero.air) && speed >= 0.3f) {
    const auto root = scene::clip_for_move(f, gait);
    // Fits the steps to the ground speed: 3.0 m/s over a clip speed of 2.5 plays at 1.2. A clip
    // with almost no speed of its own plays at the normal rate, as the quotient would be
    // meaningless.
    if (root && *root > 0.1f) rate = clamp_to(speed / *root, 0.6f, 1.4f);
  }
  scene::advance_figure_animation(f, dt * rate);

  if (request) set_hero_weapon_pose(hero, request->first, request->second);
  // Cleared only now, so that the reload check above still sees the switch during its last tick.
  if (switch_done) hero.weapon_switch.reset();
  fit_camera_boom(hero, world);
}

}  // namespace kq::alpha::player
