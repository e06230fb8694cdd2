/*
 * Checks which draw records draw_props adds to the queue for a prop's state. The test template has
 * two parts whose index ranges start at 0 and 100, so the first index of a record tells whether
 * the body or the wreck was drawn. From there the tests vary the things that change the outcome:
 * wrecked and part states, poses, camera distance, batch members, a running collapse and shard
 * bodies.
 */
#include "kq-alpha/props/prop_draw.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/props/prop_breaking.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"

namespace kq::alpha::props {
namespace {

// The node number also serves as the bone, so a pose matrix at index n moves the part made for
// node n.
engine::MeshPart mesh_part(std::uint16_t node, std::uint32_t first) {
  engine::MeshPart p;
  p.node = node;
  p.attached = true;  // follows its node's matrix when posed
  p.bone = node;
  p.ranges.push_back(engine::DrawRange{first, 3, render::MaterialId{}, false});
  return p;
}

// Two parts: the body (node 0, drawn intact) and the wreck (node 1, drawn wrecked); the body's
// node carries the walls that sink after a collapse.
BuiltTemplate two_look_template(float height) {
  BuiltTemplate t = testing::wreck_look_template({-1, 0, -1}, {1, height, 1}, true);
  t.render.parts = {mesh_part(0, 0), mesh_part(1, 100)};
  return t;
}

struct Drawing : ::testing::Test {
  PropsState props;
  engine::StreamWorld stream;
  engine::DrawList queue;
  engine::Frustum everything;
  void SetUp() override {
    testing::add_template(props, 0x10, two_look_template(5));
    testing::add_placed(props, 1, 0x10, {0, 0, 0});
  }
  // Returns the first index of each record and empties the queue. Draws append to it, so a test
  // that skips this between two draws would count the earlier records again.
  std::vector<std::uint32_t> drawn() {
    std::vector<std::uint32_t> firsts;
    for (const auto& e : queue.entries) firsts.push_back(e.record.first);
    queue.entries.clear();
    return firsts;
  }
  void draw(const Vec3& camera = {0, 0, 10}, float limit = 1000) {
    draw_props(props, queue, stream, camera, everything, limit);
  }
};

TEST_F(Drawing, LookByStateAndPartState) {
  draw();
  EXPECT_EQ(drawn(), (std::vector<std::uint32_t>{0}));
  // hidden_nodes has one entry per node, and 1 hides it. It takes the place of the look's own
  // choice: the prop is not wrecked, yet node 0 goes and node 1, the wreck, is shown.
  props.part_states[1].hidden_nodes = {1, 0};
  draw();
  EXPECT_EQ(drawn(), (std::vector<std::uint32_t>{100}));
  props.placed.at(1).wrecked = true;
  draw();
  EXPECT_EQ(drawn(), (std::vector<std::uint32_t>{100}));
  props.part_states.clear();
  draw();
  EXPECT_EQ(drawn(), (std::vector<std::uint32_t>{100}));
}

TEST_F(Drawing, PosesDrawEveryShownNodeOfTheIntactLook) {
  props.poses[1] = {render::translation_matrix(0, 3, 0), render::identity_matrix()};
  draw();
  ASSERT_EQ(queue.entries.size(), 1u);
  // Element 13 is the y translation of a column-major matrix, here the 3 m from node 0's pose.
  // Node 1 has a pose too but is not part of the intact look.
  EXPECT_EQ(queue.entries[0].record.world[13], 3.0f);
}

TEST_F(Drawing, DistanceLimitIsInclusiveAndHiddenPropsAreSkipped) {
  // Distance is measured to the middle of the bounds, 2.5 m up in a 5 m box, so a camera at that
  // height is exactly 30 m away.
  const float centre_y = 2.5f;
  draw({0, centre_y, 30}, 30);
  EXPECT_EQ(drawn().size(), 1u);
  draw({0, centre_y, 30.01f}, 30);
  EXPECT_TRUE(drawn().empty());
  // 80 x the diagonal (sqrt 33 m) is 459.6 m, nearer than a far draw limit.
  draw({0, centre_y, 460}, 1000);
  EXPECT_TRUE(drawn().empty());
  // A NaN limit drops out and leaves only the size limit of 459.6 m, which 459 m is still within.
  draw({0, centre_y, 459}, NAN);
  EXPECT_EQ(drawn().size(), 1u);
  props.hidden = 1;
  draw();
  EXPECT_TRUE(drawn().empty());
}

TEST_F(Drawing, AMergedBatchIsNotDrawnWhileAMemberStands) {
  props.templates.at(0x10).built->batch_members = {7, 8};
  draw();
  EXPECT_EQ(drawn().size(), 1u);
  // Member 8 has a template that is not built and so has nothing to draw itself, yet being placed
  // is enough to hold back the batch. Member 7 is not placed, so one member suffices.
  testing::add_template(props, 0x20, std::nullopt);
  testing::add_placed(props, 8, 0x20, {0, 0, 0});
  draw();
  EXPECT_TRUE(drawn().empty());
}

TEST_F(Drawing, CollapsingWallsSinkAsTheSquareOfTime) {
  props.collapsing[1] = PropCollapse{1.0f, 0.0f, {1, 0, 0}};
  draw();
  ASSERT_EQ(queue.entries.size(), 2u);  // the look and the sinking wall
  // The wall has sunk by 1.25 x 1^2. With a lean of 0 the matrix is a plain shift, which makes the
  // value exact.
  EXPECT_EQ(queue.entries[1].record.world[13], -1.25f);
  drawn();
  props.collapsing.at(1).elapsed = 2.0f;  // 5 m down: gone
  draw();
  EXPECT_EQ(drawn().size(), 1u);
  props.collapsing.at(1).elapsed = INFINITY;
  draw();
  EXPECT_EQ(drawn().size(), 1u);
}

// With no height the walls are fully sunk at a depth of 0, so even a collapse that has just begun
// adds no record. Prop 1 is taken out so that only prop 3 is counted.
TEST_F(Drawing, AFlatTemplateDrawsNoCollapse) {
  testing::add_template(props, 0x30, two_look_template(0));
  testing::add_placed(props, 3, 0x30, {0, 0, 0});
  props.placed.erase(1);
  props.collapsing[3] = PropCollapse{0.0f, 0.1f, {1, 0, 0}};
  draw();
  EXPECT_EQ(drawn().size(), 1u);
}

TEST_F(Drawing, BrokenPropsFollowTheirBodiesOrVanish) {
  stream.physics = engine::new_physics_world();
  props.templates.at(0x10).built->collision->part_shape =
      testing::part_set({testing::box_part({1, 1, 1}, 5, 0), testing::box_part({1, 1, 1}, 5, 1)});
  ASSERT_TRUE(shatter_prop(props, stream.physics, 1, {0, 0, 0}, {0, 0, 0}));
  draw();
  EXPECT_FALSE(drawn().empty());
  draw({0, 0, 2000}, 100);  // no body within the draw limit
  EXPECT_TRUE(drawn().empty());
  // Losing one of its two shard bodies hides the whole prop, not just that part, even with the
  // camera close again.
  engine::remove_prop_body(stream.physics, props.pieces.at(1)[1]);
  draw();
  EXPECT_TRUE(drawn().empty());
}

}  // namespace
}  // namespace kq::alpha::props
