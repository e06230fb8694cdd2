/*
 * Pins down where the hero's camera sits and what it sees: boom length on foot and in a seat,
 * recentring, magnification, the aim ray and the matrices given to the renderer. The tests set
 * fields on a hero, call a camera function and read back the hero or the returned view. Yaw 0
 * looks along +z, so obstacles for the boom stand at smaller z than the pivot. Only the boom tests
 * need a physics world.
 */
#include "kq-alpha/player/hero_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/tests/player/hero_world.hpp"
#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-render/frame_description.hpp"

namespace kq::alpha::player {
namespace {

using testing::add_box;
using testing::standing_at;
using testing::world_with_ground;

constexpr float kDt = 1.0f / 60.0f;

// The wall leaves 0.3 m, less than the 0.6 m this boom keeps at least, so the minimum wins over
// the obstacle.
TEST(HeroCamera, AWallCloseBehindHerShortensTheBoomToSixtyCentimetres) {
  engine::PhysicsWorld w = world_with_ground(-50);
  HeroCharacter hero = standing_at(Vec3(0, 0, 0));
  hero.pitch = 0;
  add_box(w, 1, Vec3(0, 1.6f, -0.3f - 0.5f), Vec3(5, 5, 0.5f));  // its face 0.3 m behind the pivot
  fit_camera_boom(hero, w);
  EXPECT_FLOAT_EQ(hero.camera_distance, 0.6f);
}

TEST(HeroCamera, OverOpenGroundTheBoomShortensInQuarterMetreSteps) {
  struct Case {
    float ground;
    float boom;
  };
  // Level look from 1.6 m above her feet: the boom's end lies over ground 1.6 m below it.
  for (const Case c : {Case{-50, 4.0f}, Case{0, 0.6f}}) {
    // With a level look, flat ground stays equally far below the boom's end at whatever length, so
    // shortening cannot clear it and the boom runs down to its minimum.
    engine::PhysicsWorld w = world_with_ground(c.ground);
    HeroCharacter hero = standing_at(Vec3(0, 0, 0));
    hero.pitch = 0;
    fit_camera_boom(hero, w);
    EXPECT_FLOAT_EQ(hero.camera_distance, c.boom) << c.ground;
  }
  // Over a terrace behind her: the end comes in until it no longer hangs over it.
  engine::PhysicsWorld w = world_with_ground(-50);
  // From 4 m in steps of 0.25 m the end is still over the terrace at 1.0 and past its edge at
  // 0.75, so the result is 0.75 and not 0.9.
  add_box(w, 1, Vec3(0, -0.5f, -2.7f), Vec3(5, 0.5f, 1.8f));  // ground 0.9 to 4.5 m behind her
  HeroCharacter hero = standing_at(Vec3(0, 0, 0));
  hero.pitch = 0;
  fit_camera_boom(hero, w);
  EXPECT_FLOAT_EQ(hero.camera_distance, 0.75f);
}

TEST(HeroCamera, TheSeatCameraRecentresAfterOneAndAHalfSecondsAlsoReversing) {
  SeatCameraSettings s;
  s.distance = 6;
  s.pitch_min = -1;
  s.pitch_max = 1;
  for (const float speed : {10.0f, -3.0f}) {
    HeroCharacter hero;
    hero.yaw = 1.0f;
    const engine::Mat4 car(1.0f);  // heading 0
    // 89 ticks are 1.483 s, just short of the wait, so the yaw must not have moved.
    for (int i = 0; i < 89; ++i) update_seat_camera(hero, car, s, 0, 0, speed, kDt);
    EXPECT_FLOAT_EQ(hero.yaw, 1.0f) << speed;
    // Two more seconds: the yaw must be on its way to the heading 0 without having snapped to it
    // or passed it.
    for (int i = 0; i < 120; ++i) update_seat_camera(hero, car, s, 0, 0, speed, kDt);
    EXPECT_LT(hero.yaw, 1.0f) << speed;
    EXPECT_GT(hero.yaw, 0.0f) << speed;
  }
  HeroCharacter still;
  still.yaw = 1.0f;
  // Five seconds at speed 1 do not recentre, so the wait alone is not enough; the car must also
  // move fast enough.
  for (int i = 0; i < 300; ++i) update_seat_camera(still, engine::Mat4(1.0f), s, 0, 0, 1.0f, kDt);
  EXPECT_FLOAT_EQ(still.yaw, 1.0f);
}

// Level 4 turns 60 degrees into 2 atan(0.5774 / 4), about 16.4, where dividing the angle would
// give 15. Levels 0 and 1 both leave the view unchanged.
TEST(HeroCamera, BinocularLevelsDivideTheTangent) {
  HeroCharacter hero;
  hero.binoculars = true;
  const float plain = std::tan(60 * 0.017453292f / 2);
  for (const auto& [level, n] : {std::pair<int, float>{0, 1}, {1, 1}, {4, 4}}) {
    hero.binocular_level = static_cast<std::uint8_t>(level);
    const HeroView v = hero_camera_view(hero, 60);
    EXPECT_NEAR(std::tan(v.fov * 0.017453292f / 2), plain / n, 1e-5f) << level;
    EXPECT_EQ(v.eye, Vec3(0, 1.6f, 0));
  }
  hero.binoculars = false;
  hero.zoom = 5;  // held to 2
  EXPECT_FLOAT_EQ(hero_camera_view(hero, 60).fov, 120);
}

TEST(HeroCamera, TheSolvedAimRayPassesThroughTheTarget) {
  HeroCharacter hero = standing_at(Vec3(3, 1, -2));
  const Vec3 target(20, 6, 30);
  aim_camera_at_point(hero, target);
  const Vec3 pivot = hero.body.position + Vec3(0, 1.6f, 0);
  const Vec3 camera = pivot - hero.camera_distance * look_direction(hero.yaw, hero.pitch);
  const Vec3 aim = look_direction(hero.yaw, hero.pitch + 0.149f);
  const Vec3 to = target - camera;
  // Removing the part along the ray leaves the perpendicular miss; this needs aim to have length
  // one.
  const Vec3 miss = to - aim * glm::dot(to, aim);
  EXPECT_LT(glm::length(miss), 0.05f);

  HeroCharacter above = standing_at(Vec3(0, 0, 0));
  above.camera_distance = 0;
  aim_camera_at_point(above, Vec3(0, 1.6f, 0));  // straight at the pivot: no division by zero
  EXPECT_TRUE(std::isfinite(above.pitch));
  EXPECT_TRUE(std::isfinite(above.yaw));
}

// A car-sized hull standing at the origin, its nose toward +z.
std::uint32_t add_car(engine::PhysicsWorld& w) {
  engine::VehicleRigView r;
  r.drivable_kind = "car";
  r.hull_box = {Vec3(-0.9f, 0, -2.2f), Vec3(0.9f, 1.2f, 2.2f)};
  r.wheels = {{Vec3(0.8f, 0.35f, 1.4f), 0.35f, 0.2f, 1},
              {Vec3(-0.8f, 0.35f, 1.4f), 0.35f, 0.2f, 1},
              {Vec3(0.8f, 0.35f, -1.4f), 0.35f, 0.2f, 0},
              {Vec3(-0.8f, 0.35f, -1.4f), 0.35f, 0.2f, 0}};
  r.mass = 1200;
  return engine::spawn_vehicle_body(w, r, Vec3(0, 0, 0), 0);
}

// The other car's nose at z 2.2 is 1.8 m behind the pivot at z 4; less a gap of 0.25 m that gives
// 1.55. The minimum of 0.6 does not lengthen a boom that is already 0.4.
TEST(HeroCamera, TheSeatBoomLeavesOutHerVehicleAndNeverGrowsPastItsLength) {
  struct Case {
    const char* what;
    float wall_behind;  // the wall's face behind the pivot; 0: no wall
    bool leave_out_car;
    float boom;
    float expected;
  };
  // The pivot hangs 4 m before the car's centre, looking along +z: the car lies behind it.
  const Case cases[] = {
      {"her own car is left out", 0, true, 6, 6},
      {"another car shortens the boom", 0, false, 6, 4 - 2.2f - 0.25f},
      {"a wall close behind: never below 0.6", 0.3f, true, 6, 0.6f},
      {"a short boom stays short", 0.3f, true, 0.4f, 0.4f},
  };
  for (const Case& c : cases) {
    engine::PhysicsWorld w = world_with_ground(-50);
    const std::uint32_t car = add_car(w);
    const Vec3 pivot(0, 0.8f, 4);
    if (c.wall_behind > 0)
      add_box(w, 7, pivot - Vec3(0, 0, c.wall_behind + 0.1f), Vec3(3, 3, 0.1f));
    HeroCharacter hero;
    hero.seat_camera = SeatCamera{pivot, c.boom};
    fit_seat_camera_boom(hero, w,
                         c.leave_out_car ? std::optional<std::uint32_t>(car) : std::nullopt);
    EXPECT_NEAR(hero.seat_camera->distance, c.expected, 0.05f) << c.what;
  }
  // Off the seat camera nothing is fitted.
  engine::PhysicsWorld w = world_with_ground(-50);
  HeroCharacter on_foot;
  fit_seat_camera_boom(on_foot, w, std::nullopt);
  EXPECT_FALSE(on_foot.seat_camera);
}

TEST(HeroCamera, TheFramesViewLooksFromTheEyeAndItsProjectionHoldsTheFieldOfView) {
  const auto check = [](const HeroCharacter& hero, Vec3 eye, float fov, const char* what) {
    const render::FrameDescription d = set_hero_camera_view(hero, 60, 2.0f);
    const Vec3 f = look_direction(hero.yaw, hero.pitch);
    const render::Vec3 e = render::eye_position(d);
    EXPECT_NEAR(e[0], eye.x, 1e-4f) << what;
    EXPECT_NEAR(e[1], eye.y, 1e-4f) << what;
    EXPECT_NEAR(e[2], eye.z, 1e-4f) << what;
    const Vec3 ahead = eye + f * 10.0f;
    EXPECT_NEAR(render::view_depth(d, {ahead.x, ahead.y, ahead.z}), 10, 1e-3f) << what;
    // Element 5 is 1 / tan(fov / 2) and element 0 is that over the aspect ratio 2, so fov is the
    // vertical angle.
    EXPECT_NEAR(d.projection[5], 1 / std::tan(fov * 0.017453292f / 2), 1e-4f) << what;
    EXPECT_NEAR(d.projection[0], d.projection[5] / 2, 1e-4f) << what;
    EXPECT_FLOAT_EQ(d.near, 0.1f) << what;
    EXPECT_FLOAT_EQ(d.far, 10000) << what;
  };
  HeroCharacter hero = standing_at(Vec3(1, 2, 3));
  hero.yaw = 0.5f;
  hero.pitch = -0.2f;
  const Vec3 head(1, 3.6f, 3);
  const Vec3 f = look_direction(0.5f, -0.2f);
  check(hero, head - f * 4.0f, 60, "on foot");
  hero.aim_zoom = 2;
  const float zoomed = 2 * std::atan(std::tan(30 * 0.017453292f) / 2) / 0.017453292f;
  check(hero, head, zoomed, "through the sight");
  // Seated, the sight and the binoculars give way to the seat camera.
  hero.binoculars = true;
  hero.binocular_level = 4;
  hero.seat = SeatRef{};
  hero.seat_camera = SeatCamera{Vec3(10, 5, 0), 7};
  // 60 times the zoom 0.5 gives the 30 degrees expected; aim_zoom is still 2 from the check above
  // and must not count.
  hero.zoom = 0.5f;
  check(hero, Vec3(10, 5, 0) - f * 7.0f, 30, "seated");
}

}  // namespace
}  // namespace kq::alpha::player
