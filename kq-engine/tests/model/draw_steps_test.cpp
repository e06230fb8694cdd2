/*
 * Checks the small steps that prepare a model for drawing: pairing up texture layers, choosing
 * keys for geometry parts, inverting node matrices, picking the groups to tint, finding a UV flow
 * and copying parts and meshes. Each step is a function of its arguments, so the tests build small
 * inputs by hand and compare whole results. Many of the inputs point past the end of a list,
 * because indices from model data have to be checked before use.
 */
#include "kq-engine/model/draw_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kq-engine/model/render_switches.hpp"
#include "kq-engine/physics/collision.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::engine {
namespace {

TEST(CollectPairList, LeadingPairsThenLayers) {
  const std::vector<std::uint32_t> layers = {0x30, 0x40};
  // An absent leading pair takes no place in the list, and each layer follows with 0 as its second
  // value.
  EXPECT_EQ(collect_pair_list(std::pair{0x10u, 1u}, std::nullopt, layers),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x10, 1}, {0x30, 0}, {0x40, 0}}));
  EXPECT_TRUE(collect_pair_list(std::nullopt, std::nullopt, {}).empty());
}

TEST(RenderModelGeometryStep, KeysAndSet) {
  const std::vector<GeometryPartRef> parts = {{0, 3, 1}, {3, 6, 5}};
  const std::vector<std::uint32_t> keys = {0xA, 0xB};
  std::vector<GeometryPartKey> out;
  // A part's third number indexes the keys. Part 0 has index 1, so it gets 0xB, which is also in
  // the set and gives true. Part 1 has index 5, past the two keys, and falls back to key 0 and
  // false.
  render_model_geometry_step(parts, keys, {0xB}, out);
  EXPECT_EQ(out, (std::vector<GeometryPartKey>{{parts[0], 0xB, true}, {parts[1], 0, false}}));
}

TEST(NodeWorldMatrices, IdentityGivesInverses) {
  Mat4 n(1.0f);
  n[3] = glm::vec4(1, 2, 3, 1);
  const std::vector<Mat4> nodes = {n, Mat4(0.0f)};
  // Each result is the given matrix times the inverse of the node's. With the identity, a node at
  // (1, 2, 3) gives (-1, -2, -3); with a shift of 10 in x it gives 10 - 1 = 9.
  const auto out = node_world_matrices(nodes, Mat4(1.0f));
  EXPECT_EQ(out[0][3], glm::vec4(-1, -2, -3, 1));
  EXPECT_FALSE(std::isfinite(out[1][0][0]));  // singular: not guarded
  Mat4 t(1.0f);
  t[3] = glm::vec4(10, 0, 0, 1);
  EXPECT_EQ(node_world_matrices(nodes, t)[0][3], glm::vec4(9, -2, -3, 1));
}

GameMaterial material(std::uint32_t name, std::uint16_t flags) {
  GameMaterial m;
  m.first_value = name;
  m.flags = flags;
  return m;
}

TEST(RenderGeometryFilter, FlagMaskOrMaterialName) {
  DrawModelSource model;
  model.materials = {material(0xA, 0x10), material(0xB, 0x01), material(0xC, 0x00)};
  DrawGeometry g1, g2;
  g1.groups = {{0, 3, 0}, {3, 3, 1}, {6, 3, 9}};  // 9 is past the materials
  g2.groups = {{0, 3, 2}, {3, 3, 0}};
  model.geometries = {g1, g2};
  struct Case {
    const char* what;
    std::uint16_t mask;
    std::unordered_set<std::uint32_t> names;
    std::vector<std::uint32_t> want;
  };
  // The result holds one material index per matching group, in geometry order and with repeats:
  // material 0 is used by a group in each geometry, so the mask 0x30 gives {0, 0}. A group naming
  // material 9 never matches, not even when the name 0 is asked for.
  const Case cases[] = {
      {"no tint", 0, {}, {}},
      {"mask shares a bit with material 0", 0x30, {}, {0, 0}},
      {"name of material 2", 0, {0xC}, {2}},
      {"either", 0x01, {0xC}, {1, 2}},
      {"name of the out-of-range group's would-be material", 0, {0}, {}},
  };
  for (const Case& c : cases) {
    MaterialTint tint;
    tint.flag_mask = c.mask;
    tint.materials = c.names;
    EXPECT_EQ(render_geometry_filter(model, tint), c.want) << c.what;
  }
}

