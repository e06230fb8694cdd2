/*
 * Checks how a terrain file becomes a mesh, in a full form with patches, surfaces and collision
 * and in a low-resolution form with optional skirts. Helpers describe vertex groups and materials,
 * write them as a file in memory and run the builder on it. On the way materials are converted by
 * their shader program and equal ones merged, vertices are written once per UV rule, and strips
 * become triangles collected by material slot. Triangle orientation, skirts and the trace of
 * triangles near a point are also tested alone. The last tests load cells through an asset store
 * with the real shader registry.
 */
#include "kq-engine/world/terrain_cell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kq-assets/archive/hash.hpp"
#include "kq-assets/testing/small_island.hpp"
#include "kq-assets/testing/terrain_builder.hpp"
#include "kq-assets/testing/wad_builder.hpp"
#include "kq-core/log.hpp"
#include "kq-core/text.hpp"
#include "kq-engine/asset/asset_store.hpp"

namespace {

using namespace kq::engine;
namespace ka = kq::assets;
namespace kt = kq::assets::testing;
namespace si = kq::assets::testing::small_island;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::uint32_t kPlainProgram = 0x1111, kTerrainProgram6 = 0x2222, kModelProgram = 0x3333;

// The registry as the tests need it: one terrain program with six layers, one model program;
// anything else is unknown.
std::optional<TerrainProgram> programs(std::uint32_t key) {
  // The answer decides the material's form: a terrain program gives layers, a model program keeps
  // the record as read. kPlainProgram is left unknown on purpose, which gives a layered material
  // without layers.
  if (key == kTerrainProgram6) return TerrainProgram{true, 6};
  if (key == kModelProgram) return TerrainProgram{false, 0};
  return std::nullopt;
}

ka::MaterialRecord material(std::vector<std::uint32_t> textures, std::uint32_t program,
                            std::uint32_t surface = 0) {
  ka::MaterialRecord m;
  m.textures = std::move(textures);
  m.technique = program;
  // This value comes out again in the mesh's surfaces list, so tests give materials different ones
  // to tell them apart.
  m.last_value = surface;
  return m;
}

// A strip of n triangles uses n + 2 indices from `first` on; `highest` is the largest vertex
// number among them. The quad's 4 indices thus make 2 triangles.
ka::TerrainRange strip(std::uint32_t material, std::uint32_t first, std::uint16_t triangles,
                       std::uint16_t highest) {
  return ka::TerrainRange{0, material, first, triangles, 0, highest, 0};
}

std::vector<ka::VertexElement> decl_with(std::vector<ka::VertexElement> more) {
  // The position takes bytes 0 to 11, so further elements start at offset 12 or later.
  std::vector<ka::VertexElement> d = {{0, 0, 0, ka::DeclType::Float3, ka::DeclUsage::Position}};
  d.insert(d.end(), more.begin(), more.end());
  return d;
}

// A flat 2 x 1 quad as one strip (0, 1, 2, 3), positions given in file coordinates.
kt::TerrainGroupFixture quad(std::uint32_t material = 0) {
  // The strip unrolls to (0, 1, 2) and (1, 3, 2), the second with two corners swapped so that both
  // face the same way.
  kt::TerrainGroupFixture g;
  g.positions = {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}, {10, 0, 10}};
  g.indices = {0, 1, 2, 3};
  g.ranges = {strip(material, 0, 2, 3)};
  return g;
}

TerrainCellMesh full_cell(const std::vector<ka::MaterialRecord>& materials,
                          const std::vector<std::vector<kt::TerrainGroupFixture>>& patches,
                          std::array<float, 3> origin = {0, 0, 0}) {
  auto bytes = kt::build_ucfx(kt::terrain_patch_file(materials, patches));
  auto mesh = build_terrain_cell(bytes, 0xC0FFEE, origin, programs);
  EXPECT_TRUE(mesh) << (mesh ? "" : kq::display(mesh.error()));
  // A failed build is recorded as a test failure and yields an empty mesh, so the caller does not
  // read through an error. A test that indexes into the result should still assert the sizes
  // first.
  return mesh ? std::move(*mesh) : TerrainCellMesh{};
}

