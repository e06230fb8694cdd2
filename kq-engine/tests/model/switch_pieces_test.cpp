/*
 * Checks how nodes shown by a state record after the first two become physics pieces with a box
 * shape, mass and matrix, and which node pairs become anchors. Most cases start from DebrisModel,
 * add geometry or change its switch records, and then call build_switch_pieces. That call gives an
 * empty result when there is no piece to build, so tests that read the pieces assert it first.
 */
#include "kq-engine/model/switch_pieces.hpp"

#include <gtest/gtest.h>

#include "kq-engine/tests/model/model_fixtures.hpp"

namespace kq::engine {
namespace {

using testing::SwitchModel;

constexpr std::uint32_t kDebrisState = 0xDEB215;

// Root, an intact part, and a debris node at (5, 0, 0) that only a third state record shows,
// with its geometry two levels below it.
struct DebrisModel : SwitchModel {
  // Creation order fixes the indices: root 0, intact 1, debris 2, mid 3, leaf 4. Tests pass 0 as
  // the parent to mean the root.
  std::uint16_t intact, debris, mid, leaf;
  DebrisModel() {
    const auto root = node(std::nullopt);
    intact = node(root);
    debris = node(root, {5, 0, 0});
    mid = node(debris, {0, 1, 0});
    leaf = node(mid, {0, 0, 1});
    // The reference from group() points into a vector, so it is used at once and not kept. The
    // helper marks only its own nodes as switchable, which is why debris is added by hand on the
    // next line.
    group({intact}).states.push_back({kDebrisState, {{debris, 1}}});
    model.switches->switchable.push_back(debris);
    box(intact, {0, 0, 0}, {1, 1, 1});
  }
};

TEST(SwitchPiecesTest, DebrisNodeGetsABoxPieceInItsOwnFrame) {
  DebrisModel m;
  m.box(m.leaf, {0, 0, 0}, {2, 1, 0.5f});
  const auto pieces = build_switch_pieces(m.model, 0);
  ASSERT_TRUE(pieces);
  const PieceTemplate& t = pieces->piece_template;
  ASSERT_EQ(t.pieces.size(), 1u);
  const PieceShape& p = t.pieces[0];
  EXPECT_EQ(p.kind, 1);
  EXPECT_EQ(p.node, m.debris);
  // The box measures 2 by 1 by 0.5, a volume of 1, so the mass equals the density of 1200.
  EXPECT_FLOAT_EQ(p.mass, 1200.0f);
  // The matrix takes model space into the node's frame, hence the node's x of 5 with its sign
  // turned.
  EXPECT_EQ(Vec3(p.matrix[3]), Vec3(-5, 0, 0));
  const auto children = compound_children(*p.shape);
  ASSERT_EQ(children.size(), 1u);
  // The box's own centre (1, 0.5, 0.25) plus the leaf's offset from the debris node.
  EXPECT_EQ(children[0].place.translation, Vec3(1, 1.5f, 1.25f));  // the leaf sits at (0, 1, 1)
  EXPECT_EQ(shape_box_half_extents(*children[0].shape), Vec3(1, 0.5f, 0.25f));
  EXPECT_EQ(t.flag, 1);
  // The debris node and everything below it are flagged, indices 2 to 4.
  EXPECT_EQ(t.node_flags, (std::vector<std::uint8_t>{0, 0, 1, 1, 1}));
}

TEST(SwitchPiecesTest, TinyBoxesKeepTheSmallestHalfExtentAndMass) {
  DebrisModel m;
  m.box(m.debris, {0, 0, 0}, {0.01f, 0.01f, 0.01f});
  const auto pieces = build_switch_pieces(m.model, 0);
  ASSERT_TRUE(pieces);
  const auto children = compound_children(*pieces->piece_template.pieces[0].shape);
  // The true half extent of 0.005 is raised to 0.02, and the mass, far below one at that volume,
  // is raised to 2.
  EXPECT_EQ(shape_box_half_extents(*children[0].shape), Vec3(0.02f));
  EXPECT_FLOAT_EQ(pieces->piece_template.pieces[0].mass, 2.0f);
}

TEST(SwitchPiecesTest, NothingWithoutSwitchableNodesOrTheirGeometry) {
  DebrisModel plain;
  // The debris node is still listed as switchable, but without a third state showing it no piece
  // is made.
  plain.model.switches->groups[0].states.pop_back();  // only states 0 and 1
  plain.box(plain.leaf, {0, 0, 0}, {1, 1, 1});
  EXPECT_FALSE(build_switch_pieces(plain.model, 0));
  DebrisModel bare;  // the debris node carries no geometry
  EXPECT_FALSE(build_switch_pieces(bare.model, 0));
  SwitchModel none;
  none.model.switches.reset();
  none.node(std::nullopt);
  EXPECT_FALSE(build_switch_pieces(none.model, 0));
}

TEST(SwitchPiecesTest, TwoSwitchableNodesOneWithGeometryGiveOnePiece) {
  DebrisModel m;
  // Shown by the same third state as the debris node, which has no geometry here and so yields no
  // piece, not an empty one.
  const auto other = m.node(0, {0, 3, 0});
  m.model.switches->groups[0].states[2].entries.push_back({other, 1});
  m.model.switches->switchable.push_back(other);
  m.box(other, {0, 0, 0}, {1, 1, 1});
  const auto pieces = build_switch_pieces(m.model, 0);
  ASSERT_TRUE(pieces);
  ASSERT_EQ(pieces->piece_template.pieces.size(), 1u);
  EXPECT_EQ(pieces->piece_template.pieces[0].node, other);
}

TEST(SwitchPiecesTest, AnchorsAreEmptyLeavesNamedLikeNoDebrisState) {
  DebrisModel m;
  m.box(m.leaf, {0, 0, 0}, {1, 1, 1});
  const auto empty_leaf = m.node(0, {7, 0, 0});
  const auto drawn = m.node(0, {8, 0, 0});
  const auto parent = m.node(0, {9, 0, 0});
  m.node(parent);
  m.box(drawn, {0, 0, 0}, {1, 1, 1});
  auto& pairs = m.model.switches->node_pairs;
  // Only the first pair qualifies. The others point at a node with geometry, a node with a child,
  // the root, which has children, and an index past the node list.
  pairs = {{0x51, empty_leaf}, {0x52, drawn}, {0x53, parent}, {kDebrisState, 0}, {0x54, 400}};
  const auto pieces = build_switch_pieces(m.model, 0);
  ASSERT_TRUE(pieces);
  EXPECT_EQ(pieces->anchors, (std::vector<Vec3>{Vec3(7, 0, 0)}));
}

}  // namespace
}  // namespace kq::engine
