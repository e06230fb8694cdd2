/*
 * Moves, lands and animates people on foot and in the water. water_check goes first in a person's
 * turn: Ended means the turn is spent, usually because it has already swum or begun to stand up,
 * while OnFoot leaves the move to the caller, through guarded_move and then the facing and gait.
 * The state in p.water links the ticks and is changed by water_check and its shore search. Both
 * kinds of movement go through move_body, and the animation speed follows the velocity it leaves
 * behind.
 */
#include "kq-alpha/npc/people_locomotion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kq-alpha/figure/figure_animation.hpp"
#include "kq-alpha/npc/ground_math.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/anim/anim_player.hpp"
#include "kq-engine/physics/ground_height.hpp"
#include "kq-engine/physics/queries.hpp"
#include "kq-engine/physics/ragdoll.hpp"

namespace kq::alpha::npc {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kTurnRate = 6.0f;
constexpr float kLeaveWater = 1.15f, kEnterWater = 1.4f;
// Less than kLeaveWater, so a swimmer who reaches the found point is shallow enough to stand.
constexpr float kShoreDepth = 0.92f;
constexpr float kShoreSearchGap = 2.0f;
constexpr float kSwimSpeed = 1.6f, kFloatDepth = 0.35f;
const Vec3 kDown(0, -1, 0), kUp(0, 1, 0);

std::uint32_t log_id(const PersonState& p) { return p.object_id.value_or(kNoObjectId); }

// Null without an index, without clips or for an index past their end. A non-null result therefore
// also proves that the index has a value, which the callers rely on when they dereference it.
const engine::AnimClip* group_at(const PersonState& p, std::optional<std::uint32_t> index) {
  const auto& clips = p.body.figure.clips;
  if (!index || !clips || *index >= clips->size()) return nullptr;
  return &(*clips)[*index];
}

// Carries the person's state into the character controller and back, so the velocity afterwards is
// the one really reached; fight reads it to notice that it is blocked.
void move_body(const engine::PhysicsWorld& world, PersonState& p, const Vec3& wanted, float dt) {
  engine::CharacterMotion m;
  m.position = p.position;
  m.velocity_x = p.velocity.x;
  m.vertical_velocity = p.velocity.y;
  m.velocity_z = p.velocity.z;
  m.radius = p.capsule[0];
  m.height = p.capsule[1];
  engine::character_move(world, m, wanted.x, wanted.z, false, 0.0f, dt);
  p.position = m.position;
  p.velocity = Vec3(m.velocity_x, m.vertical_velocity, m.velocity_z);
}

bool deep_at(const engine::PhysicsWorld& world, const Vec3& at) {
  const auto h = engine::ground_or_sea_height(world, at.x, at.z);
  if (!h) return false;
  // More than 1 m under the ground or sea height is deep at once, and 8 m or more above it is not.
  // Between them the floor decides: with height 0 and a person at 0.2, a hit 3 m below the ray's
  // start at 1.2 puts the floor at -1.8, which is deep. A miss counts as not deep.
  if (at.y < *h - 1.0f) return true;
  if (at.y >= *h + 8.0f) return false;
  const auto hit = engine::ray_cast(world, at + Vec3(0, 1, 0), kDown, 10.0f);
  return hit && at.y + 1.0f - hit->distance < *h - 1.0f;
}

// Rings of 3 to 96 m, 16 points each: the first shallow point (or one off the known ground).
void search_shore(PersonState& p, const engine::PhysicsWorld& world) {
  for (const float r : {3.0f, 6.0f, 12.0f, 24.0f, 48.0f, 96.0f}) {
    for (int k = 0; k < 16; ++k) {
      const float a = kTwoPi * static_cast<float>(k) / 16.0f;
      const float x = p.position.x + std::sin(a) * r, z = p.position.z + std::cos(a) * r;
      const auto g = engine::ground_or_sea_height(world, x, z);
      bool found = !g;
      if (g) {
        const auto hit = engine::ray_cast(world, Vec3(x, *g + 31.0f, z), kDown, 400.0f);
        // Water depth at the point: a hit 31.5 m below the start means 0.5 m and is accepted.
        // Ground standing above the water gives a negative depth and passes as well.
        found = hit && *g - (*g + 31.0f - hit->distance) < kShoreDepth;
      }
      if (found) {
        p.shore = Vec3(x, p.position.y, z);
        p.water = kSwimmingToShore;
        return;
      }
    }
  }
  // No point on any ring: the swimmer stays in place until the next search.
  p.water = kSwimmingNoShore;
}

void swim_move(PersonState& p, const engine::PhysicsWorld& world, float h, float dt) {
  Vec3 wanted(0);
  if (p.water == kSwimmingToShore) {
    const float dx = p.shore.x - p.position.x, dz = p.shore.z - p.position.z;
    const float l = std::hypot(dx, dz);
    if (l > 0.0f) wanted = Vec3(dx / l * kSwimSpeed, 0, dz / l * kSwimSpeed);
  }
  move_body(world, p, wanted, dt);
  // The height is set after the move, so the swimmer floats at a fixed depth whatever the
  // controller did vertically; clearing velocity.y keeps a fall from building up.
  p.position.y = h - kFloatDepth;
  p.velocity.y = 0.0f;
  const float speed = horizontal_speed(p.velocity);
  if (speed * speed > 0.01f) turn_person(p, std::atan2(p.velocity.x, p.velocity.z), dt);
  // A swimmer does not fight: shots and throws marked earlier are dropped, and so are the rest of
  // the burst and the aim pose.
  p.shot = 0;
  p.grenade_at.reset();
  p.burst_left = 0;
  scene::Figure& f = p.body.figure;
  f.aim.reset();
  engine::anim_set_overlay(f.player, 0, nullptr);
  float rate = 1.0f;
  if (const engine::AnimClip* swim = group_at(p, p.anims.swim)) {
    engine::anim_play_loop(f.player, *p.anims.swim);
    // The stroke follows the speed: 1.6 m/s with a clip made for 0.8 plays at double rate, while a
    // swimmer without a shore treads water at 0.35.
    rate = clamp_to(speed / std::max(swim->speed, 0.1f), 0.35f, 2.5f);
  }
  advance_person(p, dt * rate);
}

}  // namespace

