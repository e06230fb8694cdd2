/*
 * Checks how step_moving_props advances a clock, loads rigs through a callback and writes one
 * matrix per bone for props near the viewer. The fixture holds what the step works on: the rig
 * cache with its clock, the placed props with their poses, and a streamed world whose moving table
 * gives an id its clip and hinges. Its tests run the step once or twice and then read the poses,
 * the load count or the captured log, so what carries over between steps is tested too.
 */
#include <gtest/gtest.h>

#include "kq-alpha/props/moving_props_step.hpp"
#include "kq-alpha/props/prop_math.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::props {
namespace {

// The hash turns left by five before a pair and XORs both halves in. The first pair gives
// 0x11111111 ^ 0x22222222 = 0x33333333; rotated, that is 0x66666666, and XOR with 0xDEADBEEF ^
// 0x01234567 = 0xDF8EFB88 gives 0xB9E89DEE.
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
  // The lambda reads fail and status when it is called, so a test can set them after the fixture
  // is built. It counts the call before it can fail, so loads includes failed attempts.
  RigLoader loader =
      [this](std::uint32_t,
             const engine::MovingPropEntry&) -> std::expected<MovingPropRig, std::string> {
    ++loads;
    if (fail) return std::unexpected(std::string("no model"));
    auto rig = std::make_shared<PropRig>();
    rig->skeleton.bone_ids = {7};
    rig->skeleton.parents = {std::nullopt};
    rig->skeleton.rest = {engine::kIdentityBone};
    // Rest and inverse bind are both identity, so the single bone adds no offset of its own to a
    // pose.
    rig->skeleton.inverse_bind = {engine::Mat4(1.0f)};
    return MovingPropRig{status, std::move(rig)};
  };

  void SetUp() override {
    auto world = std::make_shared<engine::World>();
    const engine::MovingPropEntry entry{0x55, {{1, 2}}};
    world->props.moving[0x10] = entry;
    world->props.moving[0x11] = entry;
    world->props.moving[0x12] = entry;  // not placed
    world->props.moving[0x71] = entry;  // placed by the offset test only: 113 mod 97 = 16, as 0x10
    stream.world = world;
    // With the viewer at the origin, 0x10 lies exactly on the 3000 m limit and 0x11 just past it.
    // Both use model 0xAB and equal entries, which lets them share a rig.
    testing::add_placed(props, 0x10, 0xAB, {3000, 0, 0});
    testing::add_placed(props, 0x11, 0xAB, {3000.1f, 0, 0});
  }
};

TEST_F(Moving, PropsWithin3000MetresArePosedFromOneSharedRig) {
  step_moving_props(moving, props, &stream, loader, {0, 0, 0}, 0.5f);
  EXPECT_EQ(moving.clock, 0.5f);
  EXPECT_EQ(props.poses.size(), 1u);
  EXPECT_EQ(props.poses.at(0x10).size(), 1u);
  // Placed again at 10 m, 0x11 comes into range and is posed from the rig already loaded for 0x10,
  // so neither the load count nor the log grows.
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
  // A negative status marks a rig as unusable although the load itself succeeded. The rig stays
  // cached, so the second step neither loads nor logs again.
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
  // The failed rig is cached as well, so it has to be cleared before the next step will try again.
  // An empty RigLoader then gives status -1 without a call, and loads stays at 1.
  moving.rigs.clear();
  step_moving_props(moving, props, &stream, RigLoader{}, {0, 0, 0}, 0.1f);
  EXPECT_EQ(moving.rigs.begin()->second.status, -1);
  EXPECT_EQ(loads, 1);
}

TEST_F(Moving, WithoutAStreamedWorldOnlyTheClockRuns) {
  // This entry stands for a pose from an earlier step: without a world the step must leave it
  // alone rather than clear the map.
  props.poses[0x10] = {};
  step_moving_props(moving, props, nullptr, loader, {0, 0, 0}, 0.25f);
  EXPECT_EQ(moving.clock, 0.25f);
  EXPECT_EQ(props.poses.size(), 1u);
}

// Props sharing a rig start their clip at (id mod 97) x 0.71 s, so a row of them does not move
// in step: a clip whose one bone walks 1 m a second shows each prop's phase as its x.
TEST_F(Moving, EachPropStartsItsClipAtItsOwnOffset) {
  loader = [](std::uint32_t,
              const engine::MovingPropEntry&) -> std::expected<MovingPropRig, std::string> {
    auto rig = std::make_shared<PropRig>();
    rig->skeleton.bone_ids = {7};
    rig->skeleton.parents = {std::nullopt};
    rig->skeleton.rest = {engine::kIdentityBone};
    rig->skeleton.inverse_bind = {engine::Mat4(1.0f)};
    engine::DecodedClip d;
    d.track_names = {7};
    d.track_count = 1;
    // Two frames over 200 s carry the bone 200 m, which makes the 1 m a second. The largest
    // offset, 96 x 0.71 = 68.16 s, is well short of the clip's end, so looping cannot disturb the
    // result.
    d.frame_count = 2;
    d.duration = 200;
    engine::BoneTransform first = engine::kIdentityBone, last = engine::kIdentityBone;
    last.translation = {200, 0, 0};
    d.transforms = {first, last};
    rig->clip = *engine::bind_clip(std::move(d), rig->skeleton, 0x55);
    return MovingPropRig{0, std::move(rig)};
  };
  testing::add_placed(props, 0x11, 0xAB, {10, 0, 0});
  testing::add_placed(props, 0x71, 0xAB, {20, 0, 0});
  step_moving_props(moving, props, &stream, loader, {0, 0, 0}, 0.5f);
  const auto x = [&](std::uint32_t id) { return translation_of(props.poses.at(id).at(0))[0]; };
  // 16 x 0.71 = 11.36 s of offset plus 0.5 s on the clock puts 0x10 at x = 11.86; 0x11 is 0.71 m
  // further on.
  EXPECT_NEAR(x(0x10), 16 * 0.71f + 0.5f, 1e-4f);
  EXPECT_NEAR(x(0x11), 17 * 0.71f + 0.5f, 1e-4f);
  EXPECT_EQ(x(0x71), x(0x10));
}

}  // namespace
}  // namespace kq::alpha::props
