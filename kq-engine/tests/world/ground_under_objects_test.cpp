#include "kq-engine/world/ground_under_objects.hpp"

#include <gtest/gtest.h>

#include "kq-engine/physics/queries.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::engine {
namespace {

PlacedObject placed(std::uint32_t entity, Vec3f position) {
  PlacedObject o;
  o.entity = entity;
  o.position = position;
  return o;
}

TEST(GroundUnderObjects, TreesOverAFlatPlane) {
  PhysicsWorld w = new_physics_world();
  add_object_body(w, testing::owner(0, 1), testing::flat_ground(0.0f, 500.0f), Vec3(0), Quat(1, 0, 0, 0));
  const std::vector<PlacedObject> objects = {
      placed(0xEFFFFFFF, {0, 0.5f, 0}),   // not a tree
      placed(0xF0000001, {0, 0.5f, 0}),   // 0.5 above the ground
      placed(0xF0000002, {3, -2.0f, 4}),  // 2 below it: its ray starts 98 above the ground
      placed(0xF0000003, {10, 0, 0}),     // exactly at the radius
      placed(0xF0000004, {11, 0, 0}),     // outside
  };
  const auto heights = ground_under_objects(objects, {0, 0, 0}, 10.0f, w);
  ASSERT_EQ(heights.size(), 3u);
  EXPECT_NEAR(heights[0], 0.5f, 1e-3f);
  EXPECT_NEAR(heights[1], -2.0f, 1e-3f);
  EXPECT_NEAR(heights[2], 0.0f, 1e-3f);

  // A tree more than 200 above the ground gets no hit within 300 and is left out.
  const std::vector<PlacedObject> high = {placed(0xF0000006, {0, 250, 0})};
  EXPECT_TRUE(ground_under_objects(high, {0, 250, 0}, 10.0f, w).empty());
}

}  // namespace
}  // namespace kq::engine
