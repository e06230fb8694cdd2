#include "kq-alpha/player/hero_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/tests/player/hero_world.hpp"

namespace kq::alpha::player {
namespace {

using testing::add_box;
using testing::standing_at;
using testing::world_with_ground;

constexpr float kDt = 1.0f / 60.0f;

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
    engine::PhysicsWorld w = world_with_ground(c.ground);
    HeroCharacter hero = standing_at(Vec3(0, 0, 0));
    hero.pitch = 0;
    fit_camera_boom(hero, w);
    EXPECT_FLOAT_EQ(hero.camera_distance, c.boom) << c.ground;
  }
  // Over a terrace behind her: the end comes in until it no longer hangs over it.
  engine::PhysicsWorld w = world_with_ground(-50);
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
    for (int i = 0; i < 89; ++i) update_seat_camera(hero, car, s, 0, 0, speed, kDt);
    EXPECT_FLOAT_EQ(hero.yaw, 1.0f) << speed;
    for (int i = 0; i < 120; ++i) update_seat_camera(hero, car, s, 0, 0, speed, kDt);
    EXPECT_LT(hero.yaw, 1.0f) << speed;
    EXPECT_GT(hero.yaw, 0.0f) << speed;
  }
  HeroCharacter still;
  still.yaw = 1.0f;
  for (int i = 0; i < 300; ++i) update_seat_camera(still, engine::Mat4(1.0f), s, 0, 0, 1.0f, kDt);
  EXPECT_FLOAT_EQ(still.yaw, 1.0f);
}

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
  const Vec3 miss = to - aim * glm::dot(to, aim);
  EXPECT_LT(glm::length(miss), 0.05f);

  HeroCharacter above = standing_at(Vec3(0, 0, 0));
  above.camera_distance = 0;
  aim_camera_at_point(above, Vec3(0, 1.6f, 0));  // straight at the pivot: no division by zero
  EXPECT_TRUE(std::isfinite(above.pitch));
  EXPECT_TRUE(std::isfinite(above.yaw));
}

}  // namespace
}  // namespace kq::alpha::player
