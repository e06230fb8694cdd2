#include <gtest/gtest.h>

#include "kq-alpha/props/moving_props_step.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::props {
namespace {

TEST(HingeHash, RotatesLeftFiveAndFoldsEachPairIn) {
  using H = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(hinge_list_hash(std::vector<H>{}), 0u);
  EXPECT_EQ(hinge_list_hash(std::vector<H>{{0x11111111, 0x22222222}}), 0x33333333u);
  EXPECT_EQ(hinge_list_hash(std::vector<H>{{0x11111111, 0x22222222}, {0xDEADBEEF, 0x01234567}}),
            0xB9E89DEEu);
}

struct Moving : ::testing::Test {
  MovingProps moving;
  PropsState props;
  engine::StreamWorld stream;
  int loads = 0;
  std::int32_t status = 0;
  bool fail = false;
  kq::ScopedLogCapture log;
  RigLoader loader =
      [this](std::uint32_t,
             const engine::MovingPropEntry&) -> std::expected<MovingPropRig, std::string> {
    ++loads;
    if (fail) return std::unexpected(std::string("no model"));
    auto rig = std::make_shared<PropRig>();
    rig->skeleton.bone_ids = {7};
    rig->skeleton.parents = {std::nullopt};
    rig->skeleton.rest = {engine::kIdentityBone};
    rig->skeleton.inverse_bind = {engine::Mat4(1.0f)};
    return MovingPropRig{status, std::move(rig)};
  };

  void SetUp() override {
    auto world = std::make_shared<engine::World>();
    const engine::MovingPropEntry entry{0x55, {{1, 2}}};
    world->props.moving[0x10] = entry;
    world->props.moving[0x11] = entry;
    world->props.moving[0x12] = entry;  // not placed
    stream.world = world;
    testing::add_placed(props, 0x10, 0xAB, {3000, 0, 0});
    testing::add_placed(props, 0x11, 0xAB, {3000.1f, 0, 0});
  }
};

TEST_F(Moving, PropsWithin3000MetresArePosedFromOneSharedRig) {
  step_moving_props(moving, props, &stream, loader, {0, 0, 0}, 0.5f);
  EXPECT_EQ(moving.clock, 0.5f);
  EXPECT_EQ(props.poses.size(), 1u);
  EXPECT_EQ(props.poses.at(0x10).size(), 1u);
  testing::add_placed(props, 0x11, 0xAB, {10, 0, 0});
  step_moving_props(moving, props, &stream, loader, {0, 0, 0}, 0.5f);
  EXPECT_EQ(props.poses.size(), 2u);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(moving.clock, 1.0f);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"moving prop 00000010: model 000000ab, clip "
                                                   "Some(00000055), hinges [(00000001, 00000002)], "
                                                   "posed"}));
}

TEST_F(Moving, ARigWithoutItsNodesIsLoggedOnceAndNeverPosed) {
  status = -1;
  step_moving_props(moving, props, &stream, loader, {0, 0, 0}, 0.1f);
  step_moving_props(moving, props, &stream, loader, {0, 0, 0}, 0.1f);
  EXPECT_TRUE(props.poses.empty());
  EXPECT_EQ(loads, 1);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].ends_with(", no such nodes"));
}

TEST_F(Moving, ALoadErrorOrNoStoreKeepsAFailedRig) {
  fail = true;
  step_moving_props(moving, props, &stream, loader, {0, 0, 0}, 0.1f);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"moving prop 00000010: model 000000ab: no model"}));
  moving.rigs.clear();
  step_moving_props(moving, props, &stream, RigLoader{}, {0, 0, 0}, 0.1f);
  EXPECT_EQ(moving.rigs.begin()->second.status, -1);
  EXPECT_EQ(loads, 1);
}

TEST_F(Moving, WithoutAStreamedWorldOnlyTheClockRuns) {
  props.poses[0x10] = {};
  step_moving_props(moving, props, nullptr, loader, {0, 0, 0}, 0.25f);
  EXPECT_EQ(moving.clock, 0.25f);
  EXPECT_EQ(props.poses.size(), 1u);
}

}  // namespace
}  // namespace kq::alpha::props
