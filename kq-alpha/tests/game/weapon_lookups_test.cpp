// The game's weapon lookups: which template a reference gets, and which weapon models give a
// barrel tip and a breech.
#include "kq-alpha/game/weapon_lookups.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "kq-alpha/combat/weapon_holds.hpp"
#include "kq-engine/anim/anim_clip.hpp"

namespace kq::alpha::game {
namespace {

using engine::Vec3;

// The template's id and its model's key are separate numbers: weapon(1, 3) is template 1 drawn
// with model 3.
engine::WeaponTemplate weapon(std::uint32_t id, std::optional<std::uint32_t> model = std::nullopt) {
  engine::WeaponTemplate t;
  t.entity = id;
  t.model = model;
  return t;
}

// The grip is the same for each model, 0.1 behind the origin, so distances to the tip are measured
// from z = -0.1.
traffic::WeaponModel model(std::uint32_t key, std::optional<Vec3> muzzle,
                           std::optional<Vec3> second) {
  traffic::WeaponModel m;
  m.key = key;
  m.grip_point = Vec3(0, 0, -0.1f);
  m.muzzle = muzzle;
  m.second = second;
  return m;
}

TEST(GameWeapons, AReferenceFallsBackToHerCurrentWeaponThenTheLowestTemplate) {
  // Listed out of order, so falling back to 7 shows that the smallest id is chosen and not the
  // first one written.
  const engine::EntityMap<engine::WeaponTemplate> templates{
      {30, weapon(30)}, {7, weapon(7)}, {12, weapon(12)}};
  const traffic::WeaponHolding holding;
  struct Case {
    std::optional<std::uint32_t> ref, current;
    std::uint32_t expected;
  };
  // The reference is tried first, then her current weapon, then the lowest id. An id without a
  // template counts as no id: 99 and 98 both miss, which leaves 7.
  for (const Case& c : std::vector<Case>{{30, 12, 30},
                                         {99, 12, 12},
                                         {std::nullopt, 12, 12},
                                         {99, 98, 7},
                                         {std::nullopt, std::nullopt, 7}}) {
    const GameWeapons w(&templates, holding, c.current);
    const engine::WeaponTemplate* t = w.weapon_template_for_ref(c.ref);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->entity, c.expected) << c.ref.value_or(0) << " " << c.current.value_or(0);
  }
  const engine::EntityMap<engine::WeaponTemplate> none;
  // Reference and current weapon both name 7, yet without templates there is nothing to fall back
  // to. An empty map and a null map give the same null result.
  EXPECT_EQ(GameWeapons(&none, holding, 7).weapon_template_for_ref(7), nullptr);
  EXPECT_EQ(GameWeapons(nullptr, holding, 7).weapon_template_for_ref(7), nullptr);
}

TEST(GameWeapons, OnlyAModelWithABarrelTipHasARecordAndOnlyOneWithASecondPointABreech) {
  traffic::WeaponHolding holding;
  holding.keyed.emplace(1, model(1, Vec3(0, 0.1f, 0.6f), Vec3(0, 0.1f, -0.2f)));
  holding.keyed.emplace(2, model(2, Vec3(0, 0, 0.5f), std::nullopt));
  holding.keyed.emplace(3, model(3, std::nullopt, std::nullopt));
  holding.slots[6] =
      model(4, Vec3(0, 0, 0.4f), Vec3(0, 0, -0.1f));  // the "m4" slot, keyed by its model
  // Records come from the loaded models alone, so the template map can be null here.
  const GameWeapons w(nullptr, holding, std::nullopt);
  const auto with_breech = w.weapon_record(1);
  ASSERT_TRUE(with_breech);
  EXPECT_TRUE(with_breech->breech);
  EXPECT_EQ(with_breech->muzzle, Vec3(0, 0.1f, 0.6f));
  EXPECT_EQ(with_breech->grip, Vec3(0, 0, -0.1f));
  ASSERT_TRUE(w.weapon_record(2));
  EXPECT_FALSE(w.weapon_record(2)->breech);
  EXPECT_FALSE(w.weapon_record(3));
  // Found under its model key 4, although it is stored at slot index 6.
  ASSERT_TRUE(w.weapon_record(4));
  EXPECT_TRUE(w.weapon_record(4)->breech);
  EXPECT_FALSE(w.weapon_record(5));
}

TEST(GameWeapons, AWeaponWithoutABarrelTipIsNotPlacedSoTheFallbackHeightsApply) {
  traffic::WeaponHolding holding;
  holding.keyed.emplace(3, model(3, std::nullopt, std::nullopt));
  const GameWeapons w(nullptr, holding, std::nullopt);
  const std::vector<engine::Mat4> pose(4, engine::Mat4(1.0f));
  // Model 3 is loaded but has no barrel tip, so no transform comes back; the caller has to handle
  // the empty result.
  EXPECT_FALSE(
      w.held_item_transform(weapon(1, 3), engine::Mat4(1.0f), pose, nullptr, std::nullopt));
  // No model loaded at all.
  EXPECT_FALSE(
      GameWeapons(nullptr, traffic::WeaponHolding{}, std::nullopt)
          .held_item_transform(weapon(1, 3), engine::Mat4(1.0f), pose, nullptr, std::nullopt));
}

// A body with two hands whose clips hold the rest pose: the right hand is the back hand.
npc::PersonBody two_handed_body() {
  struct Bone {
    std::uint32_t id;
    std::optional<std::uint32_t> parent;
    Vec3 local;
  };
  // A parent is an index into this list, not a bone id, and stands before its children. Offsets
  // add up along the chain: the right hand ends at (0, 1, 0) + (0.2, 0.2, 0.1) = (0.2, 1.2, 0.1).
  const std::vector<Bone> bones{{0x1, std::nullopt, {0, 0, 0}},
                                {0x2, 0u, {0, 1.0f, 0}},
                                {combat::kRightHandBone, 1u, {0.2f, 0.2f, 0.1f}},
                                {combat::kLeftHandBone, 1u, {-0.1f, 0.2f, 0.5f}}};
  npc::PersonBody b;
  auto s = std::make_shared<engine::Skeleton>();
  for (const Bone& bone : bones) {
    s->bone_ids.push_back(bone.id);
    s->parents.push_back(bone.parent);
    engine::BoneTransform t;
    t.translation = {bone.local.x, bone.local.y, bone.local.z};
    s->rest.push_back(t);
    s->inverse_bind.push_back(engine::Mat4(1.0f));
  }
  b.figure.skeleton = s;
  std::vector<engine::AnimClip> clips(1);
  clips[0].clip_id = combat::kAimGroup;
  clips[0].length = 1;
  // One empty binding per bone leaves the clip without motion, so a sample at any time gives the
  // rest pose.
  clips[0].bindings.assign(bones.size(), std::nullopt);
  b.figure.clips = std::make_shared<const std::vector<engine::AnimClip>>(std::move(clips));
  return b;
}

TEST(GameWeapons, APersonAimsTheWeaponFromHisBackHandsGripTowardHisFrontHand) {
  traffic::WeaponHolding holding;
  // The tip at 0.9 and the grip at -0.1 are 1 m apart, which lets the expected tip below be a
  // plain unit vector from the hand.
  holding.keyed.emplace(3, model(3, Vec3(0, 0, 0.9f), std::nullopt));  // 1 m ahead of its grip
  const GameWeapons w(nullptr, holding, std::nullopt);
  const npc::PersonBody body = two_handed_body();
  const std::vector<engine::Mat4> pose = engine::pose_to_model_space(
      *body.figure.skeleton,
      engine::sample_clip_at((*body.figure.clips)[0], *body.figure.skeleton, 0.5f));
  engine::Mat4 world(1.0f);
  // Column 3 holds the translation. The matrix has no rotation, so model-space hand positions only
  // need (10, 0, 20) added.
  world[3] = glm::vec4(10, 0, 20, 1);
  const auto held = w.held_item_transform(weapon(1, 3), world, pose, &body, std::nullopt);
  ASSERT_TRUE(held);
  const Vec3 back(0.2f, 1.2f, 0.1f), front(-0.1f, 1.2f, 0.5f);
  // The muzzle is given in the weapon's own space; the frame carries it into the world.
  const Vec3 muzzle = Vec3(held->frame * glm::vec4(held->muzzle, 1.0f));
  // front - back is (-0.3, 0, 0.4) with length 0.5, so the direction is (-0.6, 0, 0.8) and the tip
  // belongs at (9.6, 1.2, 20.9).
  const Vec3 expected = Vec3(10, 0, 20) + back + glm::normalize(front - back);
  EXPECT_NEAR(glm::length(muzzle - expected), 0.0f, 1e-5f);
}

TEST(GameWeapons, TheWeaponAxisRunsFromItsGripToItsBarrelTip) {
  EXPECT_EQ(weapon_axis(model(1, Vec3(0, 0, 0.9f), std::nullopt)), Vec3(0, 0, 1));
  // Taking away the grip leaves (0.4, 0, 0), which normalises to +x. The tip's own position would
  // give a slanted axis.
  EXPECT_EQ(weapon_axis(model(1, Vec3(0.4f, 0, -0.1f), std::nullopt)), Vec3(1, 0, 0));
  // Without a tip there is no direction to measure, so the axis is +z. A tip on the grip gets the
  // same answer, since a zero vector cannot be normalised.
  EXPECT_EQ(weapon_axis(model(1, std::nullopt, std::nullopt)), Vec3(0, 0, 1));
  EXPECT_EQ(weapon_axis(model(1, Vec3(0, 0, -0.1f), std::nullopt)),
            Vec3(0, 0, 1));  // tip on the grip
}

}  // namespace
}  // namespace kq::alpha::game
