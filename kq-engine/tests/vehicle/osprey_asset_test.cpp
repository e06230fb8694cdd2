/*
 * Checks the render side of the aircraft: materials by group, numbered batches made from node
 * meshes, side-on texture projection, the measured layout and the final upload. The small steps
 * run on hand-made meshes and boxes with known answers, while the larger tests take expected
 * values from build_osprey_data and build_osprey_model. The upload goes to a recording GPU, so
 * buffers can be read back and compared with a freshly built batch.
 */
#include "kq-engine/osprey/osprey_asset.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "kq-assets/archive/hash.hpp"
#include "kq-render/recording_gpu.hpp"

namespace kq::engine {
namespace {

using assets::hash_name;

// The index into the result is the material group, the same number that index ranges carry. Names
// are stored as hashes, so a misspelt one shows up only as an unequal number.
TEST(OspreyAsset, RenderMaterialsByGroup) {
  const auto m = osprey_render_materials();
  struct Case {
    std::size_t group;
    const char* name;
    const char* technique;
    const char* surface;
    std::uint16_t flags;
    float opacity, power, specular, diffuse_r;
  };
  // Four rows give the red diffuse as a quotient by 0.6, so the first expects 0.30 / 0.6 = 0.5;
  // glass and logo expect a plain 1.0.
  const Case cases[] = {
      {0, "v22_paint", "TqDiffSpecFP", "METAL", 128, 1.0f, 36, 0.14f, 0.30f / 0.6f},
      {2, "v22_trim", "TqDiffSpecFP", "METAL", 128, 1.0f, 30, 0.12f, 0.09f / 0.6f},
      {4, "v22_tyres", "TqDiffSpecFP", "METAL", 128, 1.0f, 8, 0.02f, 0.04f / 0.6f},
      {5, "v22_glass", "TqDiffSpecFP", "GLASS", 129, 0.55f, 55, 0.6f, 1.0f},
      {7, "v22_light_green", "TqDiffSpecFP", "METAL", 128, 1.0f, 40, 0.30f, 0.12f / 0.6f},
      {8, "v22_up_logo", "TqDiffFP", "METAL", 128, 1.0f, 16, 0.05f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameMaterial& g = m[c.group];
    EXPECT_EQ(g.first_value, hash_name(c.name));
    EXPECT_EQ(g.technique, hash_name(c.technique));
    EXPECT_EQ(g.last_value, hash_name(c.surface));
    EXPECT_EQ(g.flags, c.flags);
    EXPECT_EQ(g.constants[12], c.opacity);
    EXPECT_EQ(g.constants[13], c.power);
    EXPECT_EQ(g.constants[4], c.specular);
    EXPECT_FLOAT_EQ(g.constants[0], c.diffuse_r);
    EXPECT_EQ(g.constants[0], g.constants[6]);  // ambient as diffuse
  }
  // The texture list keeps three slots even when fewer are used, with 0 in the unused ones.
  EXPECT_EQ(m[5].textures, (std::vector<std::uint32_t>{0xB2A5CEF7, 0xDF410436, 0xA3CD72A7}));
  EXPECT_EQ(m[8].textures, (std::vector<std::uint32_t>{0x5D46E3F1, 0, 0}));
  EXPECT_EQ(m[3].textures, (std::vector<std::uint32_t>{0, 0, 0}));
}

// Meshes 0 and 2 stay empty and yield no batch, yet they still use up a number: with base 5,
// meshes 1 and 3 become 5 + 1 = 6 and 5 + 3 = 8.
TEST(OspreyAsset, GroupNumbersRunOverEmptyMeshes) {
  std::array<OspreyNodeMesh, 4> meshes;
  for (std::size_t k : {1u, 3u}) {
    for (int i = 0; i < 3; ++i)
      osprey_push_vertex(meshes[k].vertices, {float(i), 0, 0}, {0, 1, 0}, {0, 0});
    meshes[k].triangles[2] = {0, 1, 2};
  }
  const auto out = osprey_materials(meshes, 5);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].first, 6u);
  EXPECT_EQ(out[1].first, 8u);
  EXPECT_EQ(out[1].second.node, 8u);
  EXPECT_EQ(out[1].second.ranges, (std::vector<OspreyIndexRange>{{0, 3, 2}}));
}

TEST(OspreyAsset, PushStepProjectsTheTextureSideways) {
  // The zero z length would divide by zero, so 0.0001 stands in for it. The texture's v runs
  // downwards: y = 1 of 4 gives 1 - 0.25 = 0.75.
  const RigBox flat{Vec3(0, 0, 2), Vec3(1, 4, 2)};  // no length in z
  const Vec3 pts[] = {Vec3(0, 1, 2), Vec3(0, 4, 2.00005f)};
  OspreyVertexLists v;
  osprey_push_vertex(v, {9, 9, 9}, {1, 0, 0}, {0, 0});
  std::vector<std::uint16_t> out;
  osprey_part_push_step(pts, flat, Vec3(0, 0, 3), -1, v, out);
  EXPECT_EQ(out, (std::vector<std::uint16_t>{1, 2}));
  EXPECT_EQ(v.tex_coords[1], (std::array<float, 2>{0, 0.75f}));
  EXPECT_NEAR(v.tex_coords[2][0], 0.5f, 0.02f);  // 0.00005 / 0.0001
  EXPECT_EQ(v.tex_coords[2][1], 0.0f);
  EXPECT_EQ(v.normals[1], (std::array<float, 3>{0, 0, 1}));
  // With side 1 instead of -1 the u coordinate is flipped: z = 2 of 8 gives 1 - 0.25 = 0.75.
  osprey_part_push_step(std::span(pts, 1), {Vec3(0, 0, 0), Vec3(1, 4, 8)}, Vec3(0, 1, 0), 1, v,
                        out);
  EXPECT_EQ(v.tex_coords[3], (std::array<float, 2>{0.75f, 0.75f}));  // mirrored along z
}

TEST(OspreyAsset, LayoutMeasuresTheRegisteredTables) {
  const OspreyData& d = build_osprey_data();
  const OspreyLayout& l = osprey_layout();
  const auto at = [](const render::Mat4& m) { return Vec3(m[12], m[13], m[14]); };
  // The layout lists the +x side first; the nodes list the left side first.
  EXPECT_EQ(at(l.frames[1]), Vec3(d.node_matrices[3][3]));
  EXPECT_EQ(at(l.frames[4]), Vec3(d.node_matrices[2][3]));
  EXPECT_EQ(at(l.frames[5]), Vec3(d.node_matrices[6][3]));
  EXPECT_EQ(at(l.frames[7]), Vec3(d.node_matrices[7][3]));
  EXPECT_EQ(Vec3(l.centring[0], l.centring[1], l.centring[2]), d.recentre);
  EXPECT_EQ(l.fuselage[0], d.hull_box.min.x);
  // The two fins' boxes, moved by the centring.
  ASSERT_EQ(l.part_table.size(), 2u);
  // A row holds the box minimum in 0..2 and the maximum in 3..5, so a negative maximum x and a
  // positive minimum x put the fins wholly on opposite sides.
  EXPECT_LT(l.part_table[0][3], 0.0f);
  EXPECT_GT(l.part_table[1][0], 0.0f);
  EXPECT_NEAR(l.part_table[1][1], 0.25f + d.recentre.y, 0.02f);
}

TEST(OspreyAsset, UploadedThroughTheRenderCache) {
  render::RecordingGpu gpu;
  RenderCache cache = new_render_cache();
  auto asset = build_osprey_asset(gpu, cache, MaterialSwitches{});
  ASSERT_TRUE(asset.has_value());
  const RenderModel& m = asset->model;
  const OspreyData& d = build_osprey_data();
  EXPECT_EQ(m.key, kOspreyModelKey);
  EXPECT_EQ(m.bounds[1], d.bounds.min.y);
  EXPECT_EQ(m.bounds[5], d.bounds.max.z);
  EXPECT_EQ(asset->node_matrices, d.node_matrices);
  ASSERT_EQ(asset->spin_groups.size(), 2u);
  EXPECT_EQ(asset->spin_groups[0].axis, Vec3(0, 1, 0));
  EXPECT_EQ(asset->spin_groups[1].members, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 0, 0, 0, 0}));

  // One part per drawn node, placed by its rest matrix, with the bytes of its batch.
  const auto meshes = build_osprey_model();
  ASSERT_EQ(m.parts.size(), 5u);
  for (std::uint16_t n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    const MeshPart& p = m.parts[n];
    EXPECT_EQ(p.node, n);
    EXPECT_EQ(p.node_transform[12], d.node_matrices[n][3].x);
    EXPECT_EQ(p.node_transform[13], d.node_matrices[n][3].y);
    const auto batch = osprey_vertex_layout(n, meshes[n]);
    ASSERT_TRUE(batch);
    ASSERT_TRUE(gpu.vertex_bytes(p.vertex_buffer));
    EXPECT_EQ(*gpu.vertex_bytes(p.vertex_buffer), batch->vertices);
    const auto* ib = gpu.index_bytes(p.index_buffer);
    ASSERT_TRUE(ib);
    // The buffer may be longer than the batch, so only a minimum size is required, and the last
    // index is read at its own offset, two bytes an index.
    ASSERT_GE(ib->size(), batch->indices.size() * 2);
    std::uint16_t last = 0;
    std::memcpy(&last, ib->data() + 2 * (batch->indices.size() - 1), 2);
    EXPECT_EQ(last, batch->indices.back());
    ASSERT_EQ(p.ranges.size(), batch->ranges.size());
    for (std::size_t r = 0; r < p.ranges.size(); ++r) {
      EXPECT_EQ(p.ranges[r].first, batch->ranges[r].first);
      EXPECT_EQ(p.ranges[r].count, batch->ranges[r].count);
      // Only the glass is drawn back to front.
      EXPECT_EQ(p.ranges[r].translucent, batch->ranges[r].group == 5);
    }
  }
  // The body holds the glass; its material is the translucent one of the nine.
  EXPECT_EQ(cache.records.size(), 9u);
  DrawList list;
  draw_model_parts(list, m, render::identity_matrix());
  std::size_t ranges = 0;
  for (const auto& p : m.parts) ranges += p.ranges.size();
  EXPECT_EQ(list.entries.size(), ranges);
}

}  // namespace
}  // namespace kq::engine
