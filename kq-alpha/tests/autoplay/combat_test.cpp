// Self-play combat: the range she shoots from, blocked shots and the spot search, C4 and the
// launcher, and fighting from a vehicle.
#include "kq-alpha/autoplay/autoplay_combat.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/autoplay/autoplay_fixture.hpp"

namespace kq::alpha::autoplay {
namespace {

using testing::AutoplayScene;
using testing::kStep;

// The tests call the combat handlers directly instead of through the driver's full step, so this
// supplies the parts of a tick they rely on: the clocks and the turning of her view. Her position
// does not change, whatever the controls ask.
struct Combat : ::testing::Test, AutoplayScene {
  // One tick of a handler with the driver's clock, her view turned as the controls ask.
  template <class F>
  void handle(F&& f, float step = kStep) {
    // The clocks advance before the handler runs, so it sees the time at the end of this tick.
    state.clock += step;
    state.use_wait += step;
    f(step);
    // Handlers only ask for a turn through the controls. Without applying it here her aim would
    // never come round to the target.
    hero().yaw += controls.look_yaw;
    hero().pitch += controls.look_pitch;
  }
};

TEST_F(Combat, APersonBeyond35MetresIsWalkedTowardAndAt35SheAims) {
  put_her({0, 1.3f, 0});
  add_person({35.1f, 0, 0});
  shoot_person(state, controls, game, 0, kStep);
  EXPECT_FALSE(controls.aim);
  EXPECT_EQ(controls.move_y, 1.0f);
  game.scene.people.people[0].position = Vec3(35, 0, 0);
  shoot_person(state, controls, game, 0, kStep);
  EXPECT_TRUE(controls.aim);
  EXPECT_TRUE(controls.walk);
  EXPECT_EQ(controls.move_y, 0.0f);
  EXPECT_EQ(controls.weapon_slot, player::kNoSlot);  // the rifle is in her hands
  game.scene.combat.weapon = 1;
  shoot_person(state, controls, game, 0, kStep);
  EXPECT_EQ(controls.weapon_slot, 0);
}

TEST_F(Combat, BlockedShotsWithAGoodAimLookForASpotEveryFourSeconds) {
  put_her({0, 0, 0});
  add_person({0, 0, 20});
  state.goal_label = "shooting him";
  for (int i = 0; i < 60 * 10; ++i) handle([&](float s) { shoot_person(state, controls, game, 0, s); });
  const auto lines = lines_with("no clear shot");
  // Ten seconds hold searches at about 4 and 8 seconds. A first search made at once would give a
  // third line, so the wait applies before the first one too.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("no clear shot at shooting him from [0.0, 0.0, 0.0]: nowhere better to see it from"),
            std::string::npos)
      << lines[0];
  EXPECT_FALSE(controls.fire);      // never a clear line without a world
  EXPECT_EQ(controls.move_y, 1.0f);  // she edges forward
}

TEST_F(Combat, PlacedC4IsSetOffAfter12SecondsOrFrom18Metres) {
  put_her({10, 0, 0});
  game.scene.combat.second_slot = 1;
  game.scene.combat.launcher_rounds.reset();
  state.goal_label = "blowing it up";
  // This is the clock time of the placing, not a count: 0 means placed at the start, and an empty
  // value means not placed.
  state.c4_placed = 0;
  int presses = 0;
  float pressed_at = 0;
  // She stays 10 m away, well short of 18 m, so only the passing time can set it off. The loop
  // stops at the first press, with a second to spare beyond the expected 12.
  for (int i = 0; i < 60 * 13 && presses == 0; ++i) {
    handle([&](float s) { blow_up(state, controls, game, 0x40, {0, 0, 0}, s); });
    if (controls.detonate) ++presses, pressed_at = state.clock;
    if (presses == 0) EXPECT_GT(controls.move_y, 0.0f);  // walking off to 22 m
  }
  ASSERT_EQ(presses, 1);
  EXPECT_NEAR(pressed_at, 12.0f, 0.05f);
  EXPECT_EQ(lines_with("setting off"), std::vector<std::string>{"autoplay 12.0 s: setting off the C4 on blowing it up from 10 m"});
  // Placing it anew at the present time restarts the 12 seconds, so the distance of 18 m is the
  // only reason left to press.
  state.c4_placed = state.clock;
  put_her({18, 0, 0});
  handle([&](float s) { blow_up(state, controls, game, 0x40, {0, 0, 0}, s); });
  EXPECT_TRUE(controls.detonate);
}

TEST_F(Combat, C4IsThrownOnceSelectedAndAimed) {
  put_her({0, 0, -3});
  game.scene.combat.second_slot = 1;
  game.scene.combat.launcher_rounds.reset();
  game.scene.combat.c4 = 2;
  state.goal_label = "blowing it up";
  handle([&](float s) { blow_up(state, controls, game, 0x40, {0, 0, 0}, s); });
  handle([&](float s) { blow_up(state, controls, game, 0x40, {0, 0, 0}, s); });
  EXPECT_FALSE(state.c4_placed);  // pressing for the next explosive every other tick
  // Set by hand, since nothing here carries out the weapon change that the controls ask for.
  game.scene.combat.slot = 1;
  for (int i = 0; i < 120 && !state.c4_placed; ++i) {
    handle([&](float s) { blow_up(state, controls, game, 0x40, {0, 0, 0}, s); });
  }
  ASSERT_TRUE(state.c4_placed);
  EXPECT_TRUE(controls.throw_);
  // The line already counts the throw: of 2 charges, 1 is left.
  EXPECT_NE(lines_with("C4 thrown")[0].find("C4 thrown at blowing it up from 3.0 m (1 left)"), std::string::npos);
}

TEST_F(Combat, WithNoC4AndAnEmptyLauncherSheStillTakesUpTheLauncher) {
  put_her({0, 0, -30});
  game.scene.combat.second_slot = 1;
  // Present but empty rounds mean that she has a launcher without ammunition, unlike the reset
  // value in the tests above.
  game.scene.combat.launcher_rounds = combat::Rounds{};
  game.scene.combat.c4 = 0;
  handle([&](float s) { blow_up(state, controls, game, 0x40, {0, 0, 0}, s); });
  EXPECT_TRUE(controls.aim);
  EXPECT_EQ(controls.weapon_slot, 1);
  EXPECT_FALSE(controls.detonate);
}

TEST_F(Combat, AVehicleWithoutAGunStopsWithin40MetresAndAnArmedOneGivesUpAfter30SecondsInRange) {
  with_world();
  add_jeep({0, 0, 0}, 7);
  hero().seat = player::SeatRef{0, 0};
  fight_from_vehicle(state, controls, game, 0, {0, 0, 60}, kStep);
  EXPECT_EQ(controls.move_y, 1.0f);  // driving up
  fight_from_vehicle(state, controls, game, 0, {0, 0, 39}, kStep);
  EXPECT_TRUE(controls.up);
  EXPECT_EQ(controls.move_y, 0.0f);
  EXPECT_FALSE(state.leaving_vehicle);

  // The kind alone makes the vehicle count as armed; its name stays "jeep", which is what the log
  // line shows. At 60 m the unarmed one had to drive closer, while this one is in range from the
  // first tick.
  game.scene.vehicles[0].kind = "tank";
  state.goal_label = "shooting him";
  for (int i = 0; i < 60 * 31 && !state.leaving_vehicle; ++i) {
    handle([&](float s) { fight_from_vehicle(state, controls, game, 0, {0, 0, 60}, s); });
  }
  EXPECT_TRUE(state.leaving_vehicle);
  // The two direct calls above did not move the clock, so it reads the full time spent in range.
  EXPECT_NEAR(state.clock, 30.0f, 0.05f);
  ASSERT_EQ(lines_with("in range").size(), 1u);
  EXPECT_TRUE(lines_with("in range")[0].find("the jeep has had shooting him in range 30") != std::string::npos);
}

}  // namespace
}  // namespace kq::alpha::autoplay
