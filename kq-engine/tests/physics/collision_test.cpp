/*
 * Checks how collision shapes are made from triangles, boxes, physics parts and render geometry,
 * and how their material keys and piece masses come out. ModelFixture supplies a small render
 * model and one_box_phy2 a physics section with one box. Most build tests pass one or both to
 * build_collision_parts_from, which uses the physics section when it gets one and the render
 * geometry otherwise; the source field tells which was used. The remaining tests call the smaller
 * helpers directly with lists that hold out-of-range, NaN or cyclic entries.
 */
#include "kq-engine/physics/collision.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "kq-engine/physics/collision_steps.hpp"

namespace kq::engine {
namespace {

// A one-node model with one plain slot holding a single group of float4 positions; its
// ranges are strips of the given indices.
struct ModelFixture {
  // Declared before the model, so it is destroyed after it and the bytes outlast the group that
  // was given them.
  std::vector<std::uint8_t> vertex_bytes;
  assets::Model model;

  ModelFixture(const std::vector<std::array<float, 4>>& positions,
               const std::vector<std::uint16_t>& indices,
               const std::vector<assets::PrimitiveRange>& ranges) {
    // Four floats of 4 bytes make 16, which must agree with the stride set below.
    vertex_bytes.resize(positions.size() * 16);
    std::memcpy(vertex_bytes.data(), positions.data(), vertex_bytes.size());
    assets::PrimitiveGroup g;
    g.declaration = {assets::VertexElement{0, 0, 0, assets::DeclType::Float4,
                                           assets::DeclUsage::Position}};
    g.stride = 16;
    g.vertex_count = static_cast<std::uint32_t>(positions.size());
    g.vertex_data = vertex_bytes;
    g.indices = indices;
    g.ranges = ranges;
    assets::GeometrySlot slot;
    slot.groups.push_back(std::move(g));
    model.nodes.resize(1);
    model.slots.push_back(std::move(slot));
    model.segments.push_back(assets::ModelSegment{0, 0, 1});
    model.info.lod_count = 1;
    model.info.box_min = {0, 0, 0};
    // These bounds are the same for every fixture, whatever positions are passed in.
    model.info.box_max = {2, 1, 2};
    assets::MaterialRecord m;
    // This value is the key that shows up in material_runs and dominant_material_key.
    m.last_value = 0x4D45;
    model.materials.push_back(m);
  }
};

// A strip of n triangles reads n + 2 indices from `first`, so the index list must reach that far.
assets::PrimitiveRange strip(std::uint32_t material, std::uint32_t first, std::uint16_t tris) {
  assets::PrimitiveRange r;
  r.material = material;
  r.first_index = first;
  r.triangle_count = tris;
  return r;
}

TEST(MatrixPartsTest, DecomposeKeepsAProperRotationForMirrors) {
  struct Case {
    Mat4 m;
    Vec3 scale;
  };
  Mat4 mirror(1.0f);
  // The mirror has to end up as a negative x scale. Left in the rotation it would give a
  // determinant of -1, which no quaternion can express.
  mirror[0] = glm::vec4(-2, 0, 0, 0);
  mirror[3] = glm::vec4(1, 2, 3, 1);
  Mat4 scaled = glm::mat4_cast(glm::angleAxis(0.5f, Vec3(0, 1, 0)));
  scaled[1] *= 3.0f;
  for (const Case& c : {Case{mirror, Vec3(-2, 1, 1)}, Case{scaled, Vec3(1, 3, 1)}}) {
    const MatrixParts p = decompose_matrix(c.m);
    EXPECT_NEAR(p.scale.x, c.scale.x, 1e-5f);
    EXPECT_NEAR(p.scale.y, c.scale.y, 1e-5f);
    EXPECT_NEAR(glm::length(p.rotation), 1.0f, 1e-5f);
    EXPECT_GT(glm::determinant(glm::mat3_cast(p.rotation)), 0.0f);
  }
  EXPECT_EQ(decompose_matrix(mirror).translation, Vec3(1, 2, 3));
  const Isometry iso = isometry_from_parts(Quat(2, 0, 0, 0), Vec3(1, 0, 0));
  // Quat takes w first; a quaternion of length 2 comes back with length 1.
  EXPECT_EQ(iso.rotation, Quat(1, 0, 0, 0));
}

TEST(CollisionTest, MeshShapeDropsBadTrianglesAndRunsKeys) {
  const std::vector<Vec3> v{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  // The first triangle repeats a vertex and the second names vertex 7 of 4, so both are dropped
  // together with their keys.
  const std::vector<std::array<std::uint32_t, 3>> t{
      {0, 0, 1}, {0, 1, 7}, {0, 2, 1}, {1, 2, 3}, {0, 2, 3}, {2, 3, 1}};
  const std::vector<std::uint32_t> keys{1, 1, 5, 5, 0, 5, 99};
  auto c = build_mesh_shape(v, t, keys);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->triangle_count, 4u);
  // The surviving keys 5, 5, 0, 5 become runs of first triangle and key. Indices count the kept
  // triangles, and a return to an earlier key opens a new run.
  EXPECT_EQ(*c->material_runs, (std::vector<MaterialRun>{{0, 5}, {2, 0}, {3, 5}}));
  EXPECT_EQ(mesh_triangle_count(*c->shape), 4u);

  // Both keys belong to dropped triangles, so the four kept ones all get 0, and a mesh with only
  // key 0 has no runs.
  const std::vector<std::uint32_t> zeros{0, 0};
  auto z = build_mesh_shape(v, t, zeros);  // keys past the list count as 0
  ASSERT_TRUE(z);
  EXPECT_TRUE(z->material_runs->empty());
  EXPECT_EQ(z->triangle_count, 4u);

  std::vector<Vec3> bad = v;
  // One vertex that is not finite rejects the whole mesh instead of dropping its triangle. A mesh
  // left with no triangles gives no shape either.
  bad[3].x = NAN;
  EXPECT_FALSE(build_mesh_shape(bad, t, keys));
  EXPECT_FALSE(build_mesh_shape(v, std::vector<std::array<std::uint32_t, 3>>{{0, 0, 1}}, keys));
}

TEST(CollisionTest, BoxShapeRaisesTinyExtents) {
  // The half extent 0.001 is raised to 0.01 while 2 stays. Six faces of two triangles give the
  // count of 12.
  const ModelCollision c = box_shape(Vec3(0.001f, 2, 0));
  EXPECT_EQ(c.triangle_count, 12u);
  EXPECT_TRUE(c.material_runs->empty());
  const auto half = shape_box_half_extents(*c.shape);
  ASSERT_TRUE(half);
  EXPECT_NEAR(half->x, 0.01f, 1e-6f);
  EXPECT_NEAR(half->y, 2.0f, 1e-6f);
}

// Part, body and shape refer to each other through index 0. The marker goes into the first matrix
// element, where kFixedBodyMarker means a body that does not move.
assets::PhysicsData one_box_phy2(std::uint32_t filter_word, float marker, float mass,
                                 std::array<float, 4> rotation = {0, 0, 0, 1}) {
  assets::PhysicsData d;
  assets::PhysicsPart part;
  part.body = 0;
  part.shape = 0;
  part.rotation = rotation;
  part.translation = {1, 0, 0};
  d.parts.push_back(part);
  assets::PhysicsBody body;
  body.matrix[0] = marker;
  body.mass = mass;
  d.bodies.push_back(body);
  assets::PhysicsShape shape;
  shape.geometry = assets::ShapeBox{{0.5f, 0.25f, 0}};  // flat in z
  shape.raw[0] = filter_word;
  shape.holder = 0;
  d.shapes.push_back(std::move(shape));
  return d;
}

TEST(CollisionTest, HavokPartBecomesAPlacedBox) {
  struct Case {
    std::array<float, 4> rotation;
    Quat expected;
  };
  // File rotations put w last while Quat puts it first. Lengths 0.4 and 2 still give a unit
  // rotation, and a NaN component gives the identity.
  for (const Case& c : {Case{{0, 0, 0, 0.4f}, Quat(1, 0, 0, 0)},
                        Case{{0, 0, 0, 2}, Quat(1, 0, 0, 0)},
                        Case{{0, 0, NAN, 1}, Quat(1, 0, 0, 0)}}) {
    const auto d = one_box_phy2(0, 0, 1, c.rotation);
    const auto box = havok_part_to_collider(d, 0, Mat4(1.0f));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->place.rotation, c.expected);
    EXPECT_NEAR(box->place.translation.x, 1.0f, 1e-6f);
    // A flat shape still gets a box 0.04 m thick.
    EXPECT_NEAR(box->half_extents.z, 0.02f, 1e-6f);
    EXPECT_NEAR(box->half_extents.x, 0.5f, 1e-5f);
  }
  // The section has one part, so index 1 is past the end and gives no box.
  EXPECT_FALSE(havok_part_to_collider(one_box_phy2(0, 0, 1), 1, Mat4(1.0f)));
}

TEST(CollisionTest, BodyPieceMassesAreClamped) {
  struct Case {
    float mass, expected;
  };
  // Masses are held between 2 and 100000, and NaN becomes the lower bound.
  for (const Case c : {Case{0.5f, 2.0f}, Case{250000.0f, 100000.0f}, Case{NAN, 2.0f}}) {
    ModelFixture f({{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}, {0, 1, 2}, {strip(0, 0, 1)});
    const auto d = one_box_phy2(0, 0, c.mass);
    const auto col = build_collision_parts_from(f.model, &d, 0, std::nullopt);
    ASSERT_TRUE(col);
    // Source 0 means the physics section was used although the model has a triangle too. Its
    // movable body then supplies the pieces, so no box piece is made.
    EXPECT_EQ(col->source, 0);
    ASSERT_TRUE(col->body_pieces);
    ASSERT_EQ(col->body_pieces->pieces.size(), 1u);
    EXPECT_EQ(col->body_pieces->pieces[0].kind, 0);
    EXPECT_FLOAT_EQ(col->body_pieces->pieces[0].mass, c.expected);
    EXPECT_FALSE(col->box_pieces);
  }
}

TEST(CollisionTest, LayerEightShapesGiveNoCollisionButRenderGeometryDoes) {
  ModelFixture f({{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}}, {0, 1, 2, 3},
                 {strip(0, 0, 2)});
  // The layer is only part of the filter word, so the extra 0x20 must not hide layer 8. A section
  // that yields nothing does not fall back to the render triangles.
  const auto d = one_box_phy2(8 | 0x20, kFixedBodyMarker, 1);
  EXPECT_FALSE(build_collision_parts_from(f.model, &d, 0, std::nullopt));
  const auto render = build_collision_parts_from(f.model, nullptr, 0, std::nullopt);
  ASSERT_TRUE(render);
  EXPECT_EQ(render->source, 1);
  EXPECT_EQ(render->triangle_count, 2u);
  EXPECT_EQ(*render->material_runs, (std::vector<MaterialRun>{{0, 0x4D45}}));
  // A small mesh without movable bodies gets one 2 kg box piece.
  ASSERT_TRUE(render->box_pieces);
  EXPECT_FLOAT_EQ(render->box_pieces->pieces[0].mass, 2.0f);
  EXPECT_FLOAT_EQ(render->box_pieces->total_mass, 2.0f);
  // An unreadable section counts as none.
  const std::vector<std::uint8_t> junk{1, 2, 3};
  EXPECT_EQ(build_collision_parts(f.model, junk, 0, std::nullopt)->source, 1);
}

TEST(CollisionTest, LargeMeshesGetNoPieces) {
  // The width of 20 comes only from the positions, as the fixture's own bounds stay small.
  ModelFixture f({{0, 0, 0, 0}, {20, 0, 0, 0}, {0, 0, 1, 0}}, {0, 1, 2}, {strip(0, 0, 1)});
  const auto c = build_collision_parts_from(f.model, nullptr, 0, std::nullopt);
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->box_pieces);
  EXPECT_FALSE(c->body_pieces);
}

TEST(CollisionTest, InstanceKeepsTrianglesNearItsNumberAndSkippedMaterials) {
  // The fourth component holds the instance number. 2.6, 3.0 and 3.4 lie within half of 3 but 3.5
  // does not, so the strip's second triangle is dropped.
  ModelFixture f({{0, 0, 0, 2.6f}, {1, 0, 0, 3.0f}, {0, 0, 1, 3.4f}, {1, 0, 1, 3.5f}},
                 {0, 1, 2, 3}, {strip(0, 0, 2)});
  const auto c = build_collision_parts_from(f.model, nullptr, 0, 3u);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->triangle_count, 1u);
  EXPECT_FALSE(c->box_pieces);  // an instance has no pieces
  // The flag takes the only material out, and with no triangle left there is no collision at all.
  f.model.materials[0].flags = 0x400;
  EXPECT_FALSE(build_collision_parts_from(f.model, nullptr, 0, std::nullopt));
}

