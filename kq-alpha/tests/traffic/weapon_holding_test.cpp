#include "kq-alpha/traffic/weapon_holding.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-assets/archive/hash.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::traffic {
namespace {

using engine::Mat4;
using engine::Vec3;

// A synthetic skeleton: root, the hand, the attach bone, the back and the fourth bone.
engine::Skeleton skeleton() {
  engine::Skeleton s;
  s.bone_ids = {0x1, 0xd34f7713, 0xf450ed0d, 0x3846cb35, 0xdf2d0826};
  s.parents = {std::nullopt, 0, 1, 0, 3};
  return s;
}

Mat4 at(Vec3 p) {
  Mat4 m(1);
  m[3] = glm::vec4(p, 1);
  return m;
}

LoadedWeapon rifle(std::uint32_t key = 0x51, Vec3 grip = {0, 0, -0.2f}) {
  auto m = std::make_shared<engine::RenderModel>();
  m->key = key;
  m->bounds = {-0.05f, -0.1f, -0.4f, 0.05f, 0.1f, 0.6f};  // longest along z, centre z 0.1
  return {m, grip};
}

const WeaponPoser kPoser = [](const WeaponModel&, const engine::Skeleton& s) {
  return std::vector<Mat4>(s.bone_count(), Mat4(1));
};

TEST(WeaponHolding, BonesByHashAndTheirLogLine) {
  WeaponHolding h;
  auto s = skeleton();
  s.bone_ids[1] = 0xeb6f1b2d;  // only the other hand
  store_weapon_model(h, "ak47", rifle(), nullptr, kPoser);
  ScopedLogCapture log;
  repose_weapon_models(h, s, kPoser);
  EXPECT_EQ(h.bones.hand, 1u);
  EXPECT_EQ(h.slots[0]->pose.size(), 5u);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "weapons: held by a 5-node skeleton: hand Some(1), attach Some(2), back Some(3), spine "
                             "None, neck None"}));
}

TEST(WeaponHolding, SlotsKeysAndTheirFallbacks) {
  WeaponHolding h;
  store_weapon_model(h, "laser", rifle(), nullptr, kPoser);  // not a slot: ignored
  EXPECT_EQ(weapon_model_for_ref(h, std::string_view("rpg")), nullptr);
  store_weapon_model(h, "ak47", rifle(0x10), nullptr, kPoser);
  store_weapon_model(h, "bullpup", rifle(0x30), nullptr, kPoser);
  store_weapon_model(h, "mgl", rifle(0x40), nullptr, kPoser);
  store_keyed_weapon_model(h, assets::hash_name("global_weapon_mgl"), rifle(0x50), nullptr, kPoser);
  store_keyed_weapon_model(h, 0x60, rifle(0x60), nullptr, kPoser);
  EXPECT_TRUE(h.slots[4]->grip.reversed);
  EXPECT_TRUE(h.keyed.at(assets::hash_name("global_weapon_mgl")).grip.reversed);
  EXPECT_FALSE(h.keyed.at(0x60).grip.reversed);
  EXPECT_EQ(weapon_model_for_ref(h, std::string_view("bullpup"))->key, 0x30u);
  EXPECT_EQ(weapon_model_for_ref(h, std::string_view("rpg"))->key, 0x10u);      // empty slot: the ak47
  EXPECT_EQ(weapon_model_for_ref(h, std::string_view("grenade"))->key, 0x10u);  // not a chosen name
  EXPECT_EQ(weapon_model_for_ref(h, std::uint32_t{0x60})->key, 0x60u);
  store_weapon_model(h, "m4", rifle(0x20), nullptr, kPoser);
  EXPECT_EQ(weapon_model_for_ref(h, std::string_view("rocket"))->key, 0x20u);  // the m4 first
  EXPECT_EQ(weapon_model_or_default(h, std::nullopt)->key, 0x10u);
  EXPECT_EQ(weapon_model_or_default(h, 0x60)->key, 0x60u);
  EXPECT_EQ(weapon_model_or_default(h, 0x30)->key, 0x30u);  // the bullpup's own key
  EXPECT_EQ(weapon_model_or_default(h, 0x99)->key, 0x10u);
}

class GripFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    find_holding_bones(h, skeleton());
    store_weapon_model(h, "ak47", rifle(), nullptr, kPoser);
    // The hand 0.3 m ahead (+z) of the attach bone; the fourth bone 0.4 m above the back.
    pose = {Mat4(1), at({0.2f, 1.2f, 0.3f}), at({0.2f, 1.2f, 0}), at({0, 1.0f, -0.1f}), at({0, 1.4f, -0.1f})};
  }
  WeaponHolding h;
  std::vector<Mat4> pose;
};

