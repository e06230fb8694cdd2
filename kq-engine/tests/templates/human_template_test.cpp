/*
 * Checks which entities the human and AI template readers accept and what they fall back to. Each
 * database test passes a TestDb to one reader and compares the entries by entity id. The human
 * readers drop an entity when a needed value is missing or rejected. The AI reader instead makes
 * an entry for each entity with an "Ai" row, joins the other classes to it by id and keeps a
 * default where they give nothing usable.
 */
#include "kq-engine/templates/human_template.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kq-engine/tests/templates/class_db.hpp"

namespace kq::engine {
namespace {

using testing::f;
using testing::h;
using testing::TestDb;

TEST(HumanTemplates, PhysicsNeedsThreePositiveNormalSpeeds) {
  // Only the second speed varies. 1e-40 is positive and finite but below the smallest normal
  // float, about 1.18e-38, so a plain test for greater than zero would wrongly accept entity 4.
  TestDb db({{"_HumanPhysics", {0xB5353104u, 0x5CC8C4D9u, 0x6167D5FCu},
              {{1, {f(1.5f), f(3.0f), f(6.0f)}},
               {2, {f(1.5f), f(0.0f), f(6.0f)}},
               {3, {f(1.5f), f(-3.0f), f(6.0f)}},
               {4, {f(1.5f), f(1e-40f), f(6.0f)}},
               {5, {f(1.5f), f(std::numeric_limits<float>::infinity()), f(6.0f)}}}}});
  EXPECT_EQ(read_human_physics_templates(db),
            (EntityMap<HumanPhysicsTemplate>{{1, {1.5f, 3.0f, 6.0f}}}));
  TestDb missing({{"_HumanPhysics", {0xB5353104u, 0x5CC8C4D9u}, {{1, {f(1.5f), f(3.0f)}}}}});
  EXPECT_TRUE(read_human_physics_templates(missing).empty());
}

TEST(HumanTemplates, AnimationSetsNeedBothFields) {
  // A "Gender" of 0 is a real value here; it is the absence of a field that drops the entity.
  TestDb db({{"HumanAnimationSet", {"Gender", "CharacterName"}, {{1, {0, h("bob")}}}}});
  EXPECT_EQ(read_human_animation_sets(db),
            (EntityMap<HumanAnimationRecord>{{1, {0, h("bob")}}}));
  TestDb one({{"HumanAnimationSet", {"Gender"}, {{1, {1}}}}});
  EXPECT_TRUE(read_human_animation_sets(one).empty());
}

TEST(AiTemplates, DefaultsWithOnlyAnAiRow) {
  TestDb db({{"Ai", {"Other"}, {{1, {0}}}}});
  const AiTemplate t = read_ai_templates(db).at(1);
  EXPECT_EQ(t, AiTemplate{});
  EXPECT_EQ(t.health, 100.0f);
  EXPECT_EQ(t.vision_fov, 180.0f);
  EXPECT_FALSE(t.modifier_key);
}

TEST(AiTemplates, ValuesRulesAndGrenades) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // For entity 2 the "NoAlarm" field takes bit 3 of the word 0x8, giving 1, and the 7 in
  // "Pacifist" counts as true like any nonzero word. Entity 9 has rows in several classes but none
  // in "Ai".
  TestDb db(
      {
          {"Ai", {"Accuracy", "Aggressive"}, {{1, {f(nan), f(0.9f)}}, {2, {f(-2.0f), 0}},
                                              {3, {0, 0}}, {4, {0, 0}}}},
          {"Health", {0xD122919Du}, {{1, {f(-5.0f)}}, {2, {f(0.5f)}}, {3, {f(0.0f)}}, {9, {f(5.0f)}}}},
          {"AiSkill", {0xA5D8FEA0u}, {{2, {f(90.0f)}}}},
          {"Perception", {"Vision", "VisionFOV"}, {{2, {f(2.0f), f(90.0f)}}, {9, {0, 0}}}},
          {"AiBehavior", {"NoCrouch", {"NoAlarm", 4, 3, 1}, "Pacifist"},
           {{2, {0, 0x8, 7}}, {9, {1, 1, 1}}}},
          {"EquipmentLink", {0x54704554u}, {{2, {50}}, {2, {51}}, {3, {52}}, {3, {53}}, {4, {54}}}},
          {"ModifierKey", {"ModifierKey"}, {{1, {0}}, {2, {h("Soldier")}}}},
      },
      {{50, "Rifle"}, {51, "Frag GRENADE pack"}, {52, "grenad"}, {54, "Grenade"}});
  const auto t = read_ai_templates(db);
  ASSERT_EQ(t.size(), 4u);  // 9 has no "Ai" row
  EXPECT_EQ(t.at(1).accuracy, 0.4f);
  EXPECT_EQ(t.at(1).aggressive, 0.9f);
  // A health of -5.0 or 0.0 is replaced by the default of 100, while 0.5 is kept: health must be
  // positive, unlike accuracy.
  EXPECT_EQ(t.at(1).health, 100.0f);
  EXPECT_FALSE(t.at(1).modifier_key);  // a key of 0
  EXPECT_EQ(t.at(2).accuracy, -2.0f);  // only finiteness is tested
  EXPECT_EQ(t.at(2).health, 0.5f);
  EXPECT_EQ(t.at(2).rifle_skill, 90.0f);
  EXPECT_EQ(t.at(2).vision, 2.0f);
  EXPECT_EQ(t.at(2).hearing, 1.0f);
  EXPECT_EQ(t.at(2).vision_fov, 90.0f);
  AiBehaviorFlags flags;
  flags.no_alarm = true;  // the one-bit field at bit 3
  flags.pacifist = true;
  EXPECT_EQ(t.at(2).behavior, flags);
  // One matching link is enough: 50 is "Rifle", but the name of 51 contains "grenade" once case is
  // ignored.
  EXPECT_TRUE(t.at(2).has_grenades);
  EXPECT_EQ(t.at(2).modifier_key, h("Soldier"));
  EXPECT_EQ(t.at(3).health, 100.0f);
  EXPECT_FALSE(t.at(3).has_grenades);  // six letters, and an id without a name
  EXPECT_TRUE(t.at(4).has_grenades);
}

TEST(AiTemplates, BehaviorFlagsOfAForeignRowAreFalse) {
  FieldMap none;
  // Every bit is set, so a flag read without consulting the empty field map would come out true.
  std::vector<std::uint8_t> bytes(16, 0xFF);
  EXPECT_EQ(read_ai_behavior_flags(none, Row(bytes)), AiBehaviorFlags{});
}

}  // namespace
}  // namespace kq::engine