TEST(CollisionTest, DominantMaterialIsTheLargestArea) {
  // The triangles have areas 0.5 and 4.5, so the second material wins until its flag excludes it.
  // Once both are excluded the key is 0.
  ModelFixture f({{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {3, 0, 0, 0}, {0, 0, 3, 0}},
                 {0, 1, 2, 0, 3, 4}, {strip(0, 0, 1), strip(1, 3, 1)});
  assets::MaterialRecord big;
  big.last_value = 0xB16;
  f.model.materials.push_back(big);
  EXPECT_EQ(dominant_material_key(f.model, 0), 0xB16u);
  f.model.materials[1].flags = 0x2;
  EXPECT_EQ(dominant_material_key(f.model, 0), 0x4D45u);
  f.model.materials[0].flags = 0x800;
  EXPECT_EQ(dominant_material_key(f.model, 0), 0u);
}

TEST(CollisionStepsTest, ListSteps) {
  std::vector<assets::PhysicsBody> bodies(4);
  bodies[0].matrix[0] = kFixedBodyMarker;
  bodies[1].matrix[0] = INFINITY;
  bodies[2].matrix[0] = NAN;
  // The step lists bodies whose first matrix element differs from the marker, and NaN counts as
  // different.
  EXPECT_EQ(static_collider_flag_step(bodies, 0, 4), (std::vector<std::uint32_t>{1, 2, 3}));

  std::vector<std::array<std::uint32_t, 3>> out;
  const std::vector<std::array<float, 4>> verts{{0, 0, 0, 2.6f}, {0, 0, 0, 3.0f},
                                                {0, 0, 0, 3.49f}, {0, 0, 0, 3.5f}};
  // The triangle with 3.5 and the one with index 9 are left out; the kept one is shifted by the
  // base 10.
  triangles_near_value({{0, 1, 2}, {0, 1, 3}, {0, 1, 9}}, verts, 3u, 10, out);
  EXPECT_EQ(out, (std::vector<std::array<std::uint32_t, 3>>{{10, 11, 12}}));

  const std::vector<std::vector<ContactPoint>> manifolds{
      {{Vec3(1), 0.0f}, {Vec3(2), -0.0f}}, {{Vec3(3), -0.0f}}};
  EXPECT_EQ(body_entry_search({}, ContactPoint{Vec3(9), 1}).point_on_self, Vec3(9));
  // Negative zero sorts below positive zero, so the second point beats the first, and on a tie the
  // earlier point stays. With no manifolds the passed point is returned.
  EXPECT_EQ(body_entry_search(manifolds, ContactPoint{Vec3(9), 1}).point_on_self, Vec3(2));

  std::vector<assets::ModelNode> nodes(3);
  nodes[1].parent = 2;
  nodes[2].parent = 1;  // a cycle
  const std::vector<std::optional<std::uint16_t>> parts{std::uint16_t{0}};
  // Nodes 1 and 2 are each other's parent, so the walk upward must stop by itself and report no
  // owner.
  const auto owners = node_owning_parts(nodes, 0, 3, parts);
  EXPECT_EQ(owners, (std::vector<std::optional<std::uint32_t>>{0u, std::nullopt, std::nullopt}));
  const std::vector<std::optional<std::uint16_t>> unbound{std::nullopt};
  // A part bound to no node owns every node in the range.
  EXPECT_EQ(node_owning_parts(nodes, 0, 3, unbound),
            (std::vector<std::optional<std::uint32_t>>{0u, 0u, 0u}));
}

}  // namespace
}  // namespace kq::engine
