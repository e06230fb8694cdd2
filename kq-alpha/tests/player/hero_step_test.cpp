/*
 * Runs the hero's whole tick, step_hero, against a small physics world and checks placement after
 * a spawn, the switch between standing and swimming, walking, jumping, weapon switches and the
 * limits on look and turn. State lives in HeroCharacter from tick to tick, so several tests loop
 * until a field changes, with a cap on the ticks so that a state never reached fails the test
 * instead of hanging it. Some also compare log text word for word, so rewording a message in the
 * step breaks them.
 */
#include "kq-alpha/player/hero_step.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/tests/player/hero_world.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::player {
namespace {

using testing::add_box;
using testing::figure_with;
using testing::standing_at;
using testing::world_with_ground;

constexpr float kDt = 1.0f / 60.0f;

// Ticks until she is placed; -1 when she never is.
int ticks_to_place(HeroCharacter& hero, const engine::PhysicsWorld& w, int limit) {
  for (int i = 1; i <= limit; ++i) {
    step_hero(hero, w, {}, kDt);
    if (hero.placed) return i;
  }
  return -1;
}

TEST(HeroPlacement, TheFirstRayReachesFiftyEightMetresBelowHerSpawn) {
  struct Case {
    float below;
    float lands_on;
  };
  // A deck high above catches the ray from 3000 m; the spawn's own ray passes under it.
  for (const Case c : {Case{57, -57}, Case{59, 301}}) {
    // Ground at 57 m is found by the ray from her spawn and lands her at -56.95. At 59 m that ray
    // finds nothing and the one from above hits the deck, whose top is 300 + 1, so she stands at
    // 301.05.
    engine::PhysicsWorld w = world_with_ground(-c.below);
    add_box(w, 1, Vec3(0, 300, 0), Vec3(5, 1, 5));
    HeroCharacter hero;
    hero.spawn = Vec3(0, 0, 0);
    hero.body.position = Vec3(0, 0, 0);
    EXPECT_EQ(ticks_to_place(hero, w, 10), 3) << c.below;
    EXPECT_NEAR(hero.body.position.y, c.lands_on + 0.05f, 1e-3f) << c.below;
    EXPECT_FALSE(hero.spawn);
    EXPECT_EQ(hero.ready_ticks, 0);
    EXPECT_EQ(hero.wait_ticks, 0);
  }
}

TEST(HeroPlacement, WhileModelsComeALostFloorWaitsSixHundredTicksAtMost) {
  engine::PhysicsWorld w = world_with_ground(-100);
  ScopedLogCapture log;
  HeroCharacter hero;
  hero.body.position = Vec3(0, 0, 0);
  hero.spawn = hero.body.position;
  hero.floor_gone = true;
  hero.models_coming = true;
  // models_coming stays true, so only the limit lets her land. The tick that reaches it is already
  // the first of the three ready ones: 600, 601, 602.
  EXPECT_EQ(ticks_to_place(hero, w, 700), 602);  // 600 ticks of patience, then three ready
  EXPECT_TRUE(hero.floor_gone_logged);
  EXPECT_FALSE(hero.floor_gone);
  EXPECT_NEAR(hero.body.position.y, -99.95f, 1e-3f);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "player: her floor gone, she lands at y -100.0 after 602 ticks "
                             "(models coming true, top Some(-100))"}));
}

TEST(HeroPlacement, AHoldKeepsHerWaitingAndAnOrdinaryPlacementDoesNotWaitForModels) {
  engine::PhysicsWorld w = world_with_ground(-10);
  HeroCharacter hero;
  hero.spawn = Vec3(0, 0, 0);
  hero.models_coming = true;
  hero.hold = true;
  EXPECT_EQ(ticks_to_place(hero, w, 20), -1);
  hero.hold = false;
  // Three ticks, as from a fresh start: the twenty under the hold counted for nothing.
  // models_coming is still true, but without floor_gone it does not delay her.
  EXPECT_EQ(ticks_to_place(hero, w, 20), 3);
}

