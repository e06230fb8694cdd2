#include <gtest/gtest.h>

#include "kq-engine/model/collider_parts.hpp"

namespace {

using namespace kq::engine;

ColliderPart part(std::optional<std::uint16_t> node, float share) {
  return ColliderPart{node, make_box_shape({1, 2, 3}), share, kq::render::identity_matrix()};
}

TEST(ColliderParts, BuildAndNodeLinks) {
  const std::vector<std::optional<std::uint16_t>> parents{std::nullopt, 0, 1, std::nullopt};
  EXPECT_FALSE(build_static_collider_parts(parents, {}, true, {}));
  auto s = build_static_collider_parts(parents, {part(1, 3), part(1, 5)}, true, {});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->node_parts, (std::vector<std::optional<std::uint32_t>>{std::nullopt, 0, 0, std::nullopt}));
  EXPECT_EQ(s->node_mask, (std::vector<std::uint8_t>{0, 1, 1, 0}));
  EXPECT_EQ(s->total_share, 8.0f);
  auto whole = build_static_collider_parts(parents, {part(std::nullopt, 2)}, false, {});
  EXPECT_EQ(whole->node_parts[3], 0u);
  EXPECT_EQ(whole->node_mask[3], 0);
}

TEST(ColliderParts, InstanceShares) {
  auto s = *build_static_collider_parts({}, {part(std::nullopt, 1), part(std::nullopt, 3)}, false, {});
  EXPECT_FLOAT_EQ(instance_node_data(s, 1).total_share, 2.0f);
  EXPECT_FLOAT_EQ(instance_node_data(s, 1e9f).total_share, 100000.0f);
  EXPECT_FLOAT_EQ(instance_node_data(s, NAN).total_share, 2.0f);
  auto zero = *build_static_collider_parts({}, {part(std::nullopt, 0)}, false, {});
  EXPECT_EQ(instance_node_data(zero, 50).parts[0].share, 0.0f);
}

TEST(ColliderParts, PosedNodesKeepTheirMatrixPastTheParts) {
  kq::render::Mat4 moved = kq::render::identity_matrix();
  moved[12] = 4;
  const std::vector<std::optional<std::uint16_t>> parents{std::nullopt, std::nullopt};
  auto s = *build_static_collider_parts(parents, {part(0, 1), part(1, 1)}, true, {moved, moved});
  auto world = part_world_matrices(s, kq::render::identity_matrix());
  world[0][13] = 2;  // part 0 moved up
  const auto posed = posed_node_matrices(s, kq::render::identity_matrix(), world, 1);
  ASSERT_EQ(posed.size(), 2u);
  EXPECT_EQ(posed[0][13], 2.0f);
  EXPECT_EQ(posed[1], moved);  // part 1 is past the count given
}

TEST(ColliderParts, SmallHelpers) {
  const Vec3 up = rotate_by_quat(Quat(0.70710677f, 0, 0, 0.70710677f));  // 90 degrees about z
  EXPECT_NEAR(up.x, -1.0f, 1e-6f);
  auto [pose, shape] = isometry_from_parts({1, 2, 3}, Quat(2, 0, 0, 0), {1, 2, 3});
  EXPECT_EQ(pose.rotation.w, 1.0f);
  EXPECT_EQ(shape_aabb_size(shape).y, 4.0f);
  EXPECT_EQ(shape_aabb_center(shape).x, 0.0f);
  PhysicsWorld world = new_physics_world();
  EXPECT_FALSE(make_ray(world, {0, 0, 0}, {0, 0, 0}, 10));
  EXPECT_TRUE(ray_collider_filter(world, EngineHandle{}));
  EXPECT_FALSE(ground_collider_filter(world, EngineHandle{}));
}

}  // namespace
