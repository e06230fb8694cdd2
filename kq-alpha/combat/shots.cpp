/*
 * Turns the hero's camera state into an aim ray, tests rays against people and the world, and
 * solves launch velocities for thrown or fired ordnance. The crosshair queries chain the first
 * two: they build the ray with hero_aim_ray and pass it to shot_hits_person with a fixed range.
 * The ballistic functions stand apart and use only points and a speed. Apart from next_random,
 * which advances the generator in the combat state, nothing here changes its inputs.
 */
#include "kq-alpha/combat/shots.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::combat {

namespace {

constexpr float kGravity = 9.81f;
// The body axis runs from 0.25 to 1.70 above the feet; the next constant is this length squared,
// so the two must change together.
constexpr float kAxisLength = 1.45f;
constexpr float kAxisLength2 = 2.1025f;

}  // namespace

AimRay hero_aim_ray(const player::HeroCharacter& hero) {
  const float yaw = hero.yaw, pitch = hero.pitch;
  Vec3 focus = hero.body.position + Vec3(0, 1.6f, 0);
  float boom = hero.camera_distance;
  float offset = 0.149f;
  if (hero.seat_camera) {
    focus = hero.seat_camera->pivot;
    boom = hero.seat_camera->distance;
    offset = hero.seat_pitch_offset;
  }
  // The boom follows the bare pitch while the aim direction adds the offset, so the aim line rises
  // above the line from the eye to the focus.
  const Vec3 eye =
      focus - boom * Vec3(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
  const float p = pitch + offset;
  const Vec3 d{std::sin(yaw) * std::cos(p), std::sin(p), std::cos(yaw) * std::cos(p)};
  const float t = std::max(0.0f, glm::dot(hero.body.position - eye, d));
  return {eye + t * d, d};
}

PersonHit shot_hits_person(const engine::PhysicsWorld& physics, const std::vector<npc::PersonState>& people,
                           const Vec3& origin, const Vec3& direction, float max_distance,
                           std::optional<std::uint32_t> skip, std::optional<std::uint32_t> exclude_vehicle) {
  const Vec3 d = engine::normalize_or_zero(direction);
  const Vec3 axis{0, kAxisLength, 0};
  std::optional<PersonHit> best;
  for (std::uint32_t i = 0; i < people.size(); ++i) {
    if (skip == i) continue;
    const npc::PersonState& p = people[i];
    if (p.alive == 0 || p.landed == 0) continue;
    const Vec3 start = p.position + Vec3(0, 0.25f, 0);
    const Vec3 w = origin - start;
    const float da = glm::dot(d, axis);
    const float denom = kAxisLength2 - da * da;
    // Finds where on the body axis the shot passes closest, as a fraction s of its length. A shot
    // along the axis makes denom vanish, so the origin is projected instead. Fired level from
    // height 1.5 at a person 10 ahead and 0.2 aside, s is 1.8125 / 2.1025 = 0.86, the point q lies
    // at height 1.5, u is 10 and the miss of 0.2 counts as a hit.
    float s = denom > 1e-6f ? (glm::dot(w, axis) - glm::dot(w, d) * da) / denom : glm::dot(w, axis) / kAxisLength2;
    s = std::clamp(s, 0.0f, 1.0f);
    const Vec3 q = start + s * axis;
    const float u = std::max(0.0f, glm::dot(q - origin, d));
    if (u <= max_distance && glm::length(origin + u * d - q) <= 0.3f && (!best || u < best->distance)) {
      best = PersonHit{u, HitKind::Person, i};
    }
  }
  // The world ray stops at the person found, so a world hit can only lie in front of him and
  // rightly takes the shot.
  const float reach = best ? best->distance : max_distance;
  const auto world = exclude_vehicle ? engine::ray_cast_excluding_vehicle(physics, origin, d, reach, *exclude_vehicle)
                                     : engine::ray_cast(physics, origin, d, reach);
  // The index is 0 here as well as for the first person, so callers must check the kind before
  // using it.
  if (world) return {world->distance, HitKind::World, 0};
  if (best) return *best;
  return {0, HitKind::Nothing, 0};
}

// Returns a point in space even when nothing is hit: the one 500 m along the ray.
Vec3 person_under_crosshair(const engine::PhysicsWorld& physics, const std::vector<npc::PersonState>& people,
                            const player::HeroCharacter& hero) {
  const AimRay ray = hero_aim_ray(hero);
  const PersonHit hit = shot_hits_person(physics, people, ray.origin, ray.direction, 500.0f, std::nullopt, std::nullopt);
  return ray.origin + ray.direction * (hit.kind == HitKind::Nothing ? 500.0f : hit.distance);
}

PersonHit fight_target_under_crosshair(const engine::PhysicsWorld& physics,
                                       const std::vector<npc::PersonState>& people,
                                       const player::HeroCharacter& hero) {
  const AimRay ray = hero_aim_ray(hero);
  return shot_hits_person(physics, people, ray.origin, ray.direction, 400.0f, std::nullopt, std::nullopt);
}

std::optional<Vec3> ballistic_launch(const Vec3& from, const Vec3& target, float v) {
  const Vec3 delta = target - from;
  const float h = std::sqrt(delta.x * delta.x + delta.z * delta.z);
  // With almost no horizontal distance the angle formula would divide by zero, so the launch goes
  // straight at the target, or straight down when both points coincide.
  if (h < 0.001f) {
    const Vec3 unit = engine::normalize_or_zero(delta);
    return (glm::dot(unit, unit) > 0 ? unit : Vec3(0, -1, 0)) * v;
  }
  const float v2 = v * v;
  const float disc = v2 * v2 - kGravity * (kGravity * h * h + 2 * delta.y * v2);
  if (disc < 0) return std::nullopt;
  // Subtracting the root picks the lower of the two angles that reach the target. At speed 20 over
  // 30 m of level ground the root is about 271, giving 0.41 rad, or 23.7 degrees.
  const float alpha = std::atan((v2 - std::sqrt(disc)) / (kGravity * h));
  return Vec3(v * std::cos(alpha) * delta.x / h, v * std::sin(alpha), v * std::cos(alpha) * delta.z / h);
}

Vec3 lob_or_45(const Vec3& from, const Vec3& target, float speed) {
  if (auto v = ballistic_launch(from, target, speed)) return *v;
  const Vec3 flat = engine::normalize_or_zero(Vec3(target.x - from.x, 0, target.z - from.z));
  // The sine and cosine of 45 degrees are equal, so the flat and upward parts together keep the
  // full speed.
  const float c = std::cos(std::numbers::pi_v<float> / 4);
  return Vec3(flat.x * c, std::sin(std::numbers::pi_v<float> / 4), flat.z * c) * speed;
}

float next_random(HeroCombat& combat) { return combat.rng.draw() - 0.5f; }

float acos_approx(float x) {
  // A dot product of unit vectors can round just past 1; the root would then be NaN.
  const float c = std::clamp(x, -1.0f, 1.0f);
  const float a = std::fabs(c);
  // The polynomial times the root of 1 - a holds for a from 0 to 1: 0 gives half of pi and 1 gives
  // exactly 0. Negative arguments are mirrored below as pi minus the result, so -1 gives pi.
  const float poly =
      1.5707963f +
      a * (-0.2145988f +
           a * (0.0889790f + a * (-0.0501743f + a * (0.0308919f + a * (-0.0170881f + a * (0.0066701f - a * 0.0012625f))))));
  const float r = std::sqrt(1.0f - a) * poly;
  return c < 0 ? std::numbers::pi_v<float> - r : r;
}

}  // namespace kq::alpha::combat
