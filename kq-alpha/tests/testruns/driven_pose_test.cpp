/*
 * Checks when a pose is given for the vehicle she sits in, and how presses and releases change the
 * held and pressed sets of an input state. Each test takes a single object through successive
 * states, every step building on the one before, so the steps can't be reordered freely.
 */
#include "kq-alpha/testruns/driven_pose.hpp"

#include <gtest/gtest.h>

#include "kq-alpha/tests/testruns/testruns_fixture.hpp"

namespace kq::alpha::testruns {
namespace {

using testing::FlatGame;

TEST(DrivenVehiclePose, PresentOnlyWithWorldHerSeatAndABody) {
  FlatGame flat;
  flat.vehicle("jeep", "car", Vec3(10, 1, 20));
  flat.vehicle("cart", "car", Vec3(-10, 1, 20)).body.reset();
  EXPECT_FALSE(driven_vehicle_pose(flat.game)) << "no character";
  flat.her_at(Vec3(0));
  EXPECT_FALSE(driven_vehicle_pose(flat.game)) << "on foot";
  flat.seat_her(0);
  const auto pose = driven_vehicle_pose(flat.game);
  ASSERT_TRUE(pose);
  // The expected position is the translation column of the physics matrix, not the spawn point, so
  // the pose is compared with where the body really is.
  const auto m = engine::vehicle_matrix(flat.physics(), *flat.game.scene.vehicles[0].body);
  EXPECT_EQ(pose->position, Vec3((*m)[3]));
  EXPECT_EQ(pose->speed, 0.0f);
  flat.seat_her(1);
  EXPECT_FALSE(driven_vehicle_pose(flat.game)) << "a vehicle without a body";
  // Two vehicles were added, so 2 is the first index past the end.
  flat.seat_her(2);
  EXPECT_FALSE(driven_vehicle_pose(flat.game)) << "an index past the list";
  flat.seat_her(0);
  flat.game.scene.stream_world.reset();
  EXPECT_FALSE(driven_vehicle_pose(flat.game)) << "no physics world";
}

TEST(SetActionState, PressesStayUntilTaken) {
  using input::Action;
  input::InputState s;
  set_action_state(s, Action::Use, true);
  set_action_state(s, Action::Use, true);
  EXPECT_TRUE(s.held.contains(Action::Use));
  EXPECT_TRUE(s.pressed.contains(Action::Use));
  EXPECT_EQ(s.held.size(), 1u);
  EXPECT_EQ(s.pressed.size(), 1u);
  set_action_state(s, Action::Use, false);
  EXPECT_FALSE(s.held.contains(Action::Use));
  EXPECT_TRUE(s.pressed.contains(Action::Use));
  // Taking the press removes it, which is why the set is empty afterwards.
  EXPECT_TRUE(input::take_pressed(s, Action::Use));
  EXPECT_TRUE(s.pressed.empty());
  set_action_state(s, Action::MoveUp, false);  // a release of what was never pressed
  EXPECT_TRUE(s.held.empty());
}

}  // namespace
}  // namespace kq::alpha::testruns
