/*
 * Checks how a frame's input turns and moves the free camera, and which angles aim it at a point.
 * The look step runs on one camera and one input record in sequence, so the mouse totals it
 * consumes must read zero before the next call, or old motion would turn the view again.
 */
#include "kq-alpha/game/free_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kq::alpha::hijack {
namespace {

using input::Action;

TEST(FreeCamera, PitchClampsAfterAddingAndTotalsAreTaken) {
  FreeCamera cam{{0, 0, 0}, 0, 1.5f};
  input::InputState in;
  in.mouse_delta = {0, -100};  // up: pitch grows unless inverted
  in.look = {0, 0};
  CameraConfig cfg;
  cfg.mouse_sensitivity = 0.01f;
  // The pitch is added first and limited after: 1.5 + 100 x 0.01 = 2.5, which is held at 1.55.
  apply_mouse_look(cam, in, cfg, true, 1.0f / 60);
  EXPECT_FLOAT_EQ(cam.pitch, 1.55f);
  EXPECT_EQ(in.mouse_delta[1], 0.0);
  // Without mouse steering only the pad's look turns her view.
  in.mouse_delta = {500, 0};
  in.look = {10, 0};
  apply_mouse_look(cam, in, cfg, false, 1.0f / 60);
  // 10 x 0.01 gives 0.1 with no factor for the frame time, and the 500 of mouse motion is dropped.
  EXPECT_FLOAT_EQ(cam.yaw, -0.1f);
  EXPECT_EQ(in.mouse_delta[0], 0.0);
}

TEST(FreeCamera, MovesAtSpeedAlongHeldActionsOnly) {
  CameraConfig cfg;
  cfg.speed = 6.0f;
  FreeCamera cam{{1, 2, 3}, 0, 0};
  input::InputState in;
  apply_mouse_look(cam, in, cfg, true, 0.5f);
  EXPECT_EQ(cam.position, engine::Vec3(1, 2, 3));  // nothing held: no move

  in.held.insert(Action::MoveForward);
  in.held.insert(Action::Sprint);
  apply_mouse_look(cam, in, cfg, true, 0.5f);
  EXPECT_NEAR(cam.position.z, 3 + 15.0f, 1e-4f);  // 6 x 5 m/s for half a second, facing +z
  EXPECT_NEAR(cam.position.x, 1, 1e-5f);
}

TEST(FreeCamera, LookAngles) {
  struct Case {
    engine::Vec3 to;
    float yaw, pitch;
  };
  const float half_pi = std::numbers::pi_v<float> / 2;
  for (const Case& c : {Case{{0, 0, 0}, 0, 0}, Case{{0, -5, 0}, 0, -half_pi},
                        Case{{3, 0, 0}, half_pi, 0}, Case{{0, 4, 4}, 0, half_pi / 2}}) {
    const FreeCamera got = look_angles_toward({0, 0, 0}, c.to);
    EXPECT_NEAR(got.yaw, c.yaw, 1e-6f);
    EXPECT_NEAR(got.pitch, c.pitch, 1e-6f);
    EXPECT_EQ(got.position, engine::Vec3(0, 0, 0));
  }
}

}  // namespace
}  // namespace kq::alpha::hijack
