/*
 * Checks what destroy_prop does with a blow, along with the pieces of arithmetic under it:
 * repeatable random numbers, box corners, lifting debris out of the ground, launch speeds and the
 * sinking of walls. A prop with a wrecked look is marked wrecked, gets a collapse record and may
 * throw debris bodies; a plain one shatters into shards; one that can do neither is taken out of
 * the world. A Hit shove gives a force and perhaps a point, a Push gives velocities directly, and
 * that choice decides how walls and debris behave.
 */
#include "kq-alpha/props/prop_destroy.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/tests/props/props_fixture.hpp"
#include "kq-core/log.hpp"

namespace kq::alpha::props {
namespace {

using testing::box_part;

// The result depends only on the two arguments, so a prop repeats its debris exactly. The values
// are 16-bit numbers over 65535, which keeps them from 0 to 1 inclusive.
TEST(PropRand, ValuesWorkedByHand) {
  EXPECT_EQ(prop_rand(0, 0), 0.0f);
  EXPECT_EQ(prop_rand(1, 0), 21241.0f / 65535.0f);
  EXPECT_EQ(prop_rand(7, 0x85EBCA6B), 34073.0f / 65535.0f);
  EXPECT_EQ(prop_rand(0xA0000005, 0x9D9AF417), 11460.0f / 65535.0f);
  EXPECT_EQ(prop_rand(3, 0x17AF29AC), 56314.0f / 65535.0f);
}

// Bit 0 of the index picks the larger x, bit 1 the larger y and bit 2 the larger z: corner 4 is
// binary 100, so only its z is at the maximum. Half extents (1, 2, 3) around x = 10 give x = 9 or
// 11.
TEST(PieceCorners, BitOrderPicksTheMaximumPerAxis) {
  const auto part = box_part({1, 2, 3}, 1);
  const Corners c = piece_corners(render::translation_matrix(10, 0, 0), part);
  EXPECT_EQ(c[0], (Vec3{9, -2, -3}));
  EXPECT_EQ(c[1], (Vec3{11, -2, -3}));
  EXPECT_EQ(c[2], (Vec3{9, 2, -3}));
  EXPECT_EQ(c[4], (Vec3{9, -2, 3}));
  EXPECT_EQ(c[7], (Vec3{11, 2, 3}));
}

// The lift is the floor's height above the piece's underside. The piece 6 m tall would need 5 m to
// clear its floor but gets 4; the 1 m piece under a floor at 6 m finds no ground and stays put.
TEST(DebrisLift, RaisedOutOfTheGroundAtMostFourMetres) {
  struct Case {
    float half_height;  // the piece stands on y = 0
    std::optional<float> floor;
    float lift;
  };
  const Case cases[] = {
      {0.5f, std::nullopt, 0.0f}, {0.5f, -1.0f, 0.0f},
      {0.5f, 0.75f, 0.75f},       {0.5f, 6.0f, 0.0f},  // above where the rays start
      {3.0f, 5.0f, 4.0f},                              // capped
  };
  for (const Case& k : cases) {
    // A new world per case keeps the floors of earlier cases out of the way.
    engine::PhysicsWorld physics = engine::new_physics_world();
    if (k.floor) testing::add_floor(physics, *k.floor);
    const auto part = box_part({0.5f, k.half_height, 0.5f}, 1);
    const Corners c = piece_corners(render::translation_matrix(0, k.half_height, 0), part);
    // The floor's collision margin stands a little above its box.
    EXPECT_NEAR(debris_ground_lift(physics, c), k.lift, 0.03)
        << k.half_height << " " << k.floor.value_or(-99);
  }
}

TEST(DebrisLaunch, SpeedFallsWithDistanceAndSpinEndsAt25Metres) {
  const auto part = box_part({0.5f, 0.5f, 0.5f}, 1);
  const Corners c = piece_corners(render::translation_matrix(0, 0.5f, 0), part);
  // 10 m away, size sqrt(3) <= 3, force 1: V = 7.5 x 0.6^1.5.
  const auto [near_linear, near_angular] =
      debris_launch(0, c, {0, 0.5f, 0}, {0, 0, 1}, {-10, 0.5f, 0}, 1.0f);
  const float v = 7.5f * std::pow(0.6f, 1.5f);
  EXPECT_NEAR(v, 3.49f, 0.01f);
  // The random share moves the rise between 0.55 and 0.85 of the speed, so the checks compute the
  // same factor rather than a fixed number.
  const float fb = 0.7f + 0.3f * (prop_rand(0, 0x85EBCA6B) - 0.5f);
  const auto [far_linear, far_angular] =
      debris_launch(0, c, {0, 0.5f, 0}, {0, 0, 1}, {-25, 0.5f, 0}, 1.0f);
  const float v25 = 7.5f * std::pow(6.0f / 25.0f, 1.5f);
  // No tipping at 25 m: the rise is the speed's share alone.
  EXPECT_NEAR(far_linear[1], v25 * fb, 1e-5);
  EXPECT_GT(near_linear[1], v * fb);  // tipping adds to it within 25 m
  // prop_rand(0, 0) is 0, so fa = 1 - 0.15 = 0.85. At 25 m the speed is 7.5 x 0.24^1.5 = 0.882,
  // and the horizontal part comes to about 0.75.
  const float fa = 1.0f + 0.3f * (prop_rand(0, 0) - 0.5f);
  // The length over x and z is compared, not x alone, so the check holds whichever way the piece
  // is sent sideways.
  const float horizontal = std::hypot(far_linear[0], far_linear[2]);
  EXPECT_NEAR(horizontal, v25 * fa, 1e-5);
}

// Prop 0x1234 has a wrecked look, two debris boxes and two burn points; prop 0x2000 has none of
// these, only a single part to shatter, and stands 10 m along x. The pair covers both main ways
// through destroy_prop.
struct Destroying : ::testing::Test {
  PropsState props;
  engine::PhysicsWorld physics = engine::new_physics_world();
  kq::ScopedLogCapture log;
  void SetUp() override {
    testing::add_floor(physics, 0.0f);
    BuiltTemplate t = testing::wreck_look_template({-2, 0, -2}, {2, 4, 2}, true);
    t.piece_colliders =
        testing::part_set({box_part({0.5f, 0.5f, 0.5f}, 20, std::nullopt, {-1, 0.5f, 0}),
                           box_part({0.5f, 0.5f, 0.5f}, 30, std::nullopt, {1, 0.5f, 0})},
                          {{0, 1, 0}, {0, 2, 0}});
    testing::add_template(props, 0x10, std::move(t));
    testing::add_placed(props, 0x1234, 0x10, {0, 0, 0});
    BuiltTemplate plain = testing::box_template({-1, 0, -1}, {1, 1, 1});
    plain.collision->part_shape =
        testing::part_set({box_part({1, 0.5f, 1}, 5, std::nullopt, {0, 0.5f, 0})});
    testing::add_template(props, 0x20, std::move(plain));
    testing::add_placed(props, 0x2000, 0x20, {10, 0, 0});
  }
  PropShove hit_from(std::optional<Vec3> from) { return PropShove{PropShove::Hit{1.0f, from}}; }
};

TEST_F(Destroying, AHitFromNearbyCollapsesWithSinkingWallsAndDebris) {
  ASSERT_TRUE(destroy_prop(props, physics, 0x1234, hit_from(Vec3{0, 1, 5})));
  EXPECT_TRUE(props.placed.at(0x1234).wrecked);
  // An elapsed time of 0 means that the walls are about to sink; infinity, used further down,
  // means that they are already gone.
  const PropCollapse& c = props.collapsing.at(0x1234);
  EXPECT_EQ(c.elapsed, 0.0f);
  // The blast is in front of the prop's +z: it leans away, about -x.
  EXPECT_EQ(c.axis, (Vec3{-1, 0, 0}));
  // The lean is 8 to 10 degrees, drawn from the prop's id, and is stored in radians. A positive
  // turn about -x tips the top towards -z, away from the blast at z = 5.
  EXPECT_NEAR(c.lean, (8 + 2 * prop_rand(0x1234, 0x85EBCA6B)) * 0.017453292f, 1e-7);
  EXPECT_EQ(props.debris.at(0x1234).size(), 2u);
  EXPECT_EQ(props.destroyed, (std::vector<std::uint32_t>{0x1234}));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(
      log.lines()[0],
      kq::format("props: 0x1234 (00000010) breaks apart into 2 pieces, away from [0.0, 1.0, 5.0], "
                 "burning at 2 points, intact walls sinking {:.1} deg over",
                 c.lean * 57.29578f));
  // Wrecked: a second destruction is refused.
  EXPECT_FALSE(destroy_prop(props, physics, 0x1234, hit_from(Vec3{0, 1, 5})));
}

TEST_F(Destroying, AHitFromFarAwayCollapsesWithoutDebris) {
  // At 45.5 m the prop still changes its look and its walls still sink, but no bodies are made and
  // nothing is logged.
  ASSERT_TRUE(destroy_prop(props, physics, 0x1234, hit_from(Vec3{0, 0, 45.5f})));
  EXPECT_TRUE(props.placed.at(0x1234).wrecked);
  EXPECT_EQ(props.collapsing.at(0x1234).elapsed, 0.0f);
  EXPECT_FALSE(props.debris.contains(0x1234));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Destroying, WallsGoAtOnceWithoutAPointOrWallNodes) {
  ASSERT_TRUE(destroy_prop(props, physics, 0x1234, hit_from(std::nullopt)));
  EXPECT_TRUE(std::isinf(props.collapsing.at(0x1234).elapsed));
  EXPECT_FALSE(props.debris.contains(0x1234));

  // Clearing mask 2 leaves no nodes to sink. A new prop is needed for this half, because 0x1234 is
  // already wrecked and would be refused.
  props.templates.at(0x10).built->render.state_masks[2] = {0, 0};
  testing::add_placed(props, 0x1235, 0x10, {0, 0, 0});
  ASSERT_TRUE(destroy_prop(props, physics, 0x1235, hit_from(Vec3{0, 1, 5})));
  EXPECT_TRUE(std::isinf(props.collapsing.at(0x1235).elapsed));
  EXPECT_EQ(props.debris.at(0x1235).size(), 2u);  // the debris still flies
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("intact walls gone at once (no collapse animation)"),
            std::string::npos);
}

// A push hands its linear velocity to each piece unchanged, where a hit works out a launch for
// each. The walls vanish at once.
TEST_F(Destroying, APushKnocksEveryPieceOnRaisedOutOfTheGround) {
  // With a part value of 40 both pieces weigh 40, hence the 80 kg in the log instead of 20 + 30 =
  // 50. The logged speed is the length of (3, 4, 0), which is 5.
  props.part_values[0x1234] = 40;
  const PropShove push{PropShove::Push{{3, 4, 0}, {0, 0, 1}}};
  ASSERT_TRUE(destroy_prop(props, physics, 0x1234, push));
  EXPECT_TRUE(std::isinf(props.collapsing.at(0x1234).elapsed));
  const auto& bodies = props.debris.at(0x1234);
  ASSERT_EQ(bodies.size(), 2u);
  for (std::uint32_t b : bodies) {
    const auto v = engine::prop_body_velocity(physics, b);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->first, engine::Vec3(3, 4, 0));
    // A box of half height 0.5 rests on the floor at y = 0 when its centre is at 0.5, so anything
    // lower would start inside the ground.
    EXPECT_GE((*engine::prop_body_matrix(physics, b))[3][1], 0.5f - 1e-4);
  }
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"props: 0x1234 (00000010) breaks apart into 2 "
                                                   "pieces (80 kg) under a vehicle, knocked on at "
                                                   "5.0 m/s"}));
}