TEST(HeroWater, DepthHysteresisBetweenOneFifteenAndOnePointFour) {
  struct Case {
    float floor;
    bool swimming_before, swimming_after;
  };
  // She starts to swim deeper than 1.4 m and stands again shallower than 1.15 m. At 1.3 m, between
  // the two, whatever she was doing goes on, which keeps her from flickering between states at one
  // depth.
  const Case cases[] = {
      {-1.3f, false, false},
      {-1.3f, true, true},
      {-1.5f, false, true},
      {-1.0f, true, false},
  };
  for (const Case c : cases) {
    engine::PhysicsWorld w = world_with_ground(c.floor);
    w.sea_level = 0.0f;
    HeroCharacter hero = standing_at(Vec3(0, c.floor, 0));
    hero.swimming = c.swimming_before;
    if (c.swimming_before) hero.body.position.y = -0.35f;
    ScopedLogCapture log;
    step_hero(hero, w, {}, kDt);
    EXPECT_EQ(hero.swimming, c.swimming_after) << c.floor << " " << c.swimming_before;
    if (c.swimming_after) {
      EXPECT_FLOAT_EQ(hero.body.position.y, -0.35f);  // 0.35 m under the surface
    }
    if (c.swimming_before != c.swimming_after) {
      ASSERT_EQ(log.lines().size(), 1u);
      // The position is the one before the tick moves her: -1.5 is the bed she stood on, though
      // she ends at -0.35. The -0.3 is her swimming height -0.35, whose float is slightly smaller
      // in size and so rounds to 0.3.
      EXPECT_EQ(log.lines()[0],
                c.swimming_after ? "player: out of her depth (1.5 m) at [0.0, -1.5, 0.0]: she swims"
                                 : "player: in her depth (1.0 m) at [0.0, -0.3, 0.0]: she stands");
    }
  }
}

TEST(HeroGround, WalkBeatsSprintAndTheStickTurnsWithTheCamera) {
  engine::PhysicsWorld w = world_with_ground(0);
  HeroCharacter hero = standing_at(Vec3(0, 0.0f, 0));
  HeroControls c;
  c.move_y = 1;
  c.walk = true;
  c.sprint = true;
  for (int i = 0; i < 30; ++i) step_hero(hero, w, c, kDt);
  EXPECT_NEAR(std::hypot(hero.body.velocity_x, hero.body.velocity_z), 1.4f, 1e-3f);
  EXPECT_NEAR(hero.body.velocity_z, 1.4f, 1e-3f);  // yaw 0: forward is +z

  hero.yaw = 3.14159265f / 2;  // forward is +x
  c.walk = false;
  for (int i = 0; i < 10; ++i) step_hero(hero, w, c, kDt);
  EXPECT_NEAR(hero.body.velocity_x, 7.2f, 1e-2f);
}

TEST(HeroGround, AJumpPressedWhileLandingIsCarriedOutWhenSheIsBackOnHerFeet) {
  engine::PhysicsWorld w = world_with_ground(0);
  HeroCharacter hero = standing_at(Vec3(0, 0, 0));
  hero.figure = figure_with({{0xA, 0.5f}, {0xB, 1.0f}});
  // Indices into the figure's clip list, not clip handles: 0 is the half-second 0xA, 1 the
  // one-second 0xB.
  hero.move_clips.standing_take_off = 0;
  hero.move_clips.standing_land = 1;
  ScopedLogCapture log;
  step_hero(hero, w, {}, kDt);  // settle on the ground
  HeroControls jump;
  jump.jump = true;
  step_hero(hero, w, jump, kDt);
  ASSERT_TRUE(std::holds_alternative<air::InTheAir>(hero.air));
  EXPECT_EQ(log.lines().back(), "jump: take-off at 0.00 m/s, on her feet");
  int ticks = 0;
  while (!std::holds_alternative<air::Landing>(hero.air) && ticks++ < 200)
    step_hero(hero, w, {}, kDt);
  ASSERT_TRUE(std::holds_alternative<air::Landing>(hero.air));
  step_hero(hero, w, jump, kDt);  // queued, not jumped
  EXPECT_TRUE(hero.jump_queued);
  EXPECT_TRUE(std::holds_alternative<air::Landing>(hero.air));
  ticks = 0;
  // No jump is sent here, so only the queued one can start the second take-off once the landing
  // ends.
  while (!std::holds_alternative<air::InTheAir>(hero.air) && ticks++ < 200)
    step_hero(hero, w, {}, kDt);
  EXPECT_TRUE(std::holds_alternative<air::InTheAir>(hero.air));  // without a second press
  EXPECT_FALSE(hero.jump_queued);
  EXPECT_TRUE(log.lines().back().starts_with("jump: take-off at 0.00 m/s, on her feet"));
}