float horizontal_speed(const Vec3& v) { return std::hypot(v.x, v.z); }

void advance_person(PersonState& p, float dt) {
  if (p.body.figure.clips) {
    scene::advance_figure_animation(p.body.figure, dt);
  } else {
    engine::anim_advance(p.body.figure.player, dt);
  }
}

WaterTurn water_check(PersonState& p, const engine::PhysicsWorld& world, float dt) {
  const auto h = engine::ground_or_sea_height(world, p.position.x, p.position.z);
  // Without a known height there is no depth to judge; a swimmer keeps its state and simply waits.
  if (!h) return p.water == kOnFoot ? WaterTurn::OnFoot : WaterTurn::Ended;
  // Starts above both the surface and the person, so the first hit is what lies under them. On dry
  // ground the depth comes out as 0 or negative.
  const float start = std::max(*h, p.position.y) + 1.0f;
  const auto hit = engine::ray_cast(world, Vec3(p.position.x, start, p.position.z), kDown, 400.0f);
  float depth = std::numeric_limits<float>::infinity();
  float floor = -std::numeric_limits<float>::infinity();
  if (hit) {
    floor = start - hit->distance;
    depth = *h - floor;
  } else if (engine::ray_cast(world, p.position, kUp, 400.0f)) {
    p.water = kOnFoot;  // under a roof or a deck
    return WaterTurn::OnFoot;
  }
  const bool swimming = p.water != kOnFoot;
  if (swimming && depth < kLeaveWater) {
    log_line(kq::format("people: {:08x} in their depth ({:.1} m) at {:.1}: stands", log_id(p),
                        depth, xyz(p.position)));
    p.water = kOnFoot;
    // Raises the person onto the floor if it floated below it, and does not pull it down.
    p.position.y = std::max(p.position.y, floor);
    p.velocity = Vec3(0);
    if (const engine::AnimClip* up = group_at(p, p.anims.stand_up)) {
      engine::anim_play_once(p.body.figure.player, *p.anims.stand_up);
      p.busy = up->length;
      // The stand-up clip takes this turn, and busy holds its length. Without such a clip the
      // person walks on in the same tick.
      return WaterTurn::Ended;
    }
    return WaterTurn::OnFoot;
  }
  if (!swimming && depth > kEnterWater) {
    log_line(kq::format("people: {:08x} out of their depth ({:.1} m) at {:.1}: swims", log_id(p),
                        depth, xyz(p.position)));
    // Land manoeuvres are dropped because their points mean nothing to a swimmer. The zero
    // shore_timer makes the search below run in this same tick.
    p.water = kSwimmingNoShore;
    p.flee.reset();
    p.step.reset();
    p.cover.reset();
    p.detour.reset();
    p.sliding = 0;
    p.swim_time = 0.0f;
    p.shore_timer = 0.0f;
  }
  if (p.water == kOnFoot) return WaterTurn::OnFoot;
  p.swim_time += dt;
  p.shore_timer -= dt;
  if (p.shore_timer <= 0.0f) {
    p.shore_timer = kShoreSearchGap;
    search_shore(p, world);
  }
  swim_move(p, world, *h, dt);
  return WaterTurn::Ended;
}

