/*
 * Checks the read-only questions asked about placed props: lookup, centre, oriented box, parts
 * left, live body, burn points and blast reach. Each fixture fills a PropsState by hand, so no
 * worker or streaming step runs, and the tests then edit the state's maps to reach one condition
 * at a time. A prop id leads to a placement, whose template key leads to a template that may still
 * be unbuilt, and the answers differ at each of these stages.
 */
#include "kq-alpha/props/prop_queries.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/tests/props/props_fixture.hpp"

namespace kq::alpha::props {
namespace {

// A quarter turn about y.
const Quat kQuarterY{0, std::sqrt(0.5f), 0, std::sqrt(0.5f)};

// Prop 1 has a built box with half extents 1, 2 and 3, all different so that swapped axes show up;
// prop 2 is placed, but its template has no build.
struct Queries : ::testing::Test {
  PropsState props;
  engine::PhysicsWorld physics = engine::new_physics_world();
  void SetUp() override {
    testing::add_template(props, 0x10, testing::box_template({-1, -2, -3}, {1, 2, 3}));
    testing::add_template(props, 0x20, std::nullopt);
    testing::add_placed(props, 1, 0x10, {10, 20, 30});
    testing::add_placed(props, 2, 0x20, {0, 0, 0});
  }
};

TEST_F(Queries, UnplacedIdAnswersTheNeutralValues) {
  EXPECT_FALSE(find_prop_instance(props, 9));
  EXPECT_FALSE(prop_centre(props, 9));
  EXPECT_FALSE(prop_oriented_box(props, 9));
  EXPECT_FALSE(live_prop_body(props, physics, 9));
  EXPECT_EQ(prop_parts_left(props, 9, 4), 0u);
  // The answer has three values: 0 outside, 1 inside and 2 when there is no box to test, so it
  // cannot be read as a plain bool.
  EXPECT_EQ(point_in_prop_box(props, 9, {0, 0, 0}, 0), 2);
  EXPECT_TRUE(prop_world_points(props, 9).empty());
}

// A placement alone is enough for a prop to be found; the answers that rest on its box need the
// build as well.
TEST_F(Queries, UnbuiltTemplateHasNoCentreNorBox) {
  const auto found = find_prop_instance(props, 2);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->built);
  EXPECT_FALSE(prop_centre(props, 2));
  EXPECT_FALSE(prop_oriented_box(props, 2));
  EXPECT_EQ(point_in_prop_box(props, 2, {0, 0, 0}, 0), 2);
  EXPECT_TRUE(find_prop_instance(props, 1)->built);
}

TEST_F(Queries, BoundsOfATranslatedBox) {
  const auto box = prop_oriented_box(props, 1);
  ASSERT_TRUE(box);
  // With no rotation the bounds are the local box plus the position: -1+10=9, -2+20=18 and
  // -3+30=27 for the low corner. These small whole numbers are exact in float, so equality holds.
  const auto [lo, hi] = oriented_box_bounds(box->matrix, box->min, box->max);
  EXPECT_EQ(lo, (Vec3{9, 18, 27}));
  EXPECT_EQ(hi, (Vec3{11, 22, 33}));
}

TEST_F(Queries, PointInBoxOnFacesAndWithinMargins) {
  props.placed.at(1).rotation = kQuarterY;
  struct Case {
    Vec3 point;
    float margin;
    std::uint8_t inside;
  };
  // Turned a quarter about y, the box's local z (+-3) lies along world x.
  const Case cases[] = {
      {{10, 20, 30}, 0, 1},    {{13, 20, 30}, 0, 1},  // on a face
      {{13.4f, 20, 30}, 0, 0}, {{13.4f, 20, 30}, 0.5f, 1}, {{10, 22, 31}, 0, 1},
      {{10, 20, 32}, 0, 0},    {{NAN, 20, 30}, 10, 0},
  };
  // World half extents are now 3, 2 and 1. So x 13.4 lies 0.4 past the face at 13 and only a
  // margin of 0.5 takes it in, while z 32 lies past the face at 31. A NaN coordinate counts as
  // outside even with a wide margin.
  for (const Case& c : cases) {
    EXPECT_EQ(point_in_prop_box(props, 1, c.point, c.margin), c.inside)
        << c.point[0] << " " << c.point[1] << " " << c.point[2] << " margin " << c.margin;
  }
}

// The last argument is the prop's part count, and the broken entries are taken off it: 4-2=2,
// while 1-2 stops at 0. With no part record nothing counts as broken.
TEST_F(Queries, PartsLeftSaturateAndAWreckHasNone) {
  EXPECT_EQ(prop_parts_left(props, 1, 4), 4u);
  props.part_states[1].broken_parts = {1, 0, 1, 0};
  EXPECT_EQ(prop_parts_left(props, 1, 4), 2u);
  EXPECT_EQ(prop_parts_left(props, 1, 1), 0u);
  // Dropping the records first shows that the zero comes from the wrecked flag; without the flag
  // this state would answer 4 again.
  props.part_states.clear();
  props.placed.at(1).wrecked = true;
  EXPECT_EQ(prop_parts_left(props, 1, 4), 0u);
}

TEST_F(Queries, LiveBodyNeedsABodyAShapeAndNoPieces) {
  auto& built = *props.templates.at(0x10).built;
  built.collision->part_shape =
      testing::part_set({testing::box_part({1, 1, 1}, 30), testing::box_part({1, 1, 1}, 12)});
  EXPECT_FALSE(live_prop_body(props, physics, 1));  // no body yet
  // engine::Quat takes w first, while the props' Quat keeps w last, so both (1, 0, 0, 0) here and
  // {0, 0, 0, 1} elsewhere mean no rotation.
  engine::add_object_body(physics, prop_owner(1), built.collision->body_shape,
                          to_glm(Vec3{10, 20, 30}), engine::Quat(1, 0, 0, 0));
  // The value is the part set's total share, 30+12.
  EXPECT_EQ(live_prop_body(props, physics, 1), 42.0f);
  // An empty entry is enough: the presence of the key marks the prop as shattered, not the number
  // of pieces.
  props.pieces[1] = {};
  EXPECT_FALSE(live_prop_body(props, physics, 1));
}

TEST_F(Queries, BurnPointsOnlyOfADestroyedProp) {
  auto& built = *props.templates.at(0x10).built;
  built.piece_colliders = testing::part_set({testing::box_part({1, 1, 1}, 10)}, {{1, 0, 0}});
  props.placed.at(1).rotation = kQuarterY;
  props.pieces[1] = {};
  EXPECT_TRUE(prop_world_points(props, 1).empty());  // shattered, not destroyed
  props.debris[1] = {};
  const auto points = prop_world_points(props, 1);
  ASSERT_EQ(points.size(), 1u);
  // The quarter turn takes the local burn point (1, 0, 0) to (0, 0, -1), so from the prop at (10,
  // 20, 30) it lands at x 10 and z 29.
  EXPECT_NEAR(points[0][0], 10, 1e-5);
  EXPECT_NEAR(points[0][2], 29, 1e-5);
}

struct Reach : ::testing::Test {
  PropsState props;
  void SetUp() override {
    // A fence 20 m long and 0.2 m thin.
    testing::add_template(props, 0x30, testing::box_template({-10, 0, -0.1f}, {10, 0.2f, 0.1f}));
    testing::add_template(props, 0x40, std::nullopt);
  }
};

// The point is about 10 m from the fence's middle and the half diagonal is slightly over 10 m, so
// the distance is 0 both ways. Turned a quarter, the thin box itself stays almost 10 m away, which
// shows that the sphere decides.
TEST_F(Reach, AFenceReachesByItsSphereHoweverItIsTurned) {
  for (const Quat& q : {Quat{0, 0, 0, 1}, kQuarterY}) {
    testing::add_placed(props, 1, 0x30, {10, 0, 0}, q);
    const float d =
        prop_box_distance(props.placed.at(1), *props.templates.at(0x30).built, {0, 0.1f, 0});
    EXPECT_NEAR(d, 0.0f, 0.01f);
    EXPECT_EQ(props_in_blast(props, {0, 0.1f, 0}, 50, 1), (std::vector<std::uint32_t>{1}));
  }
}

TEST_F(Reach, BlastSkipsWhatCannotBeHit) {
  testing::add_placed(props, 1, 0x30, {0, 0, 0});
  testing::add_placed(props, 2, 0x40, {0, 0, 0});  // still being built
  testing::add_placed(props, 3, 0x30, {0, 0, 0});
  props.placed.at(3).wrecked = true;
  testing::add_placed(props, 4, 0x30, {0, 0, 0});
  props.unbreakable.insert(4);
  testing::add_placed(props, 5, 0x30, {0, 0, 0});
  props.pieces[5] = {};
  testing::add_placed(props, 6, 0x30, {0, 0, 0});
  props.debris[6] = {};
  testing::add_placed(props, 0xA0000007, 0x30, {0, 0, 0});  // a wreck without part states
  testing::add_placed(props, 0xA0000008, 0x30, {0, 0, 0});
  // For this wreck id an empty part state record is enough to count as a target; 0xA0000007 has
  // none and is left out.
  props.part_states[0xA0000008] = {};
  testing::add_placed(props, 9, 0x30, {100, 0, 0});  // beyond the outer radius
  EXPECT_EQ(props_in_blast(props, {0, 0, 0}, 20, 5), (std::vector<std::uint32_t>{1, 0xA0000008}));
  // The wreck rule belongs to the blast search, as the plain reach check accepts the same id. An
  // unbuilt template is refused by both, having no box to measure.
  EXPECT_TRUE(
      prop_within_reach(props.templates, {0, 0, 0}, 5, 0xA0000007, props.placed.at(0xA0000007)));
  EXPECT_FALSE(prop_within_reach(props.templates, {0, 0, 0}, 5, 2, props.placed.at(2)));
}

TEST_F(Reach, WithinReachIsInclusiveAndNeverNegative) {
  testing::add_template(props, 0x50, testing::box_template({-1, -1, -1}, {1, 1, 1}));
  testing::add_placed(props, 1, 0x50, {0, 0, 0});
  const float half = std::sqrt(3.0f);
  const auto inside = prop_within_reach(props.templates, {0.5f, 0, 0}, 1, 1, props.placed.at(1));
  ASSERT_TRUE(inside);
  // The point lies 0.5 m from the centre of a sphere of radius 1.73, and the negative difference
  // is held at 0.
  EXPECT_EQ(inside->second, 0.0f);
  const float at =
      prop_box_distance(props.placed.at(1), *props.templates.at(0x50).built, {10, 0, 0});
  EXPECT_NEAR(at, 10 - half, 1e-5);
  EXPECT_TRUE(prop_within_reach(props.templates, {10, 0, 0}, at, 1, props.placed.at(1)));
  // One float step below the exact distance already misses, so the comparison includes the
  // boundary itself.
  EXPECT_FALSE(prop_within_reach(props.templates, {10, 0, 0}, std::nextafter(at, 0.0f), 1,
                                 props.placed.at(1)));
}

}  // namespace
}  // namespace kq::alpha::props
