/*
 * Places the camera behind the hero and solves for the angles that aim at a point. On foot
 * step_hero refits the boom at the end of each tick, and hero_camera_view reads the distance. In a
 * seat update_seat_camera has to run first: it creates the seat camera and restores the full
 * distance, which fit_seat_camera_boom can only shorten. At yaw 0 the view runs along +z, and a
 * positive pitch looks up.
 */
#include "kq-core/numeric.hpp"
#include "kq-alpha/player/hero_camera.hpp"

#include <algorithm>
#include <cmath>

#include "kq-alpha/player/hero_step.hpp"
#include "kq-engine/physics/queries.hpp"

namespace kq::alpha::player {
namespace {

constexpr float kPivotRise = 1.6f;
constexpr float kBoomRadius = 0.25f;
constexpr float kBoomLength = 4.0f;
constexpr float kBoomShortest = 0.6f;
constexpr float kBoomGroundProbe = 1.9f;
constexpr float kBoomStep = 0.25f;
// Has to match kAimPitchOffset in hero_step.cpp: step_hero adds that angle to the pitch for her
// aim, and aim_camera_at_point takes this one off.
constexpr float kAimOffset = 0.149f;
constexpr float kDegrees = kRadiansPerDegree;

Vec3 pivot_of(const HeroCharacter& hero) { return hero.body.position + Vec3(0, kPivotRise, 0); }

}  // namespace

Vec3 look_direction(float yaw, float pitch) {
  return Vec3(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
}

void fit_camera_boom(HeroCharacter& hero, const engine::PhysicsWorld& world) {
  const Vec3 back = -look_direction(hero.yaw, hero.pitch);
  const Vec3 pivot = pivot_of(hero);
  float d = kBoomLength;
  if (const auto hit =
          engine::sphere_cast(world, pivot, back, kBoomLength, kBoomRadius, std::nullopt)) {
    d = std::max(*hit, kBoomShortest);
  }
  // Shorten the boom while its end hangs over ground within reach below it.
  while (d > kBoomShortest) {
    // At pitch -0.2 a 4 m boom ends about 0.8 above the pivot, some 2.4 over level ground, so the
    // probe misses and the length stays. At pitch 0 the end is about 1.6 up and the boom shrinks,
    // its last steps being 0.75 and then 0.6.
    if (!engine::ray_cast(world, pivot + back * d, Vec3(0, -1, 0), kBoomGroundProbe)) break;
    d = std::max(d - kBoomStep, kBoomShortest);
  }
  hero.camera_distance = d;
}

void update_seat_camera(HeroCharacter& hero, const engine::Mat4& vehicle,
                        const SeatCameraSettings& settings, float look_yaw, float look_pitch,
                        float vehicle_speed, float dt) {
  const float heading = std::atan2(vehicle[2].x, vehicle[2].z);
  // A missing seat camera marks the first tick in the seat. The initial pitch and the vehicle's
  // heading are taken over only then, so later looking around is not undone.
  if (!hero.seat_camera) {
    if (settings.initial_pitch) hero.pitch = *settings.initial_pitch;
    if (settings.follow_heading) hero.yaw = heading;
    hero.seat_camera = SeatCamera{};
  }
  hero.seat_camera->pivot = Vec3(vehicle * glm::vec4(settings.pivot, 1.0f));
  hero.seat_camera->distance = settings.distance;
  hero.seat_pitch_offset = settings.aim_pitch_offset;
  hero.yaw += look_yaw;
  hero.pitch = clamp_to(hero.pitch + look_pitch, settings.pitch_min, settings.pitch_max);
  if (look_yaw == 0.0f && look_pitch == 0.0f) {
    hero.seat_follow_idle += dt;
  } else {
    hero.seat_follow_idle = 0.0f;
  }
  // Recentring needs 1.5 s without look input and a vehicle moving either way at more than 2.
  if (std::fabs(vehicle_speed) > 2.0f && hero.seat_follow_idle > 1.5f && !settings.follow_heading) {
    // The pull grows over the second after that delay. With 2 s idle and a dt of 0.02 it is 0.02 *
    // 1.5 * 0.5, so 1.5 % of the remaining angle this tick.
    const float pull = std::min(dt * 1.5f * std::min(hero.seat_follow_idle - 1.5f, 1.0f), 1.0f);
    hero.yaw += pull * wrap_angle(heading - hero.yaw);
  }
  hero.body.position = Vec3(vehicle[3]);
  hero.body.velocity_x = 0;
  hero.body.vertical_velocity = 0;
  hero.body.velocity_z = 0;
}

void fit_seat_camera_boom(HeroCharacter& hero, const engine::PhysicsWorld& world,
                          std::optional<std::uint32_t> vehicle) {
  if (!hero.seat_camera) return;
  SeatCamera& cam = *hero.seat_camera;
  const Vec3 back = -look_direction(hero.yaw, hero.pitch);
  if (const auto hit =
          engine::sphere_cast(world, cam.pivot, back, cam.distance, kBoomRadius, vehicle)) {
    // The outer min keeps the 0.6 floor from lengthening a short boom: a distance of 0.4 with a
    // hit at 0.2 stays 0.4.
    cam.distance = std::min(cam.distance, std::max(*hit, kBoomShortest));
  }
}

HeroView hero_camera_view(const HeroCharacter& hero, float fov) {
  HeroView v;
  v.forward = look_direction(hero.yaw, hero.pitch);
  const Vec3 head = pivot_of(hero);
  const float half_tan = std::tan(fov * kDegrees / 2.0f);
  const bool seated = hero.seat.has_value();
  if (hero.aim_zoom && !seated) {
    v.eye = head;
    // Zoom divides the tangent of the half angle, not the angle, so sizes on screen scale evenly.
    // A fov of 60 at zoom 2 gives about 32.2 degrees, not 30.
    v.fov = 2.0f * std::atan(half_tan / std::max(*hero.aim_zoom, 1.0f)) / kDegrees;
  } else if (hero.binoculars && !seated) {
    v.eye = head;
    // Levels 0 and 1 both mean no magnification, which also avoids a division by zero.
    const float n = hero.binocular_level < 2 ? 1.0f : static_cast<float>(hero.binocular_level);
    v.fov = 2.0f * std::atan(half_tan / n) / kDegrees;
  } else if (hero.seat_camera) {
    v.eye = hero.seat_camera->pivot - v.forward * hero.seat_camera->distance;
    v.fov = fov * clamp_to(hero.zoom, 0.1f, 2.0f);
  } else {
    v.eye = head - v.forward * hero.camera_distance;
    v.fov = fov * clamp_to(hero.zoom, 0.1f, 2.0f);
  }
  return v;
}

render::FrameDescription set_hero_camera_view(const HeroCharacter& hero, float fov, float aspect) {
  const HeroView v = hero_camera_view(hero, fov);
  // HeroView keeps degrees; the projection is given radians.
  return render::set_view_projection({v.eye.x, v.eye.y, v.eye.z},
                                     {v.forward.x, v.forward.y, v.forward.z}, v.fov * kDegrees,
                                     aspect, 0.1f, 10000.0f);
}

void aim_camera_at_point(HeroCharacter& hero, const Vec3& target) {
  Vec3 pivot = pivot_of(hero);
  float distance = hero.camera_distance;
  float offset = kAimOffset;
  if (hero.seat_camera) {
    pivot = hero.seat_camera->pivot;
    distance = hero.seat_camera->distance;
    offset = hero.seat_pitch_offset;
  }
  float yaw = hero.yaw, pitch = hero.pitch;
  // The camera swings around the pivot as the angles change, so the direction found in one pass is
  // slightly off for the camera's new place. Repeating from the latest angles closes the gap.
  for (int pass = 0; pass < 4; ++pass) {
    const Vec3 camera = pivot - distance * look_direction(yaw, pitch);
    const Vec3 d = target - camera;
    const float length = std::max(glm::length(d), 0.01f);
    yaw = std::atan2(d.x, d.z);
    // While both angles stay within a quarter turn the bracket is just the offset: a line to the
    // target at 0.1 with an offset of 0.149 gives a pitch of -0.049.
    pitch = std::asin(clamp_to(d.y / length, -1.0f, 1.0f)) -
            (std::asin(std::sin(pitch + offset)) - std::asin(std::sin(pitch)));
  }
  hero.yaw = yaw;
  hero.pitch = pitch;
}

}  // namespace kq::alpha::player
