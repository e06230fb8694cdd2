/*
 * Pins the exact text of two reports on a prop: how its collapse stands, and how each debris body
 * lies and moves. The strings are compared whole, so a change of wording, rounding or order shows
 * up here. The tests bring the prop down with destroy_prop, then edit the elapsed time or take
 * debris bodies away to change what is reported.
 */
#include "kq-alpha/props/prop_reports.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kq-alpha/props/prop_destroy.hpp"
#include "kq-alpha/tests/props/props_fixture.hpp"

namespace kq::alpha::props {
namespace {

engine::MeshPart mesh_part(std::uint16_t node, bool skinned) {
  engine::MeshPart p;
  p.node = node;
  // A part counts as skinned when its palette is not empty; the value inside plays no part here.
  if (skinned) p.palette = {0};
  return p;
}

struct Reports : ::testing::Test {
  PropsState props;
  engine::PhysicsWorld physics = engine::new_physics_world();
  void SetUp() override {
    BuiltTemplate t = testing::wreck_look_template({-2, 0, -2}, {2, 4, 2}, true);
    // Node 0 intact only, node 1 wrecked only, node 2 flies off as a piece.
    t.render.state_masks[0] = {0, 1, 0};
    // A 1 hides the node in that look, so the wreck shows nodes 1 and 2 but not node 0.
    t.render.state_masks[1] = {1, 0, 0};
    t.render.state_masks[2] = {1, 0, 0};
    t.render.parts = {mesh_part(0, false), mesh_part(1, true), mesh_part(2, true)};
    // Only the first box names a node, and the mask marks node 2 as carried by a piece. That
    // yields the split of one part drawn with the rest and one flying.
    t.piece_colliders =
        testing::part_set({testing::box_part({0.5f, 0.5f, 0.5f}, 20, 2, {-1, 0.5f, 0}),
                           testing::box_part({0.5f, 0.5f, 0.5f}, 30, std::nullopt, {1, 0.5f, 0})},
                          {}, {0, 0, 1});
    testing::add_template(props, 0x10, std::move(t));
    testing::add_placed(props, 0x1234, 0x10, {1, 2, 3});
    testing::add_template(props, 0x20, std::nullopt);
    testing::add_placed(props, 0x99, 0x20, {0.3f, 0, -7.5f});
  }
};

TEST_F(Reports, AnUnbuiltTemplateSaysSo) {
  EXPECT_EQ(prop_collapse_report(props, physics, 0x99),
            "0x99 (00000020) at [0.3, 0.0, -7.5], its model not loaded");
  EXPECT_FALSE(prop_collapse_report(props, physics, 0x5));
  EXPECT_FALSE(prop_pieces_report(props, physics, 0x99));
}

TEST_F(Reports, ACollapseReportsItsPiecesDrawSplitAndWalls) {
  ASSERT_TRUE(
      destroy_prop(props, physics, 0x1234, PropShove{PropShove::Push{{0, 0, 0}, {0, 0, 0}}}));
  // Straight after the destroy the elapsed time is infinite, so the walls count as sunk by their
  // full 4 m, the height of the box.
  EXPECT_EQ(prop_collapse_report(props, physics, 0x1234),
            "0x1234 (00000010) at [1.0, 2.0, 3.0], wrecked, 2 of 2 pieces placed (2 still where "
            "they started); drawn: "
            "1 parts with the rest, 1 flying, 2 of them skinned; intact walls sunk 4.0 of 4.0 m "
            "after inf s, under");
  props.collapsing.at(0x1234).elapsed = 1.2f;
  // The bodies go from the physics world while their ids stay in the debris list, so the report
  // still says "of 2" but finds 0 placed.
  engine::remove_prop_body(physics, props.debris.at(0x1234)[0]);
  engine::remove_prop_body(physics, props.debris.at(0x1234)[1]);
  EXPECT_EQ(prop_collapse_report(props, physics, 0x1234),
            "0x1234 (00000010) at [1.0, 2.0, 3.0], wrecked, 0 of 2 pieces placed (0 still where "
            "they started); drawn: "
            "1 parts with the rest, 1 flying, 2 of them skinned; intact walls sunk 1.8 of 4.0 m "
            "after 1.2 s");
}

TEST_F(Reports, PiecesReportOneEntryPerDebrisBody) {
  ASSERT_TRUE(
      destroy_prop(props, physics, 0x1234, PropShove{PropShove::Push{{0, 2, 0}, {0, 0, 0}}}));
  // Positions are in the prop's own frame, hence -1.0 although the prop stands at x 1. Half
  // extents of 0.5 print as full sizes of 1.0, and n-1 stands for a piece without a node.
  EXPECT_EQ(prop_pieces_report(props, physics, 0x1234),
            "n2 1.0x1.0x1.0 at -1.0,0.5,0.0 lift 0.0 v 2.0 up 2.0 spin 0.0; "
            "n-1 1.0x1.0x1.0 at 1.0,0.5,0.0 lift 0.0 v 2.0 up 2.0 spin 0.0");
}

TEST_F(Reports, AShatteredPropHasNoPiecesReport) {
  props.pieces[0x1234] = {};
  EXPECT_FALSE(prop_pieces_report(props, physics, 0x1234));
}

}  // namespace
}  // namespace kq::alpha::props