TerrainCellMesh low_res(const std::vector<ka::MaterialRecord>& materials, const kt::TerrainGroupFixture& g,
                        std::array<float, 3> origin = {0, 0, 0}, bool skirts = false) {
  auto bytes = kt::build_ucfx(kt::terrain_geometry_file(materials, g));
  auto mesh = build_low_res_cell(bytes, 0xBEEF, origin, skirts);
  EXPECT_TRUE(mesh) << (mesh ? "" : kq::display(mesh.error()));
  return mesh ? std::move(*mesh) : TerrainCellMesh{};
}

// Test archives add assets by type name, while the loaders look them up by these constants, so the
// two must agree.
TEST(TerrainCellTypes, HashesOfTheAssetTypes) {
  EXPECT_EQ(ka::hash_name("TerrainMesh"), kTerrainMeshType);
  EXPECT_EQ(ka::hash_name("LowResTerrain"), kLowResTerrainType);
}

// The range check uses the index before the base is added: 7 is not below the count of 7, so its
// triangle goes, while 6 becomes 16. Duplicates are found by their set of corners, whatever the
// order, and separately for each slot.
TEST(TerrainCellTriangles, RangeCheckAndDuplicates) {
  CellTriangles t;
  const std::vector<std::array<std::uint16_t, 3>> tris = {
      {0, 1, 7},  // a corner equal to the vertex count
      {0, 1, 6},  // all below it
      {4, 5, 6},
      {6, 4, 5},  // the same corners: dropped, the first kept as met
  };
  t.add(tris, 7, 10, 2);
  t.add(std::vector<std::array<std::uint16_t, 3>>{{6, 4, 5}}, 7, 10, 3);  // another slot keeps it
  EXPECT_EQ(t.buckets[2], (std::vector<std::uint32_t>{10, 11, 16, 14, 15, 16}));
  EXPECT_EQ(t.buckets[3], (std::vector<std::uint32_t>{16, 14, 15}));
}

