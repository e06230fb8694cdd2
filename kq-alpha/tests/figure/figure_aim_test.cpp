// Figure aiming: the aim in the figure's frame, the yaw and pitch misses of the aim bones, the
// whole-body and upper-body turns with their limits, and the model-space bone turn.
#include "kq-alpha/figure/figure_aim.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kq-alpha/tests/scene/figure_fixtures.hpp"

namespace kq::alpha::scene {
namespace {

using namespace testing;

constexpr float kPi = std::numbers::pi_v<float>;

engine::Vec3 toward_yaw(float yaw) { return {std::sin(yaw), 0.0f, std::cos(yaw)}; }

// The yaw and pitch misses of a pose already bent toward the figure's aim.
std::pair<float, float> residual(Figure& f, const std::vector<engine::BoneTransform>& pose) {
  return *aim_upper_body(f, pose, *f.aim);
}

Figure aiming_figure(float aim_yaw, bool with_overlay) {
  Figure f = gait_figure();
  f.aim = toward_yaw(aim_yaw);
  f.gait_override_active = true;
  if (with_overlay) engine::anim_set_overlay(f.player, 0, *f.aim_mask);
  return f;
}

TEST(SetFigureAim, UndoesTheBodysYaw) {
  Figure f = gait_figure();
  set_figure_aim(f, kPi / 2, engine::Vec3{1, 0, 0});  // facing +x, aiming +x: straight ahead
  ASSERT_TRUE(f.aim);
  EXPECT_NEAR(f.aim->x, 0.0f, 1e-6f);
  EXPECT_NEAR(f.aim->z, 1.0f, 1e-6f);
  set_figure_aim(f, 0.0f, std::nullopt);
  EXPECT_FALSE(f.aim);
}

TEST(AimUpperBody, YawErrorLiesInMinusPiToPi) {
  Figure f = gait_figure();
  const auto rest = f.skeleton->rest;
  struct Case {
    float aim_yaw;
    float expected;
  };
  const Case cases[] = {{0.5f, 0.5f}, {-0.5f, -0.5f}, {kPi - 0.1f, kPi - 0.1f},
                        {-(kPi - 0.1f), -(kPi - 0.1f)}, {2 * kPi + 0.25f, 0.25f}};
  for (const Case& c : cases) {
    const auto e = aim_upper_body(f, rest, toward_yaw(c.aim_yaw));
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->first, c.expected, 1e-5f) << c.aim_yaw;
    EXPECT_NEAR(e->second, 0.0f, 1e-6f);
  }
  // The hand points along +z at rest, so an aim straight up misses by a quarter turn upwards.
  EXPECT_NEAR(aim_upper_body(f, rest, {0, 1, 0})->second, kPi / 2, 1e-5f);
}

TEST(AimUpperBody, NoneWithoutBothAimBones) {
  const engine::Skeleton s = figure_skeleton(/*with_hand=*/false);
  Figure f = make_figure(s, gait_set(s), engine::kGaitIdle);
  EXPECT_FALSE(aim_upper_body(f, s.rest, {0, 0, 1}));
  f.aim = engine::Vec3{1, 0, 0};
  f.gait_override_active = true;
  // Without a rig the pose is the player's, unbent.
  const auto pose = pose_aiming_figure(f);
  ASSERT_TRUE(pose);
  EXPECT_EQ(*pose, engine::anim_player_pose(f.player, *f.skeleton, *f.clips));
}

TEST(PoseAimingFigure, TurnsTheWholeBodyOrTheUpperBodyWithinItsLimit) {
  Figure whole = aiming_figure(2.0f, /*with_overlay=*/false);
  const auto turned = pose_aiming_figure(whole);
  ASSERT_TRUE(turned);
  EXPECT_NEAR(residual(whole, *turned).first, 0.0f, 1e-5f);

  Figure upper = aiming_figure(2.0f, /*with_overlay=*/true);
  const auto bent = pose_aiming_figure(upper);
  ASSERT_TRUE(bent);
  EXPECT_NEAR(residual(upper, *bent).first, 2.0f - kUpperBodyYawLimit, 1e-5f);
  // The root stays: only the masked branch turns.
  EXPECT_EQ((*bent)[kRoot], upper.skeleton->rest[kRoot]);
}

TEST(PoseAimingFigure, PitchIsClampedAndTurnsAboutMinusXForAnAimStraightUp) {
  Figure f = aiming_figure(0.0f, /*with_overlay=*/true);
  f.aim = engine::Vec3{0, 1, 0};
  const auto pose = pose_aiming_figure(f);
  ASSERT_TRUE(pose);
  const auto model = engine::pose_to_model_space(*f.skeleton, *pose);
  const engine::Vec3 d = glm::normalize(engine::Vec3(model[kHand][3]) - engine::Vec3(model[kSpine][3]));
  EXPECT_NEAR(std::asin(d.y), kUpperBodyPitchLimit, 1e-5f);
  EXPECT_NEAR(d.x, 0.0f, 1e-6f);
}

TEST(PoseAimingFigure, NoneUnlessAimingWithAnOverride) {
  Figure f = aiming_figure(1.0f, false);
  f.gait_override_active = false;
  EXPECT_FALSE(pose_aiming_figure(f));
  f.gait_override_active = true;
  f.aim_enabled = false;
  EXPECT_FALSE(pose_aiming_figure(f));
}

TEST(AimBoneRotation, TurnsInModelSpaceUnderATurnedParent) {
  const engine::Skeleton s = figure_skeleton();
  std::vector<engine::BoneTransform> pose = s.rest;
  pose[kPelvis].rotation = {0, std::sin(kPi / 4), 0, std::cos(kPi / 4)};  // a quarter turn
  aim_bone_rotation(s, pose, kSpine, {0, std::sin(0.25f), 0, std::cos(0.25f)});  // 0.5 rad
  const auto model = engine::pose_to_model_space(s, pose);
  const engine::Vec3 d = engine::Vec3(model[kHand][3]) - engine::Vec3(model[kSpine][3]);
  EXPECT_NEAR(std::atan2(d.x, d.z), kPi / 2 + 0.5f, 1e-5f);
}

TEST(FigureAimRig, OrdersTheBonesByTheReferenceClip) {
  Figure f = gait_figure();
  EXPECT_EQ(figure_aim_rig(f), (AimRig{kSpine, kHand}));  // no reference clip: bone order

  // A reference clip in which the hand is behind the spine reverses them.
  const engine::Skeleton s = figure_skeleton();
  engine::DecodedClip d;
  d.track_names = {kRootId, kPelvisId, kAimBoneB};
  d.track_count = 3;
  d.frame_count = 1;
  d.duration = 1.0f;
  d.transforms = {at(0, 0, 0), at(0, 1, 0), at(0, 0, -0.5f)};
  std::vector<engine::AnimClip> clips = gait_set(s);
  clips.push_back(*engine::bind_clip(d, s, 0x40));
  Figure g = make_figure(s, clips, engine::kGaitIdle);
  g.aim_reference_clip = 4;
  EXPECT_EQ(figure_aim_rig(g), (AimRig{kHand, kSpine}));
}

}  // namespace
}  // namespace kq::alpha::scene
