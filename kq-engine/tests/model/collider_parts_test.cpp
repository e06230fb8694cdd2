/*
 * Checks how collision parts are tied to the nodes of a model and placed in the world. A set is
 * built from a parent list and parts, and the other calls read that set: one gives the parts'
 * world matrices, one turns those back into node matrices, and one rescales the shares for an
 * instance. The gate test runs the same path on a loaded model instead of hand-made parts. The
 * last test covers the small geometry and filter functions on their edge inputs.
 */
#include <gtest/gtest.h>

#include "kq-engine/model/collider_parts.hpp"

#include "kq-assets/testing/island_fights.hpp"
#include "kq-engine/model/loaded_model.hpp"
#include "kq-engine/stream/asset_loader.hpp"

namespace {

using namespace kq::engine;

ColliderPart part(std::optional<std::uint16_t> node, float share) {
  return ColliderPart{node, make_box_shape({1, 2, 3}), share, kq::render::identity_matrix()};
}

TEST(ColliderParts, BuildAndNodeLinks) {
  const std::vector<std::optional<std::uint16_t>> parents{std::nullopt, 0, 1, std::nullopt};
  // With no parts there is no set at all, so callers have to test the result before using it.
  EXPECT_FALSE(build_static_collider_parts(parents, {}, true, {}));
  auto s = build_static_collider_parts(parents, {part(1, 3), part(1, 5)}, true, {});
  ASSERT_TRUE(s);
  // Both parts hang on node 1, and the first of them, part 0, is the one linked. Node 2 inherits
  // it from its parent, while node 0 above and the separate root 3 get none.
  EXPECT_EQ(s->node_parts, (std::vector<std::optional<std::uint32_t>>{std::nullopt, 0, 0, std::nullopt}));
  EXPECT_EQ(s->node_mask, (std::vector<std::uint8_t>{0, 1, 1, 0}));
  EXPECT_EQ(s->total_share, 8.0f);
  auto whole = build_static_collider_parts(parents, {part(std::nullopt, 2)}, false, {});
  // A part without a node stands for the whole object: even the unrelated root 3 links to part 0,
  // but its mask stays 0.
  EXPECT_EQ(whole->node_parts[3], 0u);
  EXPECT_EQ(whole->node_mask[3], 0);
}

// The fixture kit's gate: its two halves hang on nodes 1.5 m either side of its middle and
// 1.5 m up; a piece's boxes are given in its node's frame, so its part starts where the node
// stands under the object's matrix.
TEST(ColliderParts, ThePiecesOfAModelStartOnTheirNodes) {
  const ModelBytes asset{kq::assets::testing::gate_model(), {}, kq::assets::testing::small_island::kGateTemplate};
  const auto loaded = load_model_with_collision(asset, nullptr, 0);
  ASSERT_TRUE(loaded && loaded->collision && loaded->collision->body_pieces);
  const auto model = load_model_asset(asset);
  ASSERT_TRUE(model);
  std::vector<std::optional<std::uint16_t>> parents;
  for (const auto& n : model->nodes) parents.push_back(n.parent);
  const auto set = collider_parts_of(*loaded->collision->body_pieces, parents);
  ASSERT_TRUE(set);
  ASSERT_EQ(set->parts.size(), 2u);
  // Expected positions are the object's translation plus the node's offset: 200 - 1.5 = 198.5 and
  // 200 + 1.5 = 201.5 in x, 7 + 1.5 = 8.5 in y, and z unchanged.
  const auto at = part_world_matrices(*set, kq::render::translation_matrix(200, 7, 230));
  ASSERT_EQ(at.size(), 2u);
  const std::array<std::array<float, 3>, 2> want{{{198.5f, 8.5f, 230}, {201.5f, 8.5f, 230}}};
  for (std::size_t i = 0; i < 2; ++i) {
    // The halves are nodes 2 and 3, in part order.
    EXPECT_EQ(set->parts[i].node, static_cast<std::uint16_t>(i + 2));
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(at[i][12 + a], want[i][a]) << "part " << i << " axis " << a;
  }
}

TEST(ColliderParts, InstanceShares) {
  auto s = *build_static_collider_parts({}, {part(std::nullopt, 1), part(std::nullopt, 3)}, false, {});
  // The requested total is held between 2 and 100000, and NaN ends at the lower bound, so no
  // instance here gets a total below 2.
  EXPECT_FLOAT_EQ(instance_node_data(s, 1).total_share, 2.0f);
  EXPECT_FLOAT_EQ(instance_node_data(s, 1e9f).total_share, 100000.0f);
  EXPECT_FLOAT_EQ(instance_node_data(s, NAN).total_share, 2.0f);
  auto zero = *build_static_collider_parts({}, {part(std::nullopt, 0)}, false, {});
  // With shares summing to 0 there is no ratio to scale by; the share has to stay 0 and not become
  // NaN.
  EXPECT_EQ(instance_node_data(zero, 50).parts[0].share, 0.0f);
}

TEST(ColliderParts, PosedNodesKeepTheirMatrixPastTheParts) {
  kq::render::Mat4 moved = kq::render::identity_matrix();
  moved[12] = 4;
  const std::vector<std::optional<std::uint16_t>> parents{std::nullopt, std::nullopt};
  auto s = *build_static_collider_parts(parents, {part(0, 1), part(1, 1)}, true, {moved, moved});
  auto world = part_world_matrices(s, kq::render::identity_matrix());
  world[0][13] = 2;  // part 0 moved up
  // Only the first matrix counts here, so node 0 follows its part while node 1 keeps the matrix
  // the set was built with.
  const auto posed = posed_node_matrices(s, kq::render::identity_matrix(), world, 1);
  ASSERT_EQ(posed.size(), 2u);
  EXPECT_EQ(posed[0][13], 2.0f);
  EXPECT_EQ(posed[1], moved);  // part 1 is past the count given
}

TEST(ColliderParts, SmallHelpers) {
  // The quaternion is given w first, and the result is the turned y axis: a quarter turn about z
  // takes +y to -x.
  const Vec3 up = rotate_by_quat(Quat(0.70710677f, 0, 0, 0.70710677f));  // 90 degrees about z
  EXPECT_NEAR(up.x, -1.0f, 1e-6f);
  // A quaternion of length 2 comes back normalised. The last argument holds half extents, so the 2
  // in y gives a box 4 high.
  auto [pose, shape] = isometry_from_parts({1, 2, 3}, Quat(2, 0, 0, 0), {1, 2, 3});
  EXPECT_EQ(pose.rotation.w, 1.0f);
  EXPECT_EQ(shape_aabb_size(shape).y, 4.0f);
  EXPECT_EQ(shape_aabb_center(shape).x, 0.0f);
  PhysicsWorld world = new_physics_world();
  // Two zero vectors give no direction, so there is no ray.
  EXPECT_FALSE(make_ray(world, {0, 0, 0}, {0, 0, 0}, 10));
  // A handle that names nothing in the world passes the ray filter but is refused by the ground
  // filter.
  EXPECT_TRUE(ray_collider_filter(world, EngineHandle{}));
  EXPECT_FALSE(ground_collider_filter(world, EngineHandle{}));
}

}  // namespace
