#include "kq-alpha/hijack/hijack_model_data.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kq::alpha::hijack {
namespace {

assets::ModelNode node(std::uint32_t name, std::optional<std::uint16_t> parent, float y) {
  assets::ModelNode n;
  n.name_hash = name;
  n.parent = parent;
  n.local[3][1] = y;
  return n;
}

// One track moving the node 0x11 up from 0.5 m to 2 m over a second.
engine::DecodedClip hatch_clip(float duration) {
  engine::DecodedClip c;
  c.track_names = {0x11};
  c.track_count = 1;
  c.frame_count = 2;
  c.duration = duration;
  c.transforms.resize(2);
  c.transforms[0].translation = {0, 0.5f, 0};
  c.transforms[1].translation = {0, 2.0f, 0};
  return c;
}

TEST(HijackModelData, SectionClipNames) {
  const std::string name = "hijack_car_section03_a";
  const auto names = section_clip_names(name, name.find("section"));
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names[0], "hijack_car_section01_a");
  EXPECT_EQ(names[2], "hijack_car_section03_a");
  EXPECT_EQ(names[5], "hijack_car_section06_a");
}

TEST(HijackModelData, PoseVehicleMovesTheSampledChainsOnly) {
  // root (1 m up), the hatch under it, a handle under the hatch, a wheel beside, and two nodes
  // whose parent links run in a circle.
  const VehicleSkeleton skeleton{
      node(0x10, std::nullopt, 1), node(0x11, 0, 0.5f), node(0x12, 1, 0.25f),
      node(0x13, 0, 0.1f),         node(0x14, 5, 0),    node(0x15, 4, 0)};
  struct Case {
    float duration, time, hatch_y;
  };
  for (const Case& c : {Case{1, 5, 3.0f}, Case{1, -1, 1.5f}, Case{1, 0.5f, 2.25f},
                        Case{std::nanf(""), 0.7f, 1.5f}, Case{-2, 0.7f, 1.5f}}) {
    const auto posed = pose_vehicle(skeleton, hatch_clip(c.duration), c.time);
    ASSERT_EQ(posed.size(), 2u) << c.time;
    EXPECT_EQ(posed[0].first, 1u);
    EXPECT_EQ(posed[1].first, 2u);
    EXPECT_NEAR(posed[0].second[3][1], c.hatch_y, 1e-5f) << c.duration << " " << c.time;
    EXPECT_NEAR(posed[1].second[3][1], c.hatch_y + 0.25f, 1e-5f);
  }
}

TEST(HijackModelData, NoStoreGivesNothing) {
  EXPECT_FALSE(load_vehicle_skeleton(nullptr, 1));
  EXPECT_FALSE(pistol_parent_transform(nullptr, 1));
  EXPECT_TRUE(model_node_points(nullptr, 1).empty());
  EXPECT_FALSE(foot_height_in_clip(nullptr, 0));
}

}  // namespace
}  // namespace kq::alpha::hijack