TEST(TerrainCellVertices, UvKeysColoursNormalsAndBounds) {
  // Layout: position, normal (3), texcoord (2), colour (4), tangent (4).
  kt::TerrainGroupFixture g = quad(0);
  g.declaration = decl_with({{0, 12, 0, ka::DeclType::Float3, ka::DeclUsage::Normal},
                             {0, 24, 0, ka::DeclType::Float2, ka::DeclUsage::TexCoord},
                             {0, 32, 0, ka::DeclType::Float4, ka::DeclUsage::Color},
                             {0, 48, 0, ka::DeclType::Float4, ka::DeclUsage::Tangent}});
  // 12 + 12 + 8 + 16 + 16 bytes. A row of `extra` holds the 13 floats after the position.
  g.stride = 64;
  // The patch offset of the fixture kit is (1, 2, 3): this vertex lands at x = 200, z = -200.
  g.positions[0] = {199, 0, -203};
  g.extra = {{0, 2, 0, 0.25f, 0.75f, 1.5f, -0.2f, 0.5f, kNaN, 1, 2, 3, 4},
             {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
             {kNaN, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0},
             {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  auto mesh = full_cell({material({7}, kPlainProgram)}, {{g}});
  ASSERT_EQ(mesh.vertex_count(), 4u);  // one UV key: emitted once
  const auto v0 = terrain_vertex_at(mesh.vertices, 0);
  EXPECT_EQ(v0.position, (std::array<float, 3>{200, 2, -200}));
  // The layered material ignores the file's UV of 0.25 and 0.75 and takes one from the position in
  // the cell.
  EXPECT_EQ(v0.uv, (std::array<float, 2>{0, 1}));  // cell planar (Layered gives key 1)
  EXPECT_EQ(v0.normal, (std::array<float, 3>{0, 1, 0}));
  // Channels are clamped to 0 to 1 and scaled by 255: 1.5 gives 255, -0.2 gives 0, 0.5 gives 127.5
  // and rounds to 128, and NaN gives 0.
  EXPECT_EQ(v0.colour, (std::array<std::uint8_t, 4>{255, 0, 128, 0}));
  EXPECT_EQ(v0.tangent, (std::array<float, 4>{1, 2, 3, 4}));
  // A zero normal and a NaN one both give up.
  EXPECT_EQ(terrain_vertex_at(mesh.vertices, 1).normal, (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(terrain_vertex_at(mesh.vertices, 2).normal, (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(terrain_vertex_at(mesh.vertices, 2).colour, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  // The bounds include the patch offset: the lowest x is 0 + 1, the highest z is 10 + 3.
  EXPECT_EQ(mesh.bounds_low, (std::array<float, 3>{1, 2, -200}));
  EXPECT_EQ(mesh.bounds_high, (std::array<float, 3>{200, 2, 13}));
}

TEST(TerrainCellVertices, WithoutColourOrUvElements) {
  kt::TerrainGroupFixture g = quad(0);
  auto mesh = full_cell({material({7}, kModelProgram)}, {{g}});  // AsRead: key 0, file UVs
  const auto v = terrain_vertex_at(mesh.vertices, 3);
  EXPECT_EQ(v.uv, (std::array<float, 2>{0, 0}));
  // A missing colour element gives 255, 0, 0, 0 and not white, unlike a file colour of four ones.
  EXPECT_EQ(v.colour, (std::array<std::uint8_t, 4>{255, 0, 0, 0}));
  EXPECT_EQ(v.tangent, (std::array<float, 4>{0, 0, 0, 0}));
}

// Both runs use the same four vertices but need different UVs, so the group is written twice: key
// 1 as vertices 0 to 3, key 0 as 4 to 7. The second run's corners 1, 3, 2 therefore become 5, 7,
// 6. The default material is added at the end but brings no surface.
TEST(TerrainCellGroups, TwoUvKeysGiveTwoCopies) {
  kt::TerrainGroupFixture g;
  g.positions = {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}, {10, 0, 10}};
  g.indices = {0, 1, 2, 1, 3, 2};
  // Run 0 uses the Layered material (key 1), run 1 the model one (key 0).
  g.ranges = {strip(0, 0, 1, 2), strip(1, 3, 1, 3)};
  auto mesh = full_cell({material({7}, kPlainProgram, 0x51), material({8}, kModelProgram, 0x52)}, {{g}});
  EXPECT_EQ(mesh.vertex_count(), 8u);
  ASSERT_EQ(mesh.ranges.size(), 2u);
  EXPECT_EQ(mesh.ranges[0], (MeshRange{0, 3, 0}));
  EXPECT_EQ(mesh.ranges[1], (MeshRange{3, 3, 1}));
  EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 5, 7, 6}));
  EXPECT_EQ(mesh.surfaces, (std::vector<std::uint32_t>{0x51, 0x52}));
  ASSERT_EQ(mesh.materials.size(), 3u);  // and the default
  EXPECT_TRUE(mesh.materials[1].layered() == false);
  ASSERT_TRUE(mesh.collision);
  EXPECT_EQ(mesh.collision->triangle_count, 2u);
}

// With an empty run table only the range (0, 1, 2) is drawn, and the other two are ignored. The
// ranges name material 0, which does not exist here, so they fall to the default slot.
TEST(TerrainCellGroups, WithoutRunsOnlyTheFirstPrimitiveGroup) {
  kt::TerrainGroupFixture g;
  g.positions = {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}, {10, 0, 10}, {20, 0, 0}};
  g.indices = {0, 1, 2, 1, 3, 2, 2, 3, 4};
  g.ranges = {strip(0, 0, 1, 2), strip(0, 3, 1, 3), strip(0, 6, 1, 4)};
  g.run_table = std::array<std::uint32_t, 9>{};
  g.first_count = 0;  // all three are further ranges
  // No materials at all: the default takes everything, with no base texture.
  auto mesh = full_cell({}, {{g}});
  ASSERT_EQ(mesh.materials.size(), 1u);
  EXPECT_EQ(mesh.materials[0], (CellMaterial{CellMaterial::Layered{}}));
  EXPECT_TRUE(mesh.surfaces.empty());
  EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(mesh.ranges, (std::vector<MeshRange>{{0, 3, 0}}));
}

// Duplicates are judged by vertex number, not by position: the second quad's corners are 4 to 7,
// so its 6 indices are kept beside the first 6.
TEST(TerrainCellGroups, DuplicatesAcrossPartsOfOneSlot) {
  // Two parts of one mesh: their vertices are separate copies, so no triangle is a duplicate.
  auto mesh = full_cell({material({7}, kPlainProgram)}, {{quad(0), quad(0)}});
  EXPECT_EQ(mesh.vertex_count(), 8u);
  EXPECT_EQ(mesh.indices.size(), 12u);
  // Equal materials share the first slot.
  auto shared = full_cell({material({7}, kPlainProgram), material({7}, kPlainProgram)}, {{quad(1)}});
  // The quad names material 1, but its range is in slot 0, because a range points at the first of
  // the equal materials.
  EXPECT_EQ(shared.ranges, (std::vector<MeshRange>{{0, 6, 0}}));
}

TEST(TerrainCellMaterials, ConversionByProgram) {
  ka::TerrainMaterial m;
  // The first two textures are the base and the second one; layer n then takes texture 2 + 2n.
  m.record = material({1, 2, 30, 40, 0, 50, 60, 70, 80}, kTerrainProgram6);
  for (int b = 0; b < 4; ++b) m.uv_transforms[b][0][0] = static_cast<float>(b + 1);
  const auto c = convert_terrain_material(m, programs);
  ASSERT_TRUE(c.layered());
  const auto& l = std::get<CellMaterial::Layered>(c.v);
  EXPECT_EQ(l.base_texture, 1u);
  EXPECT_EQ(l.second_texture, 2u);
  // Layer count 6 caps at four (textures 2, 4, 6, 8); texture 4 is 0, so layer 1 is left out and the others keep
  // their order with their own parameter blocks.
  ASSERT_EQ(l.layers.size(), 3u);
  EXPECT_EQ(l.layers[0].texture, 30u);
  EXPECT_EQ(l.layers[1].texture, 60u);
  // Block 2 holds 3.0. Layer 2 keeps its own block although it moves up to place 1 once the empty
  // layer is gone.
  EXPECT_EQ(l.layers[1].uv[0], 3.0f);
  EXPECT_EQ(l.layers[2].texture, 80u);

  m.record = material({0}, kModelProgram);
  EXPECT_EQ(convert_terrain_material(m, programs), (CellMaterial{CellMaterial::AsRead{m.record}}));
  m.record = material({0, 9}, 0xDEAD);  // unknown program: no layers
  // Texture 0 means no texture, so the base is empty while the second one is 9.
  EXPECT_EQ(convert_terrain_material(m, programs),
            (CellMaterial{CellMaterial::Layered{std::nullopt, 9u, {}}}));
}

TEST(TerrainCellMaterials, DedupeAndNaN) {
  CellMaterial a{CellMaterial::Layered{1u, std::nullopt, {}}};
  CellMaterial nan{CellMaterial::Layered{1u, std::nullopt, {TerrainLayer{5, {kNaN}}}}};
  ka::MaterialRecord r = material({1}, kModelProgram);
  CellMaterial as_read{CellMaterial::AsRead{r}};
  std::vector<CellMaterial> list = {a, nan, as_read, a, nan, as_read};
  // An entry is the index of the first equal material in the list, so the numbers are not
  // renumbered without gaps. NaN equals nothing, itself included, so the second material with a
  // NaN keeps its own index 4.
  EXPECT_EQ(dedupe_cell_materials(list), (std::vector<std::uint32_t>{0, 1, 2, 0, 4, 2}));
}

// Vertices for the orientation tests: a triangle in the x-z plane at a spot, with normals.
void add_triangle(std::vector<std::uint8_t>& out, float at, float normal_y) {
  // In this order the edges run along z and then x, and their cross product points to +y. A
  // normal_y of -1 thus makes a triangle that faces away from its normals.
  for (std::array<float, 3> p : {std::array<float, 3>{at, 0, 0}, {at, 0, 1}, {at + 1, 0, 0}}) {
    TerrainVertex v;
    v.position = p;
    v.normal = {0, normal_y, 0};
    const auto size = out.size();
    out.resize(size + kTerrainVertexSize);
    std::memcpy(out.data() + size, &v, kTerrainVertexSize);
  }
}

TEST(TerrainCellOrientation, VoteAndFlip) {
  // (0, 1, 2) with positions (0,0,0), (0,0,1), (1,0,0) faces +y.
  std::vector<std::uint8_t> v;
  add_triangle(v, 0, -1);  // faces away from its normals
  add_triangle(v, 5, -1);
  add_triangle(v, 10, 1);
  CellBuckets all_away = {{0, {0, 1, 2, 3, 4, 5}}};
  EXPECT_EQ(orient_cell_triangles(v, all_away), 0u);  // the majority sets the sign
  EXPECT_EQ(all_away[0], (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));

  // The triangle at 6 is counted in two buckets, so the vote is 1 - 1 + 1, which is positive, and
  // the one at 3 is turned. Turning swaps the last two corners and keeps the first.
  CellBuckets one_against = {{0, {6, 7, 8}}, {1, {3, 4, 5}}, {2, {6, 7, 8}}};
  EXPECT_EQ(orient_cell_triangles(v, one_against), 1u);
  EXPECT_EQ(one_against[1], (std::vector<std::uint32_t>{3, 5, 4}));

  // d = -0.1 is within the tolerance: not turned.
  std::vector<std::uint8_t> w;
  add_triangle(w, 0, 1);
  add_triangle(w, 5, 1);
  TerrainVertex tilted = terrain_vertex_at(w, 3);
  for (int k = 3; k < 6; ++k) {
    tilted = terrain_vertex_at(w, k);
    // The square root keeps the normal at length 1, so the product with the face direction is
    // exactly the tilt of -0.1.
    tilted.normal = {std::sqrt(1.0f - 0.01f), -0.1f, 0};
    std::memcpy(w.data() + k * kTerrainVertexSize, &tilted, kTerrainVertexSize);
  }
  CellBuckets slight = {{0, {0, 1, 2, 3, 4, 5}}};
  EXPECT_EQ(orient_cell_triangles(w, slight), 0u);

  // An empty mesh votes -0.0 and turns nothing.
  CellBuckets none;
  EXPECT_EQ(orient_cell_triangles(v, none), 0u);
}

TEST(TerrainCellOrientation, SignedZeroVotes) {
  // A degenerate triangle gives d = +0 (a vote of +1); with one triangle facing away (-1)
  // the tie sums to +0, sign +1, so the facing-away one is turned.
  std::vector<std::uint8_t> v;
  add_triangle(v, 0, -1);
  // One default vertex three times over is a triangle without area, so it has no direction of its
  // own.
  TerrainVertex p;
  for (int k = 0; k < 3; ++k) {
    const auto size = v.size();
    v.resize(size + kTerrainVertexSize);
    std::memcpy(v.data() + size, &p, kTerrainVertexSize);
  }
  CellBuckets tie = {{0, {0, 1, 2, 3, 4, 5}}};
  EXPECT_EQ(orient_cell_triangles(v, tie), 1u);
}

TEST(TerrainCellSkirts, OneQuad) {
  kt::TerrainGroupFixture g = quad(0);
  auto off = low_res({material({9}, 0)}, g, {0, 0, 0}, false);
  EXPECT_EQ(off.indices.size(), 6u);
  auto mesh = low_res({material({9}, 0)}, g, {0, 0, 0}, true);
  EXPECT_EQ(mesh.vertex_count(), 8u);
  // The quad has 6 indices and 4 outer edges; the diagonal is shared by both triangles and gets no
  // skirt. Each outer edge adds 4 triangles, two for either side, so 6 + 4 * 12 = 54. The 4 new
  // vertices are copies lowered by 30.
  EXPECT_EQ(mesh.indices.size(), 54u);
  EXPECT_EQ(mesh.ranges, (std::vector<MeshRange>{{0, 54, 0}}));
  EXPECT_EQ(mesh.bounds_low[1], -30.0f);
  EXPECT_EQ(mesh.materials, (std::vector<CellMaterial>{CellMaterial{CellMaterial::Layered{9u, std::nullopt, {}}}}));
  EXPECT_FALSE(mesh.collision);
  EXPECT_TRUE(mesh.surfaces.empty());
  // The first boundary edge (0, 1): a, b, b', a, b', a', a, b', b, a, a', b' with 0' = 4, 1' = 5.
  EXPECT_EQ(std::vector<std::uint32_t>(mesh.indices.begin() + 6, mesh.indices.begin() + 18),
            (std::vector<std::uint32_t>{0, 1, 5, 0, 5, 4, 0, 5, 1, 0, 4, 5}));
  EXPECT_EQ(terrain_vertex_at(mesh.vertices, 5).position, (std::array<float, 3>{0, -30, 10}));
}

// The layered triangle has 3 open edges, so its range grows from 3 to 3 + 36 = 39 indices. The new
// ones go in right behind it, and the later range must start at 39 to still name its own triangle.
// The range with a material kept as read gets no skirt.
TEST(TerrainCellSkirts, LaterRangesMoveUp) {
  TerrainCellMesh m;
  std::vector<std::uint8_t> v;
  add_triangle(v, 0, 1);
  add_triangle(v, 5, 1);
  m.vertices = v;
  m.indices = {0, 1, 2, 3, 4, 5};
  m.materials = {CellMaterial{CellMaterial::Layered{}}, CellMaterial{CellMaterial::AsRead{}}};
  m.ranges = {{0, 3, 0}, {3, 3, 1}};
  add_cell_skirts(m, 30.0f, true);
  EXPECT_EQ(m.ranges, (std::vector<MeshRange>{{0, 39, 0}, {39, 3, 1}}));
  EXPECT_EQ(m.indices.size(), 42u);
  EXPECT_EQ(std::vector<std::uint32_t>(m.indices.end() - 3, m.indices.end()), (std::vector<std::uint32_t>{3, 4, 5}));
  // Without a Layered range nothing changes.
  TerrainCellMesh plain;
  plain.vertices = v;
  plain.indices = {0, 1, 2};
  plain.materials = {CellMaterial{CellMaterial::AsRead{}}};
  plain.ranges = {{0, 3, 0}};
  add_cell_skirts(plain, 30.0f, true);
  EXPECT_EQ(plain.indices.size(), 3u);
}

// Skirts are on unless the value is exactly "0"; words such as "off" do not turn them off.
TEST(TerrainCellSwitches, SkirtsAndNearPoint) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  };
  for (const auto& c : std::vector<Case>{{std::nullopt, true}, {"0", false}, {"00", true}, {"off", true}, {"false", true}, {"", true}}) {
    EXPECT_EQ(skirts_switch_on(c.value), c.on) << c.value.value_or("(unset)");
  }
  EXPECT_EQ(terrain_near_from("100,200"), std::nullopt);
  EXPECT_EQ(terrain_near_from("1,2,3,4"), std::nullopt);
  EXPECT_EQ(terrain_near_from(std::nullopt), std::nullopt);
  // Items that are not numbers are dropped before the count, so this text has the three numbers a
  // near point needs. Two or four numbers give none.
  EXPECT_EQ(terrain_near_from("100, x, 200,50"), (NearPoint{100, 200, 50}));
}

TEST(TerrainCellTrace, NearLines) {
  kt::TerrainGroupFixture g = quad(3);
  g.declaration = decl_with({{0, 12, 0, ka::DeclType::Float3, ka::DeclUsage::Normal}});
  g.stride = 24;
  g.extra = {{0, 1, 0}, {0, 0.5f, 0}, {0, 1, 0}, {0, 1, 0}};
  auto bytes = kt::build_ucfx(kt::terrain_geometry_file({}, g));
  auto file = ka::read_terrain_geometry(bytes);
  ASSERT_TRUE(file);
  kq::ScopedLogCapture capture;
  // The first triangle's middle, x = 103.3 and z = 3.3, is within 1 of the point; the second's,
  // 106.7 and 6.7, is not. Without a point the call below logs nothing.
  trace_terrain_near(file->group, {100, 0, 0}, NearPoint{103, 3, 1});
  trace_terrain_near(file->group, {100, 0, 0}, std::nullopt);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{
                                 "near: lod 0 range 0 material 3: [100.0 0.0 0.0] [100.0 0.0 10.0] "
                                 "[110.0 0.0 0.0] face y 1.00, normals y 1.00/0.50/1.00"}));
}

