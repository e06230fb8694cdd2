/*
 * Checks the pixels and geometry that the ground grid and the unit sphere are drawn from, first as
 * plain data and then as uploaded resources. The upload test makes both over one recording GPU and
 * one render cache, then reads materials, vertex bytes and mip levels back from that GPU. The grid
 * has to be made before the sphere there, because material ids are handed out in order of
 * creation.
 */
#include "kq-alpha/scene/scene_resources.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "kq-render/recording_gpu.hpp"

namespace kq::alpha::scene {
namespace {

TEST(SceneResources, GridPixelsDrawTheTileLines) {
  const auto px = grid_pixels();
  ASSERT_EQ(px.size(), 128u * 128u * 4u);
  auto dark = [&](std::size_t i) {
    return px[4 * i] == 90 && px[4 * i + 1] == 96 && px[4 * i + 2] == 90;
  };
  for (std::size_t i = 0; i < 256; ++i) EXPECT_TRUE(dark(i)) << i;  // rows 0 and 1
  // Row 2 starts at pixel 2 * 128 = 256. Only its first two columns belong to a line, so 258 to
  // 383 are background.
  EXPECT_TRUE(dark(256));
  EXPECT_TRUE(dark(257));
  EXPECT_FALSE(dark(258));
  EXPECT_FALSE(dark(383));
  EXPECT_TRUE(dark(384));  // row 3, columns 0 and 1
  EXPECT_TRUE(dark(385));
  EXPECT_FALSE(dark(386));
  EXPECT_EQ(px[4 * 258 + 3], 255);
}

TEST(SceneResources, SphereIsTheThriceSubdividedOctahedron) {
  const SphereGeometry g = unit_sphere_geometry();
  // Eight faces split in four three times give 8 * 64 = 512 triangles, so 1536 indices. A closed
  // surface with 768 edges then has 768 - 512 + 2 = 258 corners, which holds only if neighbouring
  // triangles share their vertices.
  EXPECT_EQ(g.vertices.size(), 258u);
  EXPECT_EQ(g.indices.size(), 1536u);
  for (const auto& v : g.vertices) {
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0f, 1e-6f);
  }
  for (std::uint16_t i : g.indices) EXPECT_LT(i, 258u);
}

TEST(SceneResources, NineMaterialsTakeTheFirstIdsInOrder) {
  render::RecordingGpu gpu;
  engine::RenderCache cache = engine::new_render_cache();
  auto grid = make_ground_grid(gpu, cache);
  ASSERT_TRUE(grid);
  auto sphere = make_unit_sphere(gpu, cache);
  ASSERT_TRUE(sphere);
  EXPECT_EQ(grid->material, render::MaterialId{1});
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(sphere->materials[i], render::MaterialId{2 + i});
  const render::MaterialDesc* ground = gpu.material(grid->material);
  ASSERT_NE(ground, nullptr);
  EXPECT_EQ(ground->texture, grid->texture);
  EXPECT_TRUE(ground->lit && ground->fog);
  EXPECT_FALSE(ground->double_sided);
  const render::MaterialDesc* smoke = gpu.material(sphere->material(SphereMaterial::Smoke));
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(smoke->blend, render::BlendMode::translucent());
  EXPECT_TRUE(smoke->lit && smoke->soft_edge && smoke->double_sided && smoke->fog);
  EXPECT_EQ(smoke->color, (render::Rgba{0.35f, 0.35f, 0.35f, 0.4f}));
  const render::MaterialDesc* rope = gpu.material(sphere->material(SphereMaterial::Rope));
  EXPECT_EQ(rope->blend, render::BlendMode::opaque());
  EXPECT_TRUE(rope->lit);
  EXPECT_FALSE(rope->soft_edge);
  EXPECT_FALSE(gpu.material(sphere->material(SphereMaterial::Tracer))->lit);
  // The grid's four vertices and the texture's whole mip chain down to 1 x 1.
  const auto* vb = gpu.vertex_bytes(grid->vertex_buffer);
  ASSERT_NE(vb, nullptr);
  ASSERT_EQ(vb->size(), 4u * 8u * 4u);
  float third[8];
  // A vertex is eight floats, 32 bytes, so the third one starts at byte 64.
  std::memcpy(third, vb->data() + 2 * 32, 32);
  EXPECT_EQ(third[0], 1000.0f);
  EXPECT_EQ(third[2], -1000.0f);
  EXPECT_EQ(third[6], 250.0f);
  // Halving 128 down to 1 passes through eight sizes: 128, 64, 32, 16, 8, 4, 2, 1.
  EXPECT_EQ(gpu.texture_mips(grid->texture)->size(), 8u);
  EXPECT_EQ(sphere->index_count, 1536u);
}

}  // namespace
}  // namespace kq::alpha::scene
