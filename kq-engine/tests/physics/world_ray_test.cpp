/*
 * Casts rays into a small physics world and checks the distance and normal of the first surface
 * met. The fixture lays flat ground at y = 0, one building box and one prop box before each test.
 * Rays stop at the ground and the building but pass through the prop and through debris, and a
 * direction that can't be made a unit vector gives no hit.
 */
#include "kq-engine/physics/world_ray.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::engine {
namespace {

using namespace testing;

struct WorldRay : ::testing::Test {
  PhysicsWorld w = new_physics_world();
  void SetUp() override {
    add_object_body(w, owner(0, 1), flat_ground(0, 50), Vec3(0), Quat(1, 0, 0, 0));
    // A building block at x = 20 and a placed prop's box at x = -20, both 2 m high.
    add_object_body(w, owner(1, 5), box_collision(Vec3(1)), Vec3(20, 1, 0), Quat(1, 0, 0, 0));
    add_object_body(w, owner(kPropOwnerKind, 8), box_collision(Vec3(1)), Vec3(-20, 1, 0),
                    Quat(1, 0, 0, 0));
  }
};

TEST_F(WorldRay, GroundBuildingsAndPropsLeftOut) {
  struct Case {
    const char* what;
    Vec3 origin, direction;
    float reach;
    std::optional<float> distance;
  };
  // Both boxes reach from y = 0 to y = 2. From y = 5 the building's roof is 3 m down, while over
  // the prop the ray goes on to the ground, 5 m down.
  const Case cases[] = {
      {"6 m down onto flat ground", {3, 6, 3}, {0, -1, 0}, 60, 6.0f},
      {"the direction is made a unit vector", {3, 6, 3}, {0, -40, 0}, 60, 6.0f},
      {"short of the ground", {3, 6, 3}, {0, -1, 0}, 5, std::nullopt},
      {"from inside a building", {20, 1, 0}, {1, 0, 0}, 10, 0.0f},
      {"onto a building's roof", {20, 5, 0}, {0, -1, 0}, 10, 3.0f},
      {"through a prop to the ground behind it", {-20, 5, 0}, {0, -1, 0}, 10, 5.0f},
      {"from inside a prop", {-20, 1, 0}, {0, 1, 0}, 10, std::nullopt},
      {"sideways through a prop", {-25, 1, 0}, {1, 0, 0}, 10, std::nullopt},
      {"a zero direction", {3, 6, 3}, {0, 0, 0}, 60, std::nullopt},
      {"a direction too short for its reciprocal", {3, 6, 3}, {0, -1e-39f, 0}, 60, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto hit = cast_world_ray(w, c.origin, c.direction, c.reach);
    // Ends the test on a mismatch, so c.distance is read below only when it holds a value.
    ASSERT_EQ(hit.has_value(), c.distance.has_value()) << c.what;
    if (hit) {
      EXPECT_NEAR(hit->distance, *c.distance, 1e-4f) << c.what;
    }
  }
}

TEST_F(WorldRay, GivesTheNormalAndSkipsRagdollGroups) {
  const auto down = cast_world_ray(w, Vec3(3, 6, 3), Vec3(0, -1, 0), 60);
  ASSERT_TRUE(down);
  EXPECT_NEAR(down->normal.y, 1.0f, 1e-5f);
  // The building starts at x = 19, 9 m from the origin at x = 10.
  const auto side = cast_world_ray(w, Vec3(10, 1, 0), Vec3(1, 0, 0), 30);
  ASSERT_TRUE(side);
  EXPECT_NEAR(side->distance, 9.0f, 1e-4f);
  EXPECT_NEAR(side->normal.x, -1.0f, 1e-5f);
  // A debris piece (group 5) above the ground is passed through.
  spawn_debris_body(w, box_piece(Vec3(0.5f), 1), translation(Vec3(3, 3, 3)), Vec3(0), Vec3(0));
  const auto through = cast_world_ray(w, Vec3(3, 6, 3), Vec3(0, -1, 0), 60);
  ASSERT_TRUE(through);
  EXPECT_NEAR(through->distance, 6.0f, 1e-4f);
}

}  // namespace
}  // namespace kq::engine