TEST(TerrainCellLowRes, IslandPlanarUv) {
  kt::TerrainGroupFixture g = quad(0);
  g.positions[2] = {200, 0, 0};
  auto mesh = low_res({}, g, {3800, 0, 0});
  EXPECT_EQ(terrain_vertex_at(mesh.vertices, 2).uv[0], 0.0f);
  // The vertex stays relative to the cell: the origin is carried beside the vertices and must be
  // added by whoever places the mesh.
  EXPECT_EQ(terrain_vertex_at(mesh.vertices, 2).position[0], 200.0f);  // no offset
  EXPECT_EQ(mesh.origin, (std::array<float, 3>{3800, 0, 0}));
  EXPECT_EQ(mesh.materials, (std::vector<CellMaterial>{CellMaterial{CellMaterial::Layered{}}}));
}

// The strip makes three triangles, and the last one touches the NaN vertex. The drawn mesh keeps
// all 9 indices, while the collision shape leaves that one out and holds 2. The highest x is 10 +
// 1 from the patch offset.
TEST(TerrainCellBadInput, NaNPositionKeepsTheRestOfTheGround) {
  kt::TerrainGroupFixture g;
  g.positions = {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}, {10, 0, 10}, {kNaN, 0, 20}};
  g.indices = {0, 1, 2, 3, 4};
  g.ranges = {strip(0, 0, 3, 4)};
  auto mesh = full_cell({material({7}, kPlainProgram, 0x77)}, {{g}});
  EXPECT_EQ(mesh.indices.size(), 9u);
  ASSERT_TRUE(mesh.collision);
  EXPECT_EQ(mesh.collision->triangle_count, 2u);
  EXPECT_EQ(mesh.bounds_high[0], 11.0f);  // the NaN extends no bound
}

