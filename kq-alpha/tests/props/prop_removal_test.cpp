/*
 * Checks taking props out of the world and moving them: which records and physics bodies go along,
 * and how the two generation counters advance. The fixture places one prop without a body, and
 * tests that need bodies add one or shatter the prop. A removal advances both counters, a move
 * only the first, and a call that finds nothing to do or is refused leaves them as they were.
 */
#include "kq-alpha/props/prop_removal.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/props/prop_breaking.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"

namespace kq::alpha::props {
namespace {

struct Removing : ::testing::Test {
  PropsState props;
  engine::PhysicsWorld physics = engine::new_physics_world();
  void SetUp() override {
    BuiltTemplate t = testing::box_template({-1, 0, -1}, {1, 1, 1});
    // Two parts give shatter_prop something to break the prop into.
    t.collision->part_shape = testing::part_set(
        {testing::box_part({0.5f, 0.5f, 0.5f}, 5), testing::box_part({0.5f, 0.5f, 0.5f}, 5)});
    testing::add_template(props, 0x10, std::move(t));
    testing::add_placed(props, 1, 0x10, {0, 0, 0});
    props.generation = props.generation2 = 1;
  }
  void give_body(std::uint32_t id) {
    engine::add_object_body(physics, prop_owner(id),
                            props.templates.at(0x10).built->collision->body_shape,
                            to_glm(props.placed.at(id).position), engine::Quat(1, 0, 0, 0));
  }
};

TEST_F(Removing, RemovalTakesTheShardsOutAndCountsOnce) {
  ASSERT_TRUE(shatter_prop(props, physics, 1, {0, 0, 0}, {0, 0, 0}));
  // The body ids are copied because remove_prop erases the map entry, and a reference to it would
  // dangle in the loop below.
  const auto shards = props.pieces.at(1);
  props.collapsing[1] = PropCollapse{};
  props.part_states[1] = PropPartState{{1}, {}};
  props.names[1] = std::make_shared<const std::string>("kept");
  remove_prop(props, physics, 1);
  for (std::uint32_t b : shards) EXPECT_FALSE(engine::prop_body_matrix(physics, b));
  EXPECT_FALSE(props.pieces.contains(1));
  EXPECT_FALSE(props.collapsing.contains(1));
  EXPECT_FALSE(props.part_states.contains(1));
  // The name stays when the prop goes, unlike its pieces, collapse and part records.
  EXPECT_TRUE(props.names.contains(1));
  EXPECT_EQ(props.generation, 2u);
  // The prop is no longer placed, so a second removal changes nothing and neither counter moves
  // past 2.
  remove_prop(props, physics, 1);
  EXPECT_EQ(props.generation, 2u);
  EXPECT_EQ(props.generation2, 2u);
}

TEST_F(Removing, MovingReplacesTheBodyAndCountsOnlyTheFirstCounter) {
  give_body(1);
  props.collapsing[1] = PropCollapse{};
  EXPECT_TRUE(move_prop(props, physics, 1, {5, 0, 0}));
  EXPECT_EQ(props.placed.at(1).position, (Vec3{5, 0, 0}));
  EXPECT_EQ(props.generation, 2u);
  EXPECT_EQ(props.generation2, 1u);
  EXPECT_FALSE(props.collapsing.contains(1));
  const auto body = engine::find_object_body(physics, prop_owner(1));
  ASSERT_TRUE(body);
  // The fourth column of the matrix holds the translation, so [3][0] is the body's world x. It
  // must be the new position, since a body left behind would still collide at the old one.
  const auto m = engine::body_matrix(physics, *body);
  EXPECT_NEAR((*m)[3][0], 5.0f, 1e-5);
}

// A move succeeds for a wreck too, but creates no body for it. An id such as 0xA0000001 is treated
// the same way without its wrecked flag being set.
TEST_F(Removing, AWreckedPropMovesWithoutABody) {
  props.placed.at(1).wrecked = true;
  EXPECT_TRUE(move_prop(props, physics, 1, {5, 0, 0}));
  EXPECT_FALSE(engine::find_object_body(physics, prop_owner(1)));
  testing::add_placed(props, 0xA0000001, 0x10, {0, 0, 0});
  EXPECT_TRUE(move_prop(props, physics, 0xA0000001, {5, 0, 0}));
  EXPECT_FALSE(engine::find_object_body(physics, prop_owner(0xA0000001)));
}

TEST_F(Removing, UnplacedOrNonFinitePositionsAreRefused) {
  EXPECT_FALSE(move_prop(props, physics, 9, {5, 0, 0}));
  // One NaN or infinite coordinate refuses the whole move before anything is written, so the
  // position and the counter keep their values.
  EXPECT_FALSE(move_prop(props, physics, 1, {NAN, 0, 0}));
  EXPECT_FALSE(move_prop(props, physics, 1, {0, INFINITY, 0}));
  EXPECT_EQ(props.placed.at(1).position, (Vec3{0, 0, 0}));
  EXPECT_EQ(props.generation, 1u);
}

// Id 3 was never placed: it is passed over without stopping the others and without counting, so
// the counter goes from 1 to 3 for two removals.
TEST_F(Removing, MissionRemovalTakesEveryListedId) {
  testing::add_placed(props, 2, 0x10, {1, 0, 0});
  remove_mission_props(props, physics, {1, 2, 3});
  EXPECT_TRUE(props.placed.empty());
  EXPECT_EQ(props.generation, 3u);
}

}  // namespace
}  // namespace kq::alpha::props
