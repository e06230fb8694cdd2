#include "kq-engine/world/ground_under_objects.hpp"

#include <gtest/gtest.h>

#include "kq-engine/physics/queries.hpp"
#include "kq-engine/tests/physics/physics_fixtures.hpp"

namespace kq::engine {
namespace {

TEST(GroundUnderObjects, TreesOverAFlatPlane) {
  PhysicsWorld w = new_physics_world();
  add_object_body(w, testing::owner(0, 1), testing::flat_ground(0.0f, 500.0f), Vec3(0), Quat(1, 0, 0, 0));
  const GroundRay ray = [&](const std::array<float, 3>& o, const std::array<float, 3>& d, float max) -> std::optional<float> {
    auto hit = ray_cast(w, Vec3(o[0], o[1], o[2]), Vec3(d[0], d[1], d[2]), max);
    if (!hit) return std::nullopt;
    return hit->distance;
  };
  const std::vector<GroundObject> objects = {
      {0xEFFFFFFF, {0, 0.5f, 0}},   // not a tree
      {0xF0000001, {0, 0.5f, 0}},   // 0.5 above the ground
      {0xF0000002, {3, -2.0f, 4}},  // 2 below it: its ray starts 98 above the ground
      {0xF0000003, {10, 0, 0}},     // exactly at the radius
      {0xF0000004, {11, 0, 0}},     // outside
  };
  const auto heights = ground_under_objects(objects, {0, 0, 0}, 10.0f, ray);
  ASSERT_EQ(heights.size(), 3u);
  EXPECT_NEAR(heights[0], 0.5f, 1e-3f);
  EXPECT_NEAR(heights[1], -2.0f, 1e-3f);
  EXPECT_NEAR(heights[2], 0.0f, 1e-3f);
}

}  // namespace
}  // namespace kq::engine
