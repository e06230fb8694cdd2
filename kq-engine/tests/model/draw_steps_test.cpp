#include "kq-engine/model/draw_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kq::engine {
namespace {

TEST(CollectPairList, LeadingPairsThenLayers) {
  const std::vector<std::uint32_t> layers = {0x30, 0x40};
  EXPECT_EQ(collect_pair_list(std::pair{0x10u, 1u}, std::nullopt, layers),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x10, 1}, {0x30, 0}, {0x40, 0}}));
  EXPECT_TRUE(collect_pair_list(std::nullopt, std::nullopt, {}).empty());
}

TEST(RenderModelGeometryStep, KeysAndSet) {
  const std::vector<GeometryPartRef> parts = {{0, 3, 1}, {3, 6, 5}};
  const std::vector<std::uint32_t> keys = {0xA, 0xB};
  std::vector<GeometryPartKey> out;
  render_model_geometry_step(parts, keys, {0xB}, out);
  EXPECT_EQ(out, (std::vector<GeometryPartKey>{{parts[0], 0xB, true}, {parts[1], 0, false}}));
}

TEST(NodeWorldMatrices, IdentityGivesInverses) {
  Mat4 n(1.0f);
  n[3] = glm::vec4(1, 2, 3, 1);
  const std::vector<Mat4> nodes = {n, Mat4(0.0f)};
  const auto out = node_world_matrices(nodes, Mat4(1.0f));
  EXPECT_EQ(out[0][3], glm::vec4(-1, -2, -3, 1));
  EXPECT_FALSE(std::isfinite(out[1][0][0]));  // singular: not guarded
  Mat4 t(1.0f);
  t[3] = glm::vec4(10, 0, 0, 1);
  EXPECT_EQ(node_world_matrices(nodes, t)[0][3], glm::vec4(9, -2, -3, 1));
}

}  // namespace
}  // namespace kq::engine