TEST(RenderGeometryFilter, SwitchesFromTheEnvironment) {
  DrawModelSource model;
  model.materials = {material(0x1a2b, 0), material(0xB, 0x10)};
  DrawGeometry g;
  g.groups = {{0, 3, 0}, {3, 3, 1}};
  model.geometries = {g};
  // Both switches are read as hexadecimal, with or without the 0x prefix and in either case.
  // Material 0 then matches by name and material 1 by flag, so both rules have to survive the
  // parsing.
  const auto tint = parse_render_switches([](std::string_view n) -> SwitchValue {
                      if (n == "KQ_TINT_FLAGS") return std::string("0x10");
                      if (n == "KQ_TINT_MATERIAL") return std::string("1A2B");
                      return std::nullopt;
                    }).tint;
  EXPECT_EQ(render_geometry_filter(model, tint), (std::vector<std::uint32_t>{0, 1}));
}

// Two corners apart along z, with uv changing along v: a flow along v.
DrawGeometry sloped_strip() {
  DrawGeometry g;
  g.layout = kq::render::vertex_layout_from_elements(
                 {{kq::render::Semantic::position(), kq::render::VertexFormat::Float3},
                  {kq::render::Semantic::tex_coord(0), kq::render::VertexFormat::Float2}})
                 .value();
  // Five floats a corner, position then uv. As z goes 0, -1, -2, v goes 0, 1, 2 while u stays 0.
  const float v[] = {0, 0, 0, 0, 0, 0, 0, -1, 0, 1, 0, 2, -2, 0, 2};
  g.vertices.resize(sizeof v);
  std::memcpy(g.vertices.data(), v, sizeof v);
  // The indices are raw bytes of 16-bit little-endian numbers: 0, 1, 2.
  g.indices = {0, 0, 1, 0, 2, 0};
  return g;
}

TEST(RenderGeometryUvStep, OnlyFlowingMaterials) {
  const DrawGeometry mesh = sloped_strip();
  // 0x7 sets every bit below 0x8, so the second material shows that only the 0x8 bit starts a
  // flow.
  const std::vector<GameMaterial> materials = {material(1, 0x8), material(2, 0x7)};
  // Each group is first index, index count and material. The last one asks for indices 2 to 6 of a
  // mesh that has three.
  const std::vector<GeometryGroup> groups = {{0, 3, 0}, {0, 3, 1}, {0, 3, 2}, {2, 5, 0}};
  // The output keeps one entry per group even where nothing flows, so it can be indexed by group
  // number.
  const auto out = render_geometry_uv_step(groups, materials, mesh);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], gather_position_uv(mesh, 0, 3));
  EXPECT_NE(out[0], (std::array<float, 2>{0, 0}));
  EXPECT_EQ(out[1], (std::array<float, 2>{0, 0}));      // no flag 0x8
  EXPECT_EQ(out[2], (std::array<float, 2>{0, 0}));      // material past the list
  EXPECT_EQ(out[3], (std::array<float, 2>{0, 0.5f}));   // range past the indices
}

TEST(ModelCopies, PartsShareShapesMeshesOwnTheirData) {
  ColliderPart p;
  p.node = 3;
  p.shape = make_box_shape(Vec3(1, 1, 1));
  p.share = 0.5f;
  const std::vector<ColliderPart> parts = {p};
  const long before = p.shape.use_count();
  const auto copy = instance_node_matrices(parts);
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy[0].shape.get(), parts[0].shape.get());
  // The copied part holds one more reference to the same shape, so copying parts never duplicates
  // the shape data.
  EXPECT_EQ(p.shape.use_count(), before + 1);
  EXPECT_EQ(copy[0].node, std::optional<std::uint16_t>(3));

  std::vector<PieceMesh> meshes(1);
  meshes[0].group = 2;
  meshes[0].vertices = {Vec3(1, 2, 3)};
  meshes[0].triangles = {{0, 0, 0}};
  auto deep = collision_mesh_copy(meshes);
  // Changing the source after the copy shows that the copied mesh owns its vertices.
  meshes[0].vertices[0] = Vec3(9, 9, 9);
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_EQ(deep[0].vertices[0], Vec3(1, 2, 3));
  EXPECT_EQ(deep[0].group, std::optional<std::uint32_t>(2));
}

}  // namespace
}  // namespace kq::engine
