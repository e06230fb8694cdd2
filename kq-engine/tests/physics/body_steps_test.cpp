#include "kq-engine/physics/body_steps.hpp"

#include <gtest/gtest.h>

namespace kq::engine {
namespace {

TEST(Phy2CompoundStep, FitAndFlag) {
  const std::vector<Phy2PrimitiveGroup> groups = {
      {0, 10, 4},           // 10 + 4 + 2 = 16 fits exactly
      {0, 11, 4},           // one past
      {1, 0, 1},            // geometry 1 has flag 8
      {7, 0, 1},            // geometry past the list passes
      {0, 0xFFFFFFF0u, 20}, // would wrap in 32 bits
  };
  const std::vector<std::uint8_t> flags = {0x01, 0x08 | 0x02};
  EXPECT_EQ(phy2_compound_step(groups, 16, flags),
            (std::vector<Phy2StripRange>{{10, 6, 0}, {0, 3, 7}}));
}

TEST(ObjectBodyPartStep, SkipsAndRelativeMatrices) {
  Mat4 root(1.0f);
  root[3] = glm::vec4(1, 2, 3, 1);
  std::vector<Mat4> nodes(4, Mat4(1.0f));
  nodes[3][3] = glm::vec4(5, 5, 5, 1);
  const std::vector<BodyNodeEntry> table = {{true, 1}, {true, 9}, {false, 0}, {false, 0}};
  const std::vector<BodyLinkEntry> links = {{0, 0}, {0, 0}, {1, 4}, {2, 0}};
  const auto out = object_body_part_step(table, 5, links, 0, 4, 77, root, nodes);
  // Node 0 is flagged below the count; node 2 has a link of tag 1.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].node, 1u);
  EXPECT_EQ(out[0].owner, 77u);
  EXPECT_EQ(out[0].matrix[3], glm::vec4(-1, -2, -3, 1));
  EXPECT_EQ(out[1].node, 3u);
  EXPECT_EQ(out[1].matrix[3], glm::vec4(4, 3, 2, 1));
}

}  // namespace
}  // namespace kq::engine