TEST(TerrainCellBadInput, VertexFarEnoughToOverflowIsLeftOutLikeNaN) {
  // 1e19 is well inside the range of a float, which ends near 3.4e38, but a product such as (10 *
  // 1e19) squared, 1e40, is not. A check for finite positions alone would let this vertex through.
  for (float far : {3e38f, -3e38f, 1e19f}) {
    kt::TerrainGroupFixture g;
    g.positions = {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}, {10, 0, 10}, {0, far, 20}};
    g.indices = {0, 1, 2, 3, 4};
    g.ranges = {strip(0, 0, 3, 4)};
    auto mesh = full_cell({material({7}, kPlainProgram, 0x77)}, {{g}});
    ASSERT_TRUE(mesh.collision) << far;
    EXPECT_EQ(mesh.collision->triangle_count, 2u) << far;
  }
}

TEST(TerrainCellBadInput, FileThatDoesNotParse) {
  const std::vector<std::uint8_t> junk = {1, 2, 3};
  auto mesh = build_terrain_cell(junk, 0xAB, {0, 0, 0}, programs);
  ASSERT_FALSE(mesh);
  const auto* t = std::get_if<AssetError::Terrain>(&mesh.error().v);
  // The error carries the asset's hash and the reader's own message, so the log can name the cell.
  ASSERT_TRUE(t);
  EXPECT_EQ(t->hash, 0xABu);
  EXPECT_EQ(t->message.rfind("container: ", 0), 0u);
  // An index past the vertices is the reader's error: the whole file is refused.
  kt::TerrainGroupFixture g = quad(0);
  g.indices[3] = 4;
  auto bytes = kt::build_ucfx(kt::terrain_geometry_file({}, g));
  auto past = build_low_res_cell(bytes, 0xAC, {0, 0, 0}, true);
  ASSERT_FALSE(past);
  EXPECT_EQ(kq::display(past.error()), "terrain 000000ac: group 0: index 4 is past the 4 vertices");
}

