#include "kq-alpha/traffic/debris_pieces.hpp"

#include <gtest/gtest.h>

namespace kq::alpha::scene {
namespace {

using engine::Vec3;

engine::Mat4 moved(Vec3 t) {
  engine::Mat4 m(1.0f);
  m[3] = glm::vec4(t, 1.0f);
  return m;
}

TEST(DebrisPieces, MaskPushAndRestHeight) {
  // Nodes: 0 root, 1 and 2 under 0, 3 under 2; node 2 comes off.
  const std::vector<std::optional<std::uint32_t>> parents{std::nullopt, 0u, 0u, 2u};
  const DebrisPiece d =
      make_debris_piece(parents, 2, 0, {3, 1, 0}, moved({10, 5, 0}), {-2, -1, -3}, {2, 1, 3});
  EXPECT_EQ(d.node_mask, (std::vector<std::uint8_t>{1, 1, 0, 0}));
  EXPECT_EQ(d.pivot, Vec3(13, 6, 0));
  EXPECT_FLOAT_EQ(d.velocity.x, 2.5f);  // pushed away from the box centre along +x
  EXPECT_FLOAT_EQ(d.velocity.y, 3.5f);
  EXPECT_FLOAT_EQ(d.velocity.z, 0.0f);
  EXPECT_FLOAT_EQ(d.rest_height, 4.15f);
  EXPECT_NEAR(d.spin_axis.z, 1.0f / std::sqrt(1.25f), 1e-6f);  // id 0: (sin 0, 0.5, cos 0)
  // A part right above the box centre flies along +x.
  const DebrisPiece above =
      make_debris_piece(parents, 1, 7, {0, 2, 0}, moved({0, 0, 0}), {-2, -1, -3}, {2, 1, 3});
  EXPECT_EQ(above.velocity, Vec3(2.5f, 3.5f, 0.0f));
  // A loop in the parent links ends the walk.
  const std::vector<std::optional<std::uint32_t>> looped{1u, 0u};
  EXPECT_EQ(make_debris_piece(looped, 5, 0, {}, engine::Mat4(1.0f), {}, {}).node_mask,
            (std::vector<std::uint8_t>{1, 1}));
}

TEST(DebrisPieces, FallRestAndAgeOut) {
  std::vector<DebrisPiece> pieces;
  for (int i = 0; i < 13; ++i) {
    DebrisPiece d;
    d.rest_height = static_cast<float>(i);
    add_debris_piece(pieces, d);
  }
  ASSERT_EQ(pieces.size(), 12u);
  EXPECT_EQ(pieces.front().rest_height, 1.0f);  // the oldest went
  DebrisPiece flying;
  flying.pivot = {0, 1, 0};
  flying.velocity = {2.5f, 3.5f, 0};
  flying.rest_height = 0.15f;
  std::vector<DebrisPiece> one{flying};
  for (int i = 0; i < 240 && one[0].velocity != Vec3(0.0f); ++i) step_debris(one, 1.0f / 60.0f);
  ASSERT_EQ(one[0].velocity, Vec3(0.0f));
  EXPECT_FLOAT_EQ(one[0].pivot.y + one[0].offset.y, 0.15f);
  EXPECT_GT(one[0].offset.x, 0.0f);
  const float angle = one[0].spin_angle;
  step_debris(one, 1.0f);
  EXPECT_EQ(one[0].spin_angle, angle);  // at rest it only ages
  one[0].age = 119.5f;
  step_debris(one, 0.5f);
  EXPECT_TRUE(one.empty());
}

}  // namespace
}  // namespace kq::alpha::scene
