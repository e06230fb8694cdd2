// Frame and material uniform fill rules, the cascade refresh schedule and buffer growth.
#include <gtest/gtest.h>

#include "kq-render/uniforms.hpp"

namespace kq::render {
namespace {

// Pins the values written when a record is absent. Some slots use -1 for this, such as wind's last
// component and the deck tint, so that an absent record stays distinct from a real darkness or
// colour of 0.
TEST(FrameUniforms, DefaultsAndAbsentRecords) {
  FrameDescription d = set_view_projection({1, 2, 3}, {0, 0, -1}, 1.0f, 1.0f, 0.1f, 1000.0f);
  d.coverage = 0.5f;  // no cloud texture: clouds stay off
  auto u = build_frame_uniforms(d, FrameSettings{}, std::nullopt, 2.5f);
  EXPECT_EQ(u.eye, (Vec4{1, 2, 3, 1}));
  EXPECT_EQ(u.view_dir, (Vec4{0, 0, -1, 2.5f}));
  EXPECT_EQ(u.wind, (Vec4{1, 0, 0, -1}));
  EXPECT_EQ(u.haze_layers, (Vec4{0, 0, 0, 0}));
  EXPECT_EQ(u.deck, (Vec4{0, -1, -1, -1}));
  EXPECT_EQ(u.water_depth, (Vec4{0, 20, 0, 0}));
  EXPECT_EQ(u.shadow_splits, (Vec4{0, 0, 0, 0}));
  EXPECT_EQ(u.ambient_cube[2], (Vec4{0.42f, 0.48f, 0.60f, 0}));
  EXPECT_EQ(u.sun_color, (Vec4{1.0f, 0.95f, 0.85f, 0}));
  EXPECT_EQ(u.scatter, (Vec4{1, 8000, 1200, 1}));
  EXPECT_EQ(u.surface, (Vec4{0, 1, 0, 0.25f}));
  EXPECT_EQ(u.deck_fit, (Vec4{1, 0, 64000, 1}));
  EXPECT_EQ(u.mirror, (Vec4{1, 1, 600, 0}));
  EXPECT_EQ(u.glint_fit, (Vec4{1, 0, 0, 0}));
  Mat4 vp = mul(d.projection, d.view);
  EXPECT_EQ(u.view_proj, vp);
  // Multiplying the matrix by its inverse must give the identity; the tolerance absorbs float
  // rounding in the inversion.
  Mat4 back = mul(u.view_proj, u.inv_view_proj);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(back[i], identity_matrix()[i], 1e-4) << i;
}

TEST(FrameUniforms, OptionalRecordsFill) {
  FrameDescription d;
  d.cloud_texture = TextureHandle{{0, 0}};
  d.coverage = 0.3f;
  // The third wind component encodes the cloud mode: 2 for clouds without fading, 1 with fading,
  // and 0 once coverage is 0, even though the texture is still set.
  d.clouds_fade = false;
  d.cloud_darkness = 0.7f;
  d.haze_layers = Vec4{1, 2, 3, 4};
  d.deck_reach = 900;
  d.deck_tint = Rgb{0.1f, 0.2f, 0.3f};
  d.monochrome_ramp = Rgba{0, 0, 0, 0.4f};
  d.water_ramp = std::array<Rgba, 4>{{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}}};
  d.display_light = true;
  d.sun_without_hue = true;
  d.beam_alpha = 0.5f;
  auto u = build_frame_uniforms(d, FrameSettings{}, std::nullopt, 0);
  EXPECT_EQ(u.wind, (Vec4{1, 0, 2, 0.7f}));
  EXPECT_EQ(u.haze_layers, (Vec4{1, 2, 3, 4}));
  EXPECT_EQ(u.deck, (Vec4{900, 0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(u.glint_fit[3], 0.4f);
  EXPECT_EQ(u.water_ramp[2], (Vec4{0, 0, 1, 1}));
  EXPECT_EQ(u.water_depth[0], 1);
  EXPECT_EQ(u.sun_color[3], 1);
  EXPECT_EQ(u.surface[0], 1);
  EXPECT_EQ(u.surface[1], 0.5f);
  d.clouds_fade = true;
  EXPECT_EQ(build_frame_uniforms(d, {}, std::nullopt, 0).wind[2], 1);
  d.coverage = 0;
  EXPECT_EQ(build_frame_uniforms(d, {}, std::nullopt, 0).wind[2], 0);
}

TEST(FrameUniforms, DegenerateViewGivesNoDirection) {
  FrameDescription d;
  d.view = identity_matrix();
  // Zeroing this diagonal entry leaves a whole row and column of zeros, so the determinant is 0.
  // The direction must then come out as zeros rather than NaN.
  d.view[10] = 0;  // a view whose inverse has no third column cannot be inverted either
  auto u = build_frame_uniforms(d, {}, std::nullopt, 0);
  EXPECT_EQ(u.view_dir[0], 0);
  EXPECT_EQ(u.view_dir[1], 0);
  EXPECT_EQ(u.view_dir[2], 0);
}

// Stamps every cascade with the same number, so a later check can tell which frame's fit a cascade
// came from.
ShadowCascades numbered(float n) {
  ShadowCascades c;
  for (int i = 0; i < 4; ++i) {
    c.cascades[i][0] = n;
    c.texels[i] = n;
  }
  return c;
}

TEST(Cascades, RefreshSchedule) {
  std::optional<ShadowCascades> prev;
  // The first frame renders all four.
  auto first = plan_cascades(numbered(1), prev, 1);
  EXPECT_EQ(first.rendered, (std::array<bool, 4>{true, true, true, true}));
  prev = first.set;
  // Cascades 0 and 1 are rendered on every frame here, cascade 2 on even frames, and cascade 3 on
  // frames 1 and 5.
  std::array<std::array<bool, 4>, 5> want = {{{true, true, false, true},
                                             {true, true, true, false},
                                             {true, true, false, false},
                                             {true, true, true, false},
                                             {true, true, false, true}}};
  for (std::uint64_t n = 1; n <= 5; ++n) {
    // Frame n is fitted with the stamp n + 1, so a skipped cascade shows an older stamp. On frame
    // 3 the new stamp is 4, while cascade 2 still holds 3 from frame 2 and cascade 3 holds 2 from
    // frame 1.
    auto plan = plan_cascades(numbered(float(n + 1)), prev, n);
    EXPECT_EQ(plan.rendered, want[n - 1]) << n;
    for (int i = 2; i < 4; ++i)
      if (!plan.rendered[i]) {
        EXPECT_EQ(plan.set->texels[i], prev->texels[i]) << n;
      }
    // The merged set, not the new fit, has to be carried forward, or a cascade skipped twice in a
    // row would lose the fit its map was rendered with.
    prev = plan.set;
  }
  // A frame without cascades yields no set, even when an earlier one exists.
  EXPECT_FALSE(plan_cascades(std::nullopt, prev, 6).set);
}

TEST(BufferGrowth, PowersOfTwo) {
  // 1025 items of 256 bytes need 262400, just over the current 262144, so the size doubles. One
  // item fewer fits exactly and must not grow.
  EXPECT_EQ(grown_buffer_size(262144, 1025, 256), 524288u);
  EXPECT_EQ(grown_buffer_size(262144, 1024, 256), 262144u);
  EXPECT_EQ(grown_buffer_size(65536, 3, 64), 65536u);
  EXPECT_EQ(grown_buffer_size(0, 0, 64), 0u);
  EXPECT_EQ(grown_buffer_size(64, 3, 64), 256u);
}

TEST(MaterialUniforms, FillRules) {
  GroundFit fit;
  MaterialDesc m;
  m.blend = BlendMode::masked(0.5f);
  m.lit = true;
  m.layers[0] = TerrainLayer{{Vec4{1, 0, 0, 0}, Vec4{0, 0, 1, 0}}, {}};
  m.layers[2] = TerrainLayer{};
  m.reflection = Reflection{0.8f, std::nullopt};
  m.detail = DetailMap{{}, 0.0f};
  auto u = build_material_uniforms(m, fit);
  EXPECT_EQ(u.params, (Vec4{0.5f, 1, 0, 0}));
  // The first component is the reciprocal of the detail scale: 4 gives 0.25 further down, and a
  // scale of 0 gives 0 instead of dividing by zero.
  EXPECT_EQ(u.detail, (Vec4{0, 80, 0, 1}));
  // Each layer takes two consecutive entries, so index 1 is the second row of layer 0 and index 4
  // the first row of layer 2.
  EXPECT_EQ(u.layer_uv[1], (Vec4{0, 0, 1, 0}));
  EXPECT_EQ(u.layer_uv[4], (Vec4{0, 0, 0, 0}));
  EXPECT_EQ(u.reflection, (Vec4{0.8f, -1, 0, 0}));
  m.blend = BlendMode::opaque();
  m.detail = DetailMap{{}, 4.0f};
  m.specular = Specular{TextureHandle{}, {1, 0.5f, 0.25f}, 20};
  m.normal_map = NormalMap{{}, true};
  m.emissive = Emissive{{0.1f, 0.2f, 0.3f}, std::nullopt};
  u = build_material_uniforms(m, parse_ground_fit(std::string("100/200")));
  EXPECT_EQ(u.params[0], 0);
  EXPECT_EQ(u.detail[0], 0.25f);
  EXPECT_EQ(u.specular, (Vec4{1, 0.5f, 0.25f, 20}));
  EXPECT_EQ(u.maps, (Vec4{1, 1, 1, 0}));
  EXPECT_EQ(u.emissive, (Vec4{0.1f, 0.2f, 0.3f, 0}));
  // The second number of the fit string is stored as its reciprocal, 1 / 200 = 0.005.
  EXPECT_EQ(u.ground, (Vec4{100, 0.005f, 15, 1.0f / 35}));
  EXPECT_EQ(u.ambient[3], 1);
  auto def = build_material_uniforms(default_material(), fit);
  EXPECT_EQ(def.water, (Vec4{0, 1, 1, 8}));
  EXPECT_EQ(def.params, (Vec4{0, 1, 0, 1}));
}

}  // namespace
}  // namespace kq::render