// The small island's own cell, read through its archive with the renderer's registry.
TEST(TerrainCellJobs, SmallIslandCell) {
  // The store takes over the archive, so tests reach it through the store from here on.
  auto archive = ka::open_wad_archive(ka::memory_wad_file(kt::build_small_island_wad()));
  ASSERT_TRUE(archive);
  AssetStore store(std::move(*archive));

  auto full = load_terrain_cell(store, si::kCell, {400, 0, 800}, shader_program_registry());
  ASSERT_TRUE(full) << kq::display(full.error());
  // The origin is passed through and not added to the vertices, as vertex 3 below shows: its z is
  // 403 and not above 800.
  EXPECT_EQ(full->origin, (std::array<float, 3>{400, 0, 800}));
  EXPECT_EQ(full->vertex_count(), 4u);
  EXPECT_EQ(full->indices.size(), 6u);
  EXPECT_EQ(full->ranges, (std::vector<MeshRange>{{0, 6, 0}}));
  ASSERT_TRUE(full->collision);
  EXPECT_EQ(full->surfaces, (std::vector<std::uint32_t>{0x1A57}));
  // The island's material names no program the registry knows: layered, without layers; the
  // fallback slot for groups without a material follows it.
  ASSERT_EQ(full->materials.size(), 2u);
  ASSERT_TRUE(full->materials[0].layered());
  const auto& layered = std::get<CellMaterial::Layered>(full->materials[0].v);
  EXPECT_EQ(layered.base_texture, std::optional<std::uint32_t>(ka::hash_name("sand_texture")));
  EXPECT_TRUE(layered.layers.empty());
  // The kit writes every patch at offset (1, 2, 3) from the cell origin.
  EXPECT_EQ(terrain_vertex_at(full->vertices, 3).position, (std::array<float, 3>{401, 2, 403}));

  // The island has no low-resolution form of its cell.
  auto low = load_low_res_cell(store, si::kCell, {0, 0, 0});
  ASSERT_FALSE(low);
  // The loader hands on the store's own error unchanged, so a missing asset reads the same whoever
  // asked for it.
  EXPECT_EQ(kq::display(low.error()), kq::display(read_asset_bytes(store, si::kCell, kLowResTerrainType).error()));
  auto missing = load_terrain_cell(store, 0x200, {0, 0, 0}, shader_program_registry());
  ASSERT_FALSE(missing);
  EXPECT_EQ(kq::display(missing.error()), kq::display(read_asset_bytes(store, 0x200, kTerrainMeshType).error()));
}