void guarded_move(const engine::PhysicsWorld& world, PersonState& p, const Vec3& wanted, float dt) {
  const Vec3 before = p.position;
  const bool was_deep = deep_at(world, before);
  move_body(world, p, wanted, dt);
  if (!deep_at(world, p.position)) return;
  // From shallow ground, a move into deep water is undone. Someone already deep may move, so that
  // they can get out, unless the move takes them more than 1 cm lower.
  if (!was_deep || p.position.y < before.y - 0.01f) {
    p.position = before;
    p.velocity = Vec3(0);
  }
}

void turn_person(PersonState& p, float wanted, float dt) {
  // wrap_angle makes the turn go the short way round. At 60 ticks per second a turn is at most 0.1
  // rad per tick. yaw itself is not wrapped, so compare yaws through wrap_angle.
  p.yaw += clamp_to(wrap_angle(wanted - p.yaw), -kTurnRate * dt, kTurnRate * dt);
}

std::uint8_t person_gait(float speed) {
  if (speed < 0.3f) return engine::kGaitIdle;
  if (speed > 2.5f) return engine::kGaitRun;
  return engine::kGaitWalk;
}

void animate_gait(PersonState& p, std::uint8_t gait, std::uint8_t stance, float dt) {
  scene::Figure& f = p.body.figure;
  if (p.hostile != 0) {
    scene::set_figure_gait(
        f, gait, scene::GaitClips{p.anims.aim, p.anims.ready, p.anims.run, std::nullopt}, stance);
  } else {
    f.gait = gait;
    if (f.clips) scene::start_gait_clip(f);
  }
  p.body.gait = gait;
  const float speed = horizontal_speed(p.velocity);
  float rate = 1.0f;
  // Plays the clip at the pace of the feet: 3 m/s with a clip made for 4 gives 0.75. The limits
  // keep a badly matched clip from crawling or racing, and below 0.3 m/s the clip runs at normal
  // speed.
  if (speed >= 0.3f) {
    if (const auto root = scene::clip_for_move(f, gait); root && *root > 0.1f) {
      rate = clamp_to(speed / *root, 0.6f, 1.4f);
    }
  }
  advance_person(p, dt * rate);
}

void face_and_animate(PersonState& p, std::optional<float> standing_yaw, float dt) {
  const float speed = horizontal_speed(p.velocity);
  // Above 0.1 m/s the move sets the facing; slower than that its direction is too uncertain to
  // follow.
  if (speed * speed > 0.01f) {
    turn_person(p, std::atan2(p.velocity.x, p.velocity.z), dt);
  } else if (standing_yaw) {
    turn_person(p, *standing_yaw, dt);
  }
  animate_gait(p, person_gait(speed), scene::kStanceOnFoot, dt);
}

void land_person(PersonState& p, const engine::PhysicsWorld& world) {
  std::optional<float> floor;
  // The near ray comes first, so a person under a roof lands on the floor below it; the ray from
  // 3000 m is for those with nothing within 58 m under them.
  if (const auto hit = engine::ray_cast(world, p.position + Vec3(0, 2, 0), kDown, 60.0f)) {
    floor = p.position.y + 2.0f - hit->distance;
  } else if (const auto high =
                 engine::ray_cast(world, Vec3(p.position.x, 3000, p.position.z), kDown, 6000.0f)) {
    floor = 3000.0f - high->distance;
  }
  // With no floor, or one more than 1 m under the ground or sea height for anyone but a
  // far-despawn rider, landed stays as it was and the position is not touched.
  if (!floor) return;
  const auto h = engine::ground_or_sea_height(world, p.position.x, p.position.z);
  if (!h || *floor >= *h - 1.0f) {
    p.position.y = *floor + 0.05f;
    p.landed = 1;
  } else if (p.far_despawn != 0) {
    p.position.y = *h - kFloatDepth;
    p.landed = 1;
  }
}

}  // namespace kq::alpha::npc
