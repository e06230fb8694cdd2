/*
 * Tests how raw input becomes one tick's controls. The tests hand the same InputState in
 * repeatedly, because read_frame_controls changes it: presses and look motion are used up by the
 * reading, while held actions stay. CameraConfig can turn the vertical look round, and the last
 * argument says whether the mouse is captured.
 */
#include "kq-alpha/player/hero_controls.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kq::alpha::player {
namespace {

using input::Action;
using input::InputState;

// A key going down shows up in both sets: pressed carries the one-time edge, held the state that
// lasts.
void press(InputState& s, Action a) {
  s.pressed.insert(a);
  s.held.insert(a);
}

TEST(HeroControls, RifleWinsAndTheLauncherPressWaitsForTheNextTick) {
  InputState s;
  press(s, Action::Rifle);
  press(s, Action::Launcher);
  const CameraConfig camera;
  EXPECT_EQ(read_frame_controls(s, camera, true).weapon_slot, kSlotRifle);
  EXPECT_EQ(read_frame_controls(s, camera, true).weapon_slot, kSlotLauncher);
  // Both keys are still in held, so slots come from presses alone.
  EXPECT_EQ(read_frame_controls(s, camera, true).weapon_slot, kNoSlot);
}

TEST(HeroControls, PressesAreSeenOnceHeldActionsEveryTick) {
  InputState s;
  press(s, Action::MoveUp);
  press(s, Action::Use);
  press(s, Action::Support);
  press(s, Action::Pda);
  s.held.insert(Action::Fire);
  s.held.insert(Action::Sprint);
  const CameraConfig camera;
  const HeroControls first = read_frame_controls(s, camera, true);
  EXPECT_TRUE(first.jump);
  EXPECT_TRUE(first.up);
  EXPECT_TRUE(first.use);
  EXPECT_TRUE(first.support);
  EXPECT_TRUE(first.pda);
  EXPECT_TRUE(first.fire);
  EXPECT_TRUE(first.sprint);
  const HeroControls second = read_frame_controls(s, camera, true);
  EXPECT_FALSE(second.jump);
  EXPECT_TRUE(second.up);
  EXPECT_FALSE(second.use);
  EXPECT_FALSE(second.support);
  EXPECT_FALSE(second.pda);
  EXPECT_TRUE(second.fire);
  EXPECT_TRUE(s.pressed.empty());
}

TEST(HeroControls, TheMovePairIsScaledBackOnlyAboveLengthOne) {
  const CameraConfig camera;
  InputState keys;
  keys.held.insert(Action::MoveForward);
  keys.held.insert(Action::MoveRight);
  // Forward plus right is (1, 1), of length 1.414; dividing by it gives 0.7071 each.
  const HeroControls diagonal = read_frame_controls(keys, camera, false);
  EXPECT_NEAR(diagonal.move_x, 0.70710677f, 1e-6f);
  EXPECT_NEAR(diagonal.move_y, 0.70710677f, 1e-6f);
  EXPECT_NEAR(std::hypot(diagonal.move_x, diagonal.move_y), 1.0f, 1e-6f);

  InputState half;
  // Length 0.707, under one, so a half-pushed stick keeps its value and slow movement stays
  // possible.
  half.stick = {0.5f, 0.5f};
  const HeroControls stick = read_frame_controls(half, camera, false);
  EXPECT_FLOAT_EQ(stick.move_x, 0.5f);
  EXPECT_FLOAT_EQ(stick.move_y, 0.5f);
}

TEST(HeroControls, LookMotionIsTakenEveryCallAndTheMouseOnlyWhenCaptured) {
  CameraConfig camera;
  InputState s;
  s.mouse_delta = {100, 40};
  s.look = {10, 0};
  const HeroControls loose = read_frame_controls(s, camera, false);
  // Only the 10 in look counts while the mouse is loose, and a positive x lowers the yaw, here to
  // -0.025.
  EXPECT_FLOAT_EQ(loose.look_yaw, -10 * 0.0025f);
  EXPECT_FLOAT_EQ(loose.look_pitch, 0.0f);
  EXPECT_EQ(s.mouse_delta, (std::array<double, 2>{0, 0}));  // dropped, not kept for later
  EXPECT_EQ(s.look, (std::array<double, 2>{0, 0}));

  s.mouse_delta = {0, 40};
  const float plain = read_frame_controls(s, camera, true).look_pitch;
  EXPECT_FLOAT_EQ(plain, -40 * 0.0025f);
  camera.invert_y = true;
  s.mouse_delta = {0, 40};
  EXPECT_FLOAT_EQ(read_frame_controls(s, camera, true).look_pitch, -plain);
}

}  // namespace
}  // namespace kq::alpha::player
