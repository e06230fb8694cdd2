// Self-play's satellite bomb by the support state, and its supply crates and pickups with their
// give-ups.
#include "kq-alpha/autoplay/autoplay_support.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/player/designator.hpp"
#include "kq-alpha/tests/autoplay/autoplay_fixture.hpp"

namespace kq::alpha::autoplay {
namespace {

using testing::AutoplayScene;
using testing::kStep;

// Exercises the support errands one at a time: the satellite bomb, opening a crate, taking a
// pickup. Each helper first adds the step to the clock and to use_wait, by which give-ups and the
// rest between presses are timed, then makes one call. Tests set the designator's state between
// calls and watch the controls, the log and the lists of things left.
struct Support : ::testing::Test, AutoplayScene {
  void bomb(const Vec3& target = {0, 0, 0}, float step = kStep) {
    state.clock += step;
    state.use_wait += step;
    call_satellite_bomb(state, controls, game, target, step);
  }
  void crate_tick(std::uint32_t id, float step = kStep) {
    state.clock += step;
    state.use_wait += step;
    open_crate(state, controls, game, id, step);
  }
  void pickup_tick(std::uint32_t crate, std::uint32_t key, float step = kStep) {
    state.clock += step;
    state.use_wait += step;
    take_pickup(state, controls, game, crate, key, world, step);
  }
  // The entry is returned by reference so that a test can still set what the parameters don't
  // cover, such as a weapon slot.
  traffic::LoosePickup& add_pickup(std::uint32_t crate, std::uint32_t key, Vec3 at, float reach = 1.5f) {
    traffic::LoosePickup p;
    p.source = crate;
    p.leaves.template_key = key;
    p.leaves.reach = reach;
    p.position = at;
    game.scene.flights.pickups.push_back(std::move(p));
    return game.scene.flights.pickups.back();
  }
};

TEST_F(Support, WithABombFallingSheWalksBackFromWithin58MetresAndWatchesFromThere) {
  game.designator.inflight.push_back({{0, 0}, 3.5f});
  put_her({57.9f, 0, 0});
  bomb();
  EXPECT_GT(controls.move_y, 0.0f);
  EXPECT_EQ(lines_with("support:"),
            std::vector<std::string>{"autoplay 0.0 s: support: idle, 57.9 m from the target, a bomb lands in 3.5 s"});
  put_her({58, 0, 0});
  bomb();
  EXPECT_EQ(controls.move_y, 0.0f);
  EXPECT_NE(controls.look_yaw, 0.0f);  // turned to watch
  EXPECT_EQ(lines_with("support:").size(), 1u);  // one line a state
}

TEST_F(Support, FromTheMenuToTheViewByTheSupportState) {
  game.designator.supplies.push_back({1, player::DesignatorKind::Satellite});
  put_her({70, 0, 0});
  bomb();
  EXPECT_TRUE(controls.support);
  game.designator.state = player::designator::Menu{};
  bomb();
  EXPECT_TRUE(controls.use);
  game.designator.state = player::designator::Viewing{{10, 0}, 0};
  bomb();
  EXPECT_EQ(controls.move_x, 1.0f);  // x reversed toward the target
  EXPECT_EQ(controls.move_y, 0.0f);
  EXPECT_FALSE(controls.fire);
  game.designator.state = player::designator::Viewing{{0.3f, 0.3f}, 0};
  // The view is now near enough to the target for fire to be allowed; whichever phase the toggle
  // is in after two calls, fire must match it.
  bomb();
  bomb();
  EXPECT_TRUE(state.toggle ? controls.fire : !controls.fire);
  // Idle, menu and viewing make three lines; the second viewing position is the same state and
  // adds none.
  EXPECT_EQ(lines_with("support:").size(), 3u);
  game.designator.state = player::designator::Confirmed{};
  bomb();
  EXPECT_EQ(controls, player::HeroControls{});
}

TEST_F(Support, TheWheelIsPressedOnlyInsideAWedgeNotYetHit) {
  put_her({70, 0, 0});
  player::designator::Timing wheel;
  int presses = 0;
  for (int i = 0; i < 60 * 20; ++i) {
    wheel.turned = static_cast<float>(i) / 60.0f;
    game.designator.state = wheel;
    bomb();
    if (!controls.fire) continue;
    ++presses;
    const auto sweep = player::sweep_position(wheel.turned);
    ASSERT_TRUE(sweep) << wheel.turned;
    EXPECT_TRUE(player::centre_hit_sector(sweep->angle)) << wheel.turned;
  }
  // Without this the loop above could pass by never pressing, as it skips each tick without fire.
  EXPECT_GT(presses, 0);
  // With both wedges marked as hit there is nothing left to press for, wherever the wheel stands.
  wheel.hit = {true, true};
  for (int i = 0; i < 60 * 5; ++i) {
    wheel.turned = static_cast<float>(i) / 60.0f;
    game.designator.state = wheel;
    bomb();
    EXPECT_FALSE(controls.fire);
  }
}

TEST_F(Support, ACrateThatWillNotOpenIn45SecondsIsLeftShut) {
  traffic::Crate crate;
  crate.id = 0x77;
  crate.falling = false;
  crate.position = Vec3(0, 0, 1);
  game.scene.flights.crates.push_back(crate);
  crate_tick(0x77);
  EXPECT_TRUE(controls.aim);
  EXPECT_TRUE(controls.melee);  // she faces it already
  for (int i = 0; i < 46; ++i) crate_tick(0x77, 1.0f);
  EXPECT_EQ(state.crates_left_shut, std::vector<std::uint32_t>{0x77});
  EXPECT_EQ(lines_with("would not open").size(), 1u);
  EXPECT_NE(lines_with("would not open")[0].find("the supply crate 0x77 at [0.0, 0.2, 1.0] would not open: left shut"),
            std::string::npos);
  // Never chosen again.
  markers.clear();
  state.goal.reset();
  // The crate still lies in the scene and no marker competes with it, so a whole tick would be
  // free to choose it; its place on the list of crates left shut is what rules it out.
  state.clock = 200;
  tick();
  EXPECT_FALSE(state.goal);
}

TEST_F(Support, UseIsPressedAtMostOnceEveryOneAndAHalfSecondsAndAPickupNotTakenIn10SecondsIsLeft) {
  add_pickup(0x77, 0x99, {0.5f, 0, 0});
  int presses = 0;
  // Eleven seconds are needed to show the give-up: after the press at 9.1 s another would fall due
  // at about 10.6 s, but the pickup is left at 10 s, so the count stays at 6.
  for (int i = 0; i < 60 * 11; ++i) {
    pickup_tick(0x77, 0x99);
    presses += controls.use ? 1 : 0;
  }
  EXPECT_EQ(presses, 6);  // at 1.5, 3.0 … 9.1 s
  EXPECT_EQ(state.pickups_left, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x77, 0x99}}));
  EXPECT_EQ(lines_with("left lying"),
            std::vector<std::string>{"autoplay 10.0 s: the 0x99 at [0.5, 0.0, 0.0] doesn't come with the key: left lying"});
}

TEST_F(Support, ARifleNotHersIsNeverTakenUpAndAPickupBesideOneIsLeft) {
  add_pickup(0x77, 0x98, {0.5f, 0, 0}).leaves.weapon = combat::WeaponSlot::Rifle;
  add_pickup(0x77, 0x99, {0.2f, 0, 0});
  for (int i = 0; i < 60 * 3; ++i) {
    pickup_tick(0x77, 0x98);
    EXPECT_FALSE(controls.use);
  }
  // Use hasn't been pressed for 3 s, so the key is rested and the refusal comes from the rifle 0.3
  // m away.
  pickup_tick(0x77, 0x99);
  EXPECT_FALSE(controls.use);
  EXPECT_EQ(lines_with("lies by a gun").size(), 1u);
}

}  // namespace
}  // namespace kq::alpha::autoplay
