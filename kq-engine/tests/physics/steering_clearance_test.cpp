#include "kq-engine/physics/steering_clearance.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "kq-engine/physics/vehicle_body.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::engine {
namespace {

using namespace testing;

// A vehicle 1.8 m wide whose nose is at z = 2 in its own frame, standing at the origin facing
// +z on flat ground; the casts leave its own body out.
struct Clearance : ::testing::Test {
  PhysicsWorld w = new_physics_world();
  SteeringFrame frame;
  void SetUp() override {
    add_object_body(w, owner(0, 1), flat_ground(0, 200), Vec3(0), Quat(1, 0, 0, 0));
    frame.min_x = -0.9f;
    frame.min_y = 0;
    frame.max_x = 0.9f;
    frame.max_z = 2.0f;
    frame.look_ahead = 25;
  }
  void wall(std::uint32_t id, Vec3 centre, Vec3 half) {
    add_object_body(w, owner(1, id), box_collision(half), centre, Quat(1, 0, 0, 0));
  }
  // A ramp rising `rise` metres per metre along +z from z = 5, across x = -10..10.
  void ramp(float rise) {
    const std::vector<Vec3> v{{-10, 0, 5}, {10, 0, 5}, {10, 20 * rise, 25}, {-10, 20 * rise, 25}};
    const std::vector<std::array<std::uint32_t, 3>> t{{0, 2, 1}, {0, 3, 2}};
    const std::vector<std::uint32_t> keys{1, 1};
    add_object_body(w, owner(0, 2),
                    std::make_shared<const ModelCollision>(*build_mesh_shape(v, t, keys)), Vec3(0),
                    Quat(1, 0, 0, 0));
  }
};

TEST_F(Clearance, OpenGroundGivesTheLookAheadExactly) {
  for (const float angle : {0.0f, 0.45f, -1.4f})
    EXPECT_EQ(steering_clearance(w, frame, angle), 25.0f);
  frame.look_ahead = 7.5f;
  EXPECT_EQ(steering_clearance(w, frame, 0.3f), 7.5f);
}

TEST_F(Clearance, AWallAheadOfOneCornerOnly) {
  // Its face at z = 6 covers x = -3.5..-0.5: the left corner (x = -0.8) only.
  wall(5, Vec3(-2, 1.5f, 6.5f), Vec3(1.5f, 1.5f, 0.5f));
  EXPECT_NEAR(steering_clearance(w, frame, 0), 4.0f, 1e-4f);
  // The same wall before the right corner.
  wall(6, Vec3(2, 1.5f, 9.5f), Vec3(1.5f, 1.5f, 0.5f));
  EXPECT_NEAR(steering_clearance(w, frame, 0), 4.0f, 1e-4f);
  frame.look_ahead = 3;
  EXPECT_EQ(steering_clearance(w, frame, 0), 3.0f);
}

TEST_F(Clearance, OppositeAnglesTurnToOppositeSides) {
  // A block off to the -x side ahead: only a heading turned toward -x meets it.
  wall(5, Vec3(-8, 1.5f, 10), Vec3(2, 1.5f, 2));
  EXPECT_EQ(steering_clearance(w, frame, 0), 25.0f);
  const float toward = steering_clearance(w, frame, 0.6f);
  EXPECT_LT(toward, 12.0f);
  EXPECT_GT(toward, 8.0f);
  EXPECT_EQ(steering_clearance(w, frame, -0.6f), 25.0f);
}

TEST_F(Clearance, SlopesBlockOnlyWhenSteeperThanTheLimit) {
  struct Case {
    float rise;
    bool blocks;
  };
  // 3 in 4 gives a normal with y 0.8: the limit itself does not block.
  for (const Case c :
       {Case{0.75f, false}, Case{0.5f, false}, Case{0.76f, true}, Case{2.0f, true}}) {
    PhysicsWorld fresh = new_physics_world();
    std::swap(w, fresh);
    ramp(c.rise);
    const float got = steering_clearance(w, frame, 0);
    if (c.blocks) {
      EXPECT_LT(got, 25.0f) << c.rise;
    } else {
      EXPECT_EQ(got, 25.0f) << c.rise;
    }
  }
}

TEST_F(Clearance, ItsOwnBodyAndTheFrameMatrixCount) {
  const std::uint32_t id = spawn_vehicle_body(
      w,
      [] {
        VehicleRigView r;
        r.drivable_kind = "car";
        r.hull_box = {Vec3(-0.9f, 0, -2), Vec3(0.9f, 1.4f, 2)};
        r.mass = 1200;
        return r;
      }(),
      Vec3(0, 0.5f, -5), 0);
  // The frame's corners stand inside its own hull, whose body the casts leave out.
  frame.matrix = translation(Vec3(0, 0, -6));
  frame.vehicle = id;
  wall(5, Vec3(0, 1.5f, 3.5f), Vec3(3, 1.5f, 0.5f));
  EXPECT_NEAR(steering_clearance(w, frame, 0), 7.0f, 1e-4f);
}

}  // namespace
}  // namespace kq::engine