TEST_F(GripFrameTest, TheLongAxisPointsDownTheUpAxisTiltedBack) {
  const auto frame = weapon_grip_frame(h, *h.slots[0], Mat4(1), pose, 0);
  ASSERT_TRUE(frame);
  // f = +z, u = +y: V = normalise(−y − 0.14 z). The box centre lies ahead of the grip point
  // (0.1 > −0.2) and the grip is not reversed, so the model's −z axis is taken onto V.
  const Vec3 v = glm::normalize(Vec3{0, -1, -0.14f});
  const Vec3 model_z = Vec3((*frame)[2]);
  EXPECT_NEAR(glm::dot(-model_z, v), 1, 1e-5f);
  // The half height along u is 0.5 (|0.2 × …| + |1.0 × …|); the drop stays 0.12 + max(0, min(0.22, 0.38)).
  const glm::mat3 r(*frame);
  const float hgt = 0.5f * (std::fabs(0.1f * r[0].y) + std::fabs(0.2f * r[1].y) + std::fabs(1.0f * r[2].y));
  const float drop = 0.12f + std::max(0.0f, std::min(hgt - 0.12f - 0.16f, 1 - 0.12f - hgt));
  const Vec3 expect = Vec3{0.2f, 1.2f, 0.3f} - drop * Vec3{0, 1, 0} - 0.07f * glm::cross(Vec3{0, 1, 0}, Vec3{0, 0, 1}) -
                      r * Vec3{0, 0, 0.1f};
  EXPECT_NEAR(glm::distance(Vec3((*frame)[3]), expect), 0, 1e-5f);
  // The other hand holds it from the attach bone with the forward axis turned back.
  const auto other = weapon_grip_frame(h, *h.slots[0], Mat4(1), pose, 1);
  ASSERT_TRUE(other);
  EXPECT_NEAR(glm::dot(-Vec3((*other)[2]), v), 1, 1e-5f);
}

TEST_F(GripFrameTest, FallsBackToThePersonAxesAndRefusesWhatItCannotPlace) {
  pose[2] = at({0.2f, 1.2f, 0.29f});  // hand and attach 1 cm apart: the person's −x is forward
  pose[4] = at({0, 1.0f, -0.1f});     // back and fourth together: the person's y is up
  const auto frame = weapon_grip_frame(h, *h.slots[0], Mat4(1), pose, 0);
  ASSERT_TRUE(frame);
  const Vec3 v = glm::normalize(Vec3{0.14f, -1, 0});
  EXPECT_NEAR(glm::dot(-Vec3((*frame)[2]), v), 1, 1e-5f);
  EXPECT_FALSE(weapon_grip_frame(h, *h.slots[0], Mat4(1), pose, 2));
  EXPECT_FALSE(weapon_grip_frame(h, *h.slots[0], Mat4(1), std::span(pose).first(1), 0));
  // An up axis along the forward axis cannot be normalised.
  Mat4 flat(1);
  flat[1] = glm::vec4(-1, 0, 0, 0);
  EXPECT_FALSE(weapon_grip_frame(h, *h.slots[0], flat, pose, 0));
}

TEST(HeldItemTransform, BoneFixedAndTwoHandedPlacements) {
  const std::vector<Mat4> pose{at({0, 1, 0}), at({1, 1, 0}), at({1, 1, 2})};
  const Mat4 person = at({10, 0, 0});
  HeldAttachment a;
  a.hand = 1;
  a.fixed_matrix = at({0, 0, 0.5f});
  // Bone mode: the hand's matrix with the fixed matrix.
  EXPECT_EQ(Vec3((*held_item_transform(person, a, pose, false))[3]), Vec3(11, 1, 0.5f));
  // Two hands: the axis laid from the first bone to the second, the offset in the first's frame.
  a.second_bone = 2;
  a.offset = {0, 0.1f, 0};
  const auto two = *held_item_transform(person, a, pose, false);
  EXPECT_NEAR(glm::distance(Vec3(two[3]), Vec3(11, 1.1f, 0)), 0, 1e-6f);
  EXPECT_NEAR(glm::dot(Vec3(two[2]), Vec3(0, 0, 1)), 1, 1e-6f);
  // Fixed mode unless aiming: the fixed rotation alone at the offset carried by the hand.
  a.second_bone.reset();
  a.fixed = true;
  a.fixed_offset = {0, 0, 1};
  a.fixed_rotation = engine::Quat(std::cos(0.5f), 0, std::sin(0.5f), 0);
  const auto fixed = *held_item_transform(person, a, pose, false);
  EXPECT_EQ(Vec3(fixed[3]), Vec3(11, 1, 1));
  EXPECT_NEAR(fixed[0][0], std::cos(1.0f), 1e-6f);
  EXPECT_EQ(Vec3((*held_item_transform(person, a, pose, true))[3]), Vec3(11, 1, 0.5f));
  // The alternative grip takes the alternative hand's matrix as it is.
  a.alternative_hand = 0;
  set_alternative_grip(true);
  EXPECT_EQ(Vec3((*held_item_transform(person, a, pose, false))[3]), Vec3(10, 1, 0));
  set_alternative_grip(false);
  a.hand = 3;
  EXPECT_FALSE(held_item_transform(person, a, pose, false));
  a.hand = 1;
  a.bone_attached = false;
  EXPECT_FALSE(held_item_transform(person, a, pose, false));
}

}  // namespace
}  // namespace kq::alpha::traffic