TEST(TerrainCellJobs, LowResThroughTheStore) {
  kt::WadBuilder wad;
  wad.add_asset("cell_low", "LowResTerrain", kt::build_ucfx(kt::terrain_geometry_file({material({8}, 0)}, quad(0))));
  auto archive = ka::open_wad_archive(ka::memory_wad_file(wad.build()));
  ASSERT_TRUE(archive);
  AssetStore store(std::move(*archive));
  auto low = load_low_res_cell(store, ka::hash_name("cell_low"), {0, 0, 0});
  ASSERT_TRUE(low) << kq::display(low.error());
  // A low-resolution cell that has materials gets no default slot behind them, unlike the full
  // form, which would hold 2 here.
  EXPECT_EQ(low->materials.size(), 1u);
  EXPECT_FALSE(low->collision);
}

TEST(TerrainCellPrograms, FromTheRegistry) {
  const auto lookup = terrain_programs(shader_program_registry());
  struct Case {
    std::string_view program;
    std::optional<TerrainProgram> want;
  };
  const Case cases[] = {
      {"TqTerrainMeshFP", TerrainProgram{true, 0}},
      {"TqTerrainMeshFP3D", TerrainProgram{true, 3}},
      {"TqDiffSpecFP", TerrainProgram{false, 0}},
      {"TqNoSuchProgramFP", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = lookup(ka::hash_name(c.program));
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.program;
    // For an unknown program there is nothing more to compare; reading `got` would be undefined.
    if (!got) continue;
    EXPECT_EQ(got->terrain_mesh, c.want->terrain_mesh) << c.program;
    EXPECT_EQ(got->layer_count, c.want->layer_count) << c.program;
  }
  // A model program keeps the material as read; a terrain one takes its layers.
  ka::TerrainMaterial m;
  // The same textures serve both programs, so the different results come from the program alone.
  // With 2 layers, textures 3 and 5 are used.
  m.record = material({1, 2, 3, 4, 5, 6}, ka::hash_name("TqDiffSpecFP"));
  EXPECT_FALSE(convert_terrain_material(m, lookup).layered());
  m.record.technique = ka::hash_name("TqTerrainMeshFP2D");
  const auto c = convert_terrain_material(m, lookup);
  ASSERT_TRUE(c.layered());
  EXPECT_EQ(std::get<CellMaterial::Layered>(c.v).layers.size(), 2u);
}

// Position and normal take 12 bytes each, so the UV starts at 24. TerrainVertex also carries
// colour and tangent, but the layout does not list them.
TEST(TerrainCellLayout, PositionNormalUv) {
  const auto layout = terrain_vertex_layout();
  ASSERT_EQ(layout.elements.size(), 3u);
  EXPECT_EQ(layout.elements[0].offset, 0u);
  EXPECT_EQ(layout.elements[1].offset, 12u);
  EXPECT_EQ(layout.elements[2].offset, 24u);
  EXPECT_EQ(layout.elements[2].semantic, ka::Semantic::tex_coord(0));
}

}  // namespace
