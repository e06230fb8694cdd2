#include "kq-alpha/testruns/closeup_run.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kq-alpha/tests/testruns/testruns_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::testruns {
namespace {

using engine::Vec3;
using testing::lines_starting;

// Her skeleton: a root at her feet, her hand and a grip bone half a metre along from it, and a
// back bone; the weapons' models a box 0.9 m long along +z with the grip 0.1 m up it.
std::shared_ptr<engine::Skeleton> her_skeleton(Vec3 grip_bone) {
  auto s = std::make_shared<engine::Skeleton>();
  s->bone_ids = {0xB0, 0xB1, 0xB2, 0xB3};
  s->parents = {std::nullopt, 0u, 0u, 0u};
  s->rest = {engine::kIdentityBone, engine::kIdentityBone, engine::kIdentityBone,
             engine::kIdentityBone};
  s->rest[1].translation = {0.3f, 1.2f, 0.3f};
  s->rest[2].translation = {grip_bone.x, grip_bone.y, grip_bone.z};
  s->rest[3].translation = {0, 1.4f, -0.1f};
  s->inverse_bind = std::vector<engine::Mat4>(4, engine::Mat4(1.0f));
  return s;
}

traffic::WeaponModel box_weapon(std::uint32_t key) {
  auto model = std::make_shared<engine::RenderModel>();
  model->bounds = {-0.05f, -0.1f, -0.3f, 0.05f, 0.1f, 0.6f};
  traffic::WeaponModel w;
  w.model = std::move(model);
  w.grip_point = Vec3(0, 0, 0.1f);
  w.key = key;
  return w;
}

struct Closeup : ::testing::Test {
  testing::FlatGame flat;
  scene::SceneState& scene = flat.game.scene;

  void her_with(Vec3 grip_bone, float facing = 0) {
    auto& her = flat.her_at(Vec3(10, 0, 20));
    her.facing = facing;
    her.figure = scene::make_figure(her_skeleton(grip_bone),
                                    std::make_shared<const std::vector<engine::AnimClip>>(), 0);
    scene.item_grip_bones = {1u, 2u};
    scene.weapon_models.bones.hand = 1;
    scene.weapon_models.bones.attach = 2;
    scene.weapon_models.slots[0] = box_weapon(1);  // "ak47"
    scene.weapon_models.slots[1] = box_weapon(2);  // "rpg"
    auto& c = scene.combat;
    c.held.kind = "ak47";
    c.held.model.reset();
    c.second.kind = "rpg";
    c.second.model.reset();
    c.second_slot = 1;
    c.weapon = 0;
  }
};

TEST_F(Closeup, ALevelBarrelIsNoDegreesBelowAndOnePointingUpIsNegative) {
  her_with(Vec3(0.3f, 1.2f, 0.8f));
  EXPECT_EQ(closeup_hand_report(flat.game),
            "Rifle held two-handed, barrel [0.00, 0.00, 1.00] (0 deg below level), top [0.00, "
            "1.00, 0.00], grip [0.00, 0.00, 0.10] and muzzle [0.00, 0.00, 0.60] from the palm");
  her_with(Vec3(0.3f, 1.7f, 0.3f));
  const auto up = closeup_hand_report(flat.game);
  ASSERT_TRUE(up);
  EXPECT_TRUE(up->starts_with("Rifle held two-handed, barrel [0.00, 1.00, 0.00] (-8") ||
              up->starts_with("Rifle held two-handed, barrel [0.00, 1.00, 0.00] (-90"))
      << *up;
  // The detonator in her hand: the weapon is held in one.
  her_with(Vec3(0.3f, 1.2f, 0.8f));
  scene.combat.detonator = true;
  EXPECT_TRUE(closeup_hand_report(flat.game)->starts_with("Rifle held in the right hand, "));
}

TEST_F(Closeup, NoModelForTheSlotInHerHandsLogsOnlyTheRunsOwnLine) {
  her_with(Vec3(0.3f, 1.2f, 0.8f));
  scene.weapon_models.slots = {};
  EXPECT_FALSE(closeup_hand_report(flat.game));
  ScopedLogCapture log;
  run_closeup_shot(flat.game);
  EXPECT_EQ(lines_starting(log, "closeup: "),
            std::vector<std::string>{"closeup: chest [10.00, 1.30, 20.00], facing [0.00, 0.00, 1.00]"});
  EXPECT_FALSE(flat.game.camera_follows_hero);
  EXPECT_NEAR(flat.game.free_camera.position.x, 11.2f, 1e-5f);
  // Without her figure there is nothing to report either.
  scene.hero->figure.reset();
  EXPECT_FALSE(closeup_hand_report(flat.game));
  EXPECT_TRUE(behind_weapons_report(flat.game).empty());
}

TEST_F(Closeup, TheSlungWeaponsBySlotAndSide) {
  const struct {
    std::uint8_t weapon;     // 0 the rifle in her hands, 1 her second slot
    bool stowed;             // the detonator in her hand
    std::vector<std::string> heads;
  } cases[] = {
      {0, false, {"Rpg on her right: length "}},
      {1, false, {"Rifle on her right: length "}},  // the same slot is not slung twice
      {0, true, {"Rifle on her right: length ", "Rpg on her left: length "}},
  };
  for (const auto& c : cases) {
    her_with(Vec3(0.3f, 1.2f, 0.8f));
    scene.combat.weapon = c.weapon;
    scene.combat.detonator = c.stowed;
    const auto lines = behind_weapons_report(flat.game);
    ASSERT_EQ(lines.size(), c.heads.size()) << int(c.weapon);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].starts_with(c.heads[i])) << lines[i];
      EXPECT_TRUE(lines[i].ends_with(" from her back's middle")) << lines[i];
      EXPECT_NE(lines[i].find(" m above her feet, "), std::string::npos) << lines[i];
    }
  }
  // No bone to hang the left weapon from: that line says so and the right one still reads.
  her_with(Vec3(0.3f, 1.2f, 0.8f));
  scene.combat.detonator = true;
  scene.weapon_models.bones.attach.reset();
  const auto lines = behind_weapons_report(flat.game);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("Rifle on her right: length ")) << lines[0];
  EXPECT_EQ(lines[1], "Rpg on her left: no model or attach point");
}

TEST(CloseupFrame, WorldVectorsInHerOwnFrame) {
  const Vec3 v(1, 2, 3);
  const Vec3 same = in_her_frame(0, v);
  EXPECT_EQ(same, v);
  const Vec3 turned = in_her_frame(1.5707964f, Vec3(1, 0, 0));  // facing +x: +x is ahead
  EXPECT_NEAR(turned.z, 1.0f, 1e-6f);
  EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
}

}  // namespace
}  // namespace kq::alpha::testruns