TEST_F(Destroying, PlainPropsShatterAndCanBeDestroyedAgain) {
  ASSERT_TRUE(destroy_prop(props, physics, 0x2000, hit_from(Vec3{0, 0, 0})));
  ASSERT_EQ(props.pieces.at(0x2000).size(), 1u);
  const auto v = engine::prop_body_velocity(physics, props.pieces.at(0x2000)[0]);
  // From the origin to x = 10 the direction is (1, 0, 0): the shard gets 5 m/s along it and 4 m/s
  // up, and spins at -3 about z, which rolls it forwards.
  EXPECT_EQ(v->first, engine::Vec3(5, 4, 0));  // away from the hit
  EXPECT_EQ(v->second, engine::Vec3(0, 0, -3));
  // Without a wrecked look nothing marks the prop as finished, so it can be destroyed again. The
  // shard is replaced, not added to, but destroyed lists the id twice.
  EXPECT_TRUE(destroy_prop(props, physics, 0x2000, hit_from(Vec3{0, 0, 0})));
  EXPECT_EQ(props.pieces.at(0x2000).size(), 1u);
  EXPECT_EQ(props.destroyed, (std::vector<std::uint32_t>{0x2000, 0x2000}));
}

TEST_F(Destroying, APropThatCannotShatterLeavesTheWorld) {
  // The template is known but not built, so there is no shape to shatter. Removing the prop still
  // counts as destroying it, and both generations rise because the set of placed props has
  // changed.
  testing::add_template(props, 0x30, std::nullopt);
  testing::add_placed(props, 0x3000, 0x30, {0, 0, 0});
  const auto g = props.generation, g2 = props.generation2;
  EXPECT_TRUE(destroy_prop(props, physics, 0x3000, hit_from(std::nullopt)));
  EXPECT_FALSE(props.placed.contains(0x3000));
  EXPECT_EQ(props.generation, g + 1);
  EXPECT_EQ(props.generation2, g2 + 1);
  EXPECT_FALSE(destroy_prop(props, physics, 0x3000, hit_from(std::nullopt)));
}

// The depth is 1.25 x t^2, held at the height: 1.25 after 1 s, and 1.25 x 4 = 5 after 2 s. NaN has
// to end at the height as well, so the limit cannot be a comparison that lets NaN through.
TEST(SinkDepth, GrowsAsTheSquareUntilTheHeight) {
  EXPECT_EQ(sink_depth(1.0f, 5.0f), 1.25f);
  EXPECT_EQ(sink_depth(2.0f, 5.0f), 5.0f);
  EXPECT_EQ(sink_depth(INFINITY, 5.0f), 5.0f);
  EXPECT_EQ(sink_depth(NAN, 5.0f), 5.0f);
}

}  // namespace
}  // namespace kq::alpha::props