TEST(HeroGround, TurnsTakeTheShortWayAtTenRadiansASecond) {
  // From 3.1 to -3.1 the short way crosses π and is 2π - 6.2 = 0.0832. The result 3.183 is left
  // beyond π, so a caller who needs the range must wrap it.
  EXPECT_NEAR(turn_toward(3.1f, -3.1f, 1.0f), 3.1f + 0.0831853f, 1e-5f);
  EXPECT_NEAR(turn_toward(0.0f, 3.0f, 10 * kDt), 10 * kDt, 1e-6f);
  EXPECT_NEAR(wrap_angle(3.14159265f), 3.14159265f, 1e-6f);
  EXPECT_NEAR(wrap_angle(-3.14159265f), 3.14159265f, 1e-5f);  // into (-π, π]
}

TEST(HeroGround, ASwitchLogsItsClipsAndEndsOnThePoseHeld) {
  engine::PhysicsWorld w = world_with_ground(0);
  HeroCharacter hero = standing_at(Vec3(0, 0, 0));
  hero.figure = figure_with({{0x51, 0.2f}, {0x52, 0.3f}});
  WeaponPoseSet rifle;
  rifle.stow[{Hand::Right, false}] = 0;
  WeaponPoseSet rocket;
  rocket.weapon = 0x77;
  rocket.take_up[{Hand::Left, false}] = 1;
  hero.weapon_poses = {rifle, rocket};
  // What is held now differs from what is shown, and that difference starts the switch: the stow
  // clip comes from the old set and hand, the take-up from the new ones.
  hero.held_weapon = 0x77;
  hero.held_hand = Hand::Left;
  ScopedLogCapture log;
  step_hero(hero, w, {}, kDt);
  EXPECT_EQ(log.lines().back(), "anim: switch Right to Left: stow 0x51, take up 0x52");
  int ticks = 1;
  while (hero.weapon_switch && ticks++ < 100) step_hero(hero, w, {}, kDt);
  EXPECT_FALSE(hero.weapon_switch);
  EXPECT_EQ(hero.shown_weapon, 0x77u);
  EXPECT_EQ(hero.shown_hand, Hand::Left);
  EXPECT_NEAR(ticks * kDt, 0.5f, 2 * kDt);  // stow, then take-up
}

TEST(HeroGround, WithoutAFigureOnlyHerBodyMoves) {
  engine::PhysicsWorld w = world_with_ground(0);
  HeroCharacter hero = standing_at(Vec3(0, 0, 0));
  HeroControls c;
  c.look_pitch = -5;
  step_hero(hero, w, c, kDt);
  EXPECT_FLOAT_EQ(hero.pitch, -1.2f);
  hero.frozen = true;
  c = {};
  c.move_y = 1;
  // While frozen she ignores the stick: ten ticks forward move her nowhere.
  for (int i = 0; i < 10; ++i) step_hero(hero, w, c, kDt);
  EXPECT_FLOAT_EQ(hero.body.position.z, 0.0f);
}

}  // namespace
}  // namespace kq::alpha::player
