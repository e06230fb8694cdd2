/*
 * Checks how pin_hero_in_hijack holds the hero and the camera during a hijack. Each test builds a
 * scene, sets the stage and the related fields in the hijack state, calls the function once and
 * reads the hero's body and the camera override. The stage decides whether only the camera is held
 * or she is also pinned to the vehicle, with her height and facing taken from the clip she plays.
 */
#include "kq-alpha/hijack/hero_hold.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kq-alpha/tests/hijack/hijack_fixture.hpp"
#include "kq-engine/anim/anim_player.hpp"

namespace kq::alpha::hijack {
namespace {

using testing::HijackScene;

// Root and pelvis (1 m over the root); one clip of 2 s holding the root `side` metres to her
// right, its start there too, so it carries her nowhere.
scene::Figure held_figure(float side) {
  auto skeleton = std::make_shared<engine::Skeleton>();
  skeleton->bone_ids = {0xA0, 0xA1};
  skeleton->parents = {std::nullopt, 0u};
  skeleton->rest = {engine::kIdentityBone, engine::kIdentityBone};
  skeleton->rest[1].translation = {0, 1, 0};
  skeleton->inverse_bind = {engine::Mat4(1.0f), engine::Mat4(1.0f)};
  engine::DecodedClip c;
  // Only the root has a track, so the pelvis keeps its rest offset of 1 m over the root; the
  // camera check in the stage One test counts on that metre.
  c.track_names = {0xA0};
  c.track_count = 1;
  c.frame_count = 2;
  c.duration = 2;
  c.transforms.resize(2);
  c.transforms[0].translation = c.transforms[1].translation = {side, 0, 0};
  auto bound = engine::bind_clip(c, *skeleton, 0xC1);
  std::vector<engine::AnimClip> clips{*bound};
  return scene::make_figure(*skeleton, std::move(clips), 0);
}

TEST(HeroHold, RotateVecByQuat) {
  // A quaternion holds half the angle, so a quarter turn takes pi/4. The components go x, y, z, w,
  // and the turn carries +x to -z.
  const float h = std::numbers::pi_v<float> / 4;  // a quarter turn about y
  const Vec3 r = rotate_vec_by_quat({0, std::sin(h), 0, std::cos(h)}, Vec3(1, 0, 0));
  EXPECT_NEAR(r.x, 0, 1e-6f);
  EXPECT_NEAR(r.z, -1, 1e-6f);
}

// The scene has a car and a figure with a sideways clip, so she would be moved if this stage
// pinned her; her position must stay exactly as set.
TEST(HeroHold, StageZeroHoldsOnlyTheCamera) {
  HijackScene s;
  s.car(10, 0, {});
  s.hero_at(Vec3(1, 0, 1)).figure = held_figure(0.5f);
  s.state.stage = HijackStage::Zero;
  s.state.camera_target = Vec3(3, 4, 5);
  CameraOverride camera;
  pin_hero_in_hijack(s.state, s.scene, camera, 1.0);
  EXPECT_TRUE(camera.on);
  EXPECT_EQ(camera.target, Vec3(3, 4, 5));
  EXPECT_FLOAT_EQ(camera.distance, 2.8f);
  EXPECT_EQ(s.scene.hero->body.position, Vec3(1, 0, 1));
}

TEST(HeroHold, StageOnePinsHerToTheVehicle) {
  struct Case {
    const char* what;
    float side;
    std::optional<std::uint32_t> lift_clip;
    float lift_seen;
    bool side_view;
  };
  // The state's lift of 0.4 m is added unless the clip she plays is the lift clip: clip 0 plays,
  // so lift_clip 0 gives no lift, while 7 or none gives 0.4. A root 0.5 m to the side turns her,
  // and one at 0.2 m leaves her yaw at 0.25.
  for (const Case& c : {Case{"lifted, to the side", 0.5f, std::nullopt, 0.4f, true},
                        Case{"on the lift clip", 0.5f, 0u, 0.0f, true},
                        Case{"near the centre line", 0.2f, 7u, 0.4f, false}}) {
    HijackScene s;
    s.car(10, 0, {});
    player::HeroCharacter& hero = s.hero_at(Vec3(1, 0, 1));
    hero.figure = held_figure(c.side);
    // The clip has to be playing before the pinning, since both the lift and the side offset
    // depend on it.
    engine::anim_play_once(hero.figure->player, 0);
    hero.yaw = 0.25f;
    // A sideways speed is set so that the check below can see the pinning stop her.
    hero.body.velocity_x = 3;
    s.state.stage = HijackStage::One;
    s.state.lift = 0.4f;
    s.state.lift_clip = c.lift_clip;
    CameraOverride camera;
    pin_hero_in_hijack(s.state, s.scene, camera, 1.0);
    const auto m =
        *engine::vehicle_matrix(s.scene.stream_world->physics, *s.scene.vehicles[0].body);
    const Vec3 expected = Vec3(m[3]) + Vec3(0, c.lift_seen, 0);
    EXPECT_NEAR(glm::length(hero.body.position - expected), 0, 1e-4f) << c.what;
    EXPECT_NEAR(camera.target.y, expected.y + 1 + 0.35f, 1e-4f) << c.what;  // over her pelvis
    EXPECT_EQ(hero.body.velocity_x, 0) << c.what;
    if (c.side_view) {
      // Standing on the vehicle's +x side she looks back across it, a little toward its front.
      EXPECT_NEAR(hero.yaw, std::atan2(-1.0f, -0.6f), 1e-3f) << c.what;
    } else {
      EXPECT_FLOAT_EQ(hero.yaw, 0.25f) << c.what;
    }
  }
}

TEST(HeroHold, AVehicleGoneFromTheListStopsThePinning) {
  HijackScene s;
  s.hero_at(Vec3(1, 0, 1)).figure = held_figure(0.5f);
  s.state.stage = HijackStage::One;
  // No car was added to the scene, so index 3 is past the end of the vehicle list. The camera is
  // still taken over, but she stays where she is and there is no stand report.
  s.state.vehicle = 3;
  CameraOverride camera;
  pin_hero_in_hijack(s.state, s.scene, camera, 1.0);
  EXPECT_TRUE(camera.on);
  EXPECT_EQ(s.scene.hero->body.position, Vec3(1, 0, 1));
  EXPECT_FALSE(hijack_stand_report(s.state, s.scene));
}

}  // namespace
}  // namespace kq::alpha::hijack
