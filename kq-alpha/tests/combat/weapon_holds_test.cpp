#include "kq-alpha/combat/weapon_holds.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "kq-engine/anim/anim_clip.hpp"

namespace {

using namespace kq::alpha::combat;
using kq::engine::Mat4;
using kq::engine::Vec3;

constexpr std::uint32_t kRoot = 0x1, kSpine = 0x2;

struct BoneSpec {
  std::uint32_t id;
  std::optional<std::uint32_t> parent;
  Vec3 local;
};

// A body whose clips all hold the rest pose: the aim group first, then an idle move.
kq::alpha::npc::PersonBody body_of(const std::vector<BoneSpec>& bones, bool moves = true) {
  kq::alpha::npc::PersonBody b;
  auto s = std::make_shared<kq::engine::Skeleton>();
  for (const BoneSpec& bone : bones) {
    s->bone_ids.push_back(bone.id);
    s->parents.push_back(bone.parent);
    kq::engine::BoneTransform t;
    t.translation = {bone.local.x, bone.local.y, bone.local.z};
    s->rest.push_back(t);
    s->inverse_bind.push_back(Mat4(1.0f));
  }
  b.figure.skeleton = s;
  std::vector<kq::engine::AnimClip> clips(2);
  clips[0].clip_id = kAimGroup;
  clips[0].length = 1;
  clips[1].clip_id = 0x77;
  clips[1].length = 1;
  for (auto& c : clips) c.bindings.assign(bones.size(), std::nullopt);
  b.figure.clips = std::make_shared<const std::vector<kq::engine::AnimClip>>(std::move(clips));
  if (moves) {
    b.figure.gait_table = kq::engine::GaitClips{{}, {0, 1}};
    b.moves[0] = 1;
  }
  return b;
}

// Root, spine, right hand ahead of... the left hand further forward (z), and a grip bone.
std::vector<BoneSpec> two_hands(float right_z = 0.1f, float left_z = 0.5f) {
  return {{kRoot, std::nullopt, {0, 0, 0}},
          {kSpine, 0u, {0, 1.0f, 0}},
          {kRightHandBone, 1u, {0.2f, 0.2f, right_z}},
          {kLeftHandBone, 1u, {-0.1f, 0.2f, left_z}},
          {kFirstGripBone, 2u, {0, 0, 0.1f}}};
}

TEST(OrderedHandPair, TheBackHandIsTheOneLessForward) {
  EXPECT_EQ(ordered_hand_pair(body_of(two_hands()), std::nullopt), (HandPair{{2u, 3u}}));
  EXPECT_EQ(ordered_hand_pair(body_of(two_hands(0.5f, 0.1f)), std::nullopt), (HandPair{{3u, 2u}}));
  EXPECT_EQ(ordered_hand_pair(body_of(two_hands(0.3f, 0.3f)), std::nullopt), (HandPair{{3u, 2u}}));  // tie: left
  // An own aim group index out of range: no aim group, the pair as found.
  EXPECT_EQ(ordered_hand_pair(body_of(two_hands(0.5f, 0.1f)), 9u), (HandPair{{2u, 3u}}));
  auto one_hand = two_hands();
  one_hand[3].id = 0x99;
  EXPECT_EQ(ordered_hand_pair(body_of(one_hand), std::nullopt), HandPair{});
}

TEST(OrderedHandPair, ACopyCarriesTheAnswerOnlyOnceWorkedOut) {
  const auto body = body_of(two_hands());
  const auto early_copy = body;
  EXPECT_FALSE(early_copy.hand_pair.computed());
  ordered_hand_pair(body, std::nullopt);
  const auto late_copy = body;
  EXPECT_TRUE(late_copy.hand_pair.computed());
  EXPECT_FALSE(early_copy.hand_pair.computed());
}

TEST(HandGripPoint, GripRules) {
  const auto pose_of = [](const std::vector<BoneSpec>& bones) {
    const auto b = body_of(bones);
    return std::pair{b.figure.skeleton, kq::engine::pose_to_model_space(*b.figure.skeleton, b.figure.skeleton->rest)};
  };
  auto bones = two_hands();
  {
    const auto [s, pose] = pose_of(bones);
    EXPECT_EQ(hand_grip_point(*s, pose, 2), Vec3(0.2f, 1.2f, 0.2f));  // the grip bone under her hand
  }
  bones[4].parent = 3u;  // the grip bone hangs from the other hand: ignored for this one
  bones.push_back({0x55, 2u, {0, 0, 1.0f}});
  {
    const auto [s, pose] = pose_of(bones);
    const Vec3 g = hand_grip_point(*s, pose, 2);
    EXPECT_NEAR(g.z, 0.6f * 1.1f + 0.39999998f * 0.1f, 1e-6);  // 60 % of the way to its child
  }
  bones.pop_back();
  {
    const auto [s, pose] = pose_of(bones);
    EXPECT_EQ(hand_grip_point(*s, pose, 2), Vec3(0.2f, 1.2f, 0.1f));  // no child: the hand itself
  }
}

TEST(FitWeaponHold, AimAndRestHolds) {
  WeaponHold hold;
  const auto body = body_of(two_hands());
  // The axis already along the hands' line: the aim rotation only twists it upright.
  hold.axis = glm::normalize(Vec3(-0.3f, 0, 0.4f));
  fit_weapon_hold(hold, body, std::nullopt);
  ASSERT_TRUE(hold.aim_fitted);
  EXPECT_EQ(hold.back_hand, 2u);
  EXPECT_EQ(hold.front_hand, 3u);
  const Mat4 back_hand = kq::engine::pose_to_model_space(*body.figure.skeleton, body.figure.skeleton->rest)[2];
  const Vec3 axis_in_model = Vec3(back_hand * hold.aim_matrix * glm::vec4(hold.axis, 0.0f));
  EXPECT_NEAR(glm::dot(axis_in_model, hold.axis), 1, 1e-5);
  EXPECT_NEAR(glm::length(hold.aim_grip - Vec3(0, 0, 0.1f)), 0, 1e-5);
  ASSERT_TRUE(hold.rest_fitted);
  const Vec3 resting = hold.rest_rotation * hold.axis;
  EXPECT_NEAR(resting.y, -0.8134155f, 1e-5);

  WeaponHold lonely;
  auto one_hand = two_hands();
  one_hand[3].id = 0x99;
  fit_weapon_hold(lonely, body_of(one_hand), std::nullopt);
  EXPECT_FALSE(lonely.aim_fitted);
  EXPECT_FALSE(lonely.rest_fitted);
  EXPECT_EQ(lonely.aim_matrix, Mat4(1.0f));
}

}  // namespace
