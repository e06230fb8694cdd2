/*
 * Checks how a model with several switch groups is divided into pieces: the nodes and bounds that
 * go with each group, the lookups from a node or name hash to a group, and the collision triangles
 * left once groups are broken. The first three tests edit or read a DoorsModel that goes through
 * build_loaded_model, whose pieces are optional and so are tested before use where that matters.
 * The visible-parts test fills ModelPieces by hand, and the last test feeds a physics blob to
 * phy2_piece_meshes.
 */
#include "kq-engine/model/model_pieces.hpp"

#include <gtest/gtest.h>

#include "kq-assets/testing/physics_builder.hpp"
#include "kq-engine/model/loaded_model.hpp"
#include "kq-engine/tests/model/model_fixtures.hpp"

namespace kq::engine {
namespace {

using testing::SwitchModel;

// Two doors, each its own switch group; door A carries a handle three levels down.
struct DoorsModel : SwitchModel {
  // Indices follow the order of the node() calls: root 0, door_a 1, door_b 2, hinge 3, arm 4,
  // handle 5. The expected flag vector in the lookup test depends on this order.
  std::uint16_t root, door_a, door_b, hinge, arm, handle;
  DoorsModel() {
    root = node(std::nullopt);
    door_a = node(root, {-2, 0, 0}, 0xA0);
    door_b = node(root, {2, 0, 0}, 0xB0);
    hinge = node(door_a);
    arm = node(hinge);
    handle = node(arm, {0, 0, 0}, 0xAA);
    group({door_a});
    group({door_b});
    // Segments are added in call order, so door_b's is segment 1, the one a later test erases by
    // position. The root's box belongs to no group.
    box(door_a, {0, 0, 0}, {1, 2, 0.1f});
    box(door_b, {0, 0, 0}, {1, 2, 0.1f});
    box(root, {-5, 0, -5}, {5, 0.1f, 5});
  }
};

TEST(ModelPiecesTest, RemovedNodesAndBoundsPerGroup) {
  DoorsModel m;
  const LoadedModel loaded = build_loaded_model(nullptr, m.model, 0);
  ASSERT_TRUE(loaded.pieces);
  const ModelPieces& p = *loaded.pieces;
  ASSERT_EQ(p.removed_nodes.size(), 2u);
  // The group lists door_a alone; the hinge, arm and handle are removed with it because they hang
  // below it.
  EXPECT_EQ(p.removed_nodes[0], (std::vector<std::uint16_t>{m.door_a, m.hinge, m.arm, m.handle}));
  EXPECT_EQ(p.removed_nodes[1], (std::vector<std::uint16_t>{m.door_b}));
  EXPECT_EQ(p.group_bounds[0].found, 1u);
  // The box is local to the node, so its x range of 0 to 1 is moved by the door's -2 and becomes
  // -2 to -1.
  EXPECT_EQ(p.group_bounds[0].min, Vec3(-2, 0, 0));
  EXPECT_EQ(p.group_bounds[0].max, Vec3(-1, 2, 0.1f));
  EXPECT_EQ(p.group_bounds[1].min, Vec3(2, 0, 0));
}

TEST(ModelPiecesTest, OneGroupOrOneGroupWithGeometryHasNoPieces) {
  DoorsModel one;
  one.model.switches->groups.pop_back();
  EXPECT_FALSE(build_loaded_model(nullptr, one.model, 0).pieces);
  DoorsModel bare;
  bare.model.segments.erase(bare.model.segments.begin() + 1);  // door B has no geometry
  EXPECT_FALSE(build_loaded_model(nullptr, bare.model, 0).pieces);
}

TEST(ModelPiecesTest, GroupLookupsByNodeAndName) {
  DoorsModel m;
  // Copied by value, since the loaded model is a temporary that ends with this statement.
  const ModelPieces p = *build_loaded_model(nullptr, m.model, 0).pieces;
  EXPECT_EQ(removing_group_of(p, m.handle), std::optional<std::uint32_t>(0));
  EXPECT_EQ(removing_group_of(p, m.door_b), std::optional<std::uint32_t>(1));
  EXPECT_EQ(removing_group_of(p, m.root), std::nullopt);
  EXPECT_EQ(removing_group_of(p, 999), std::nullopt);
  EXPECT_EQ(removing_group_of(ModelPieces{}, m.handle), std::nullopt);
  EXPECT_EQ(switch_group_of_node_hash(p, 0xB0), std::optional<std::uint32_t>(1));
  EXPECT_EQ(switch_group_of_node_hash(p, 0xAA), std::nullopt);  // governed by no group itself
  EXPECT_EQ(switch_group_of_node_hash(p, 0x12345), std::nullopt);
  const std::vector<std::uint8_t> a_broken{1, 0};
  // The broken list is indexed by group. Breaking group 0 flags door_a (1) and its descendants 3,
  // 4 and 5, and leaves the root and door_b at 0.
  EXPECT_EQ(model_node_flags_by_switches(p, a_broken), (std::vector<std::uint8_t>{0, 1, 0, 1, 1, 1}));
}

PieceMesh triangle_mesh(std::optional<std::uint32_t> group, float x) {
  return PieceMesh{group, {{x, 0, 0}, {x + 1, 0, 0}, {x, 0, 1}}, {{0, 1, 2}}};
}

TEST(ModelPiecesTest, VisiblePartsLeaveOutBrokenGroups) {
  ModelPieces p;
  p.piece_meshes = {triangle_mesh(0, 0), triangle_mesh(1, 5), triangle_mesh(std::nullopt, 9),
                    triangle_mesh(7, 12)};
  struct Case {
    std::vector<std::uint8_t> broken;
    std::uint32_t triangles;
  };
  // An empty list breaks nothing, so all four triangles stay. Group 7 lies past the two-byte lists
  // and counts as whole, which leaves it and the ungrouped mesh under {1, 1}. The eight-byte list
  // reaches index 7 and drops that one.
  for (const Case& c : {Case{{}, 4}, Case{{1, 0}, 3}, Case{{1, 1}, 2}, Case{{0, 0, 0, 0, 0, 0, 0, 1}, 3}}) {
    const auto mesh = visible_parts_collision_mesh(p, c.broken);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->triangle_count, c.triangles);
  }
  ModelPieces grouped;
  grouped.piece_meshes = {triangle_mesh(0, 0), triangle_mesh(1, 5)};
  const std::vector<std::uint8_t> all{1, 1};
  // With no triangle left the result is empty, not a mesh of zero triangles.
  EXPECT_FALSE(visible_parts_collision_mesh(grouped, all));
}

TEST(ModelPiecesTest, Phy2MeshesPerShapeInModelSpace) {
  DoorsModel m;
  assets::testing::PhysicsBlobBuilder b;
  b.add_box({0.5f, 0.5f, 0.5f}, 0);
  b.add_box({0.5f, 0.5f, 0.5f}, 0);
  b.bodies.push_back({.mass = 10});
  b.bodies.push_back({.mass = 20});
  using Part = assets::testing::PhysicsBlobBuilder::Part;
  // The door sits at x = -2 and the part one unit up, so a box of half extent 0.5 starts at x =
  // -2.5 and ends at y = 1.5.
  b.parts.push_back(Part{.translation = {0, 1, 0}, .node = m.door_a, .body = 0, .shape = 0});
  b.parts.push_back(Part{.node = 70000, .body = 1, .shape = 1});
  const auto bytes = b.build().bytes;
  const auto meshes = phy2_piece_meshes(m.model, assets::Bytes(bytes));
  ASSERT_EQ(meshes.size(), 1u);  // the second body's node is past 65535
  EXPECT_EQ(meshes[0].node, m.door_a);
  ASSERT_FALSE(meshes[0].vertices.empty());
  // The bounds start inverted so that the first vertex replaces both.
  Vec3 lo(1e9f), hi(-1e9f);
  for (const Vec3& v : meshes[0].vertices) {
    lo = glm::min(lo, v);
    hi = glm::max(hi, v);
  }
  EXPECT_NEAR(lo.x, -2.5f, 1e-5f);
  EXPECT_NEAR(hi.y, 1.5f, 1e-5f);
  EXPECT_FALSE(meshes[0].triangles.empty());
  const std::vector<std::uint8_t> junk{1, 2, 3};
  EXPECT_TRUE(phy2_piece_meshes(m.model, assets::Bytes(junk)).empty());
  EXPECT_TRUE(phy2_piece_meshes(m.model, std::nullopt).empty());
}

}  // namespace
}  // namespace kq::engine
