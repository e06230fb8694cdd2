// The world program's text per layout (the device compiles them in device/shader_test.cpp).
#include <gtest/gtest.h>

#include "kq-render/gpu/shader.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::render {
namespace {

// Builds WGSL text from small vertex layouts and searches it for exact fragments, so the
// generator's spacing and parentheses are part of what is checked. Elements are numbered in the
// order given to layout: the first is a0 at location 0, and fragments such as v.a2 depend on that
// order. The helpers that declare and widen a single attribute are also called directly, without
// building a whole program.
VertexLayout layout(std::vector<LayoutEntry> entries) {
  return vertex_layout_from_elements(entries).value();
}

bool contains(const std::string& s, std::string_view part) {
  return s.find(part) != std::string::npos;
}

TEST(Wgsl, AttributeTypesAndWidening) {
  struct Case {
    VertexFormat format;
    std::string_view type;
    std::string widened;
  };
  // Components a format lacks become 0, except w, which becomes 1. D3dColor swaps x and z because
  // its bytes are stored blue first, and UByte4 arrives as integers and needs a conversion.
  const Case cases[] = {
      {VertexFormat::Float1, "f32", "vec4<f32>(v.a0, 0.0, 0.0, 1.0)"},
      {VertexFormat::Float2, "vec2<f32>", "vec4<f32>(v.a0, 0.0, 1.0)"},
      {VertexFormat::Float3, "vec3<f32>", "vec4<f32>(v.a0, 1.0)"},
      {VertexFormat::Float4, "vec4<f32>", "v.a0"},
      {VertexFormat::UByte4N, "vec4<f32>", "v.a0"},
      {VertexFormat::D3dColor, "vec4<f32>", "v.a0.zyxw"},
      {VertexFormat::UByte4, "vec4<u32>", "vec4<f32>(v.a0)"},
      {VertexFormat::Float16x2, "vec2<f32>", "vec4<f32>(v.a0, 0.0, 1.0)"},
      {VertexFormat::Float16x4, "vec4<f32>", "v.a0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wgsl_attribute_type(c.format), c.type);
    EXPECT_EQ(widen_attribute(c.format, "v.a0"), c.widened);
  }
}

TEST(Wgsl, PositionOnlyTakesDefaults) {
  std::string s = build_wgsl_source(layout({{Semantic::position(), VertexFormat::Float3}}));
  EXPECT_TRUE(contains(s, "struct VertexIn {\n    @location(0) a0: vec3<f32>,\n};\n"));
  EXPECT_TRUE(contains(s, "var local = vec4<f32>((vec4<f32>(v.a0, 1.0)).xyz, 1.0);"));
  // With no such elements in the layout, the shader gets an upward normal, a zero tangent, a zero
  // uv before the draw's offset, and white.
  EXPECT_TRUE(contains(s, "var normal = vec3<f32>(0.0, 1.0, 0.0);"));
  EXPECT_TRUE(contains(s, "var tangent = vec4<f32>(0.0);"));
  EXPECT_TRUE(contains(s, "out.uv = vec2<f32>(0.0) + draw.uv.xy;"));
  EXPECT_TRUE(contains(s, "out.color = vec4<f32>(1.0);"));
  EXPECT_FALSE(contains(s, "if (draw.skin.y > 0u)"));
  EXPECT_TRUE(contains(s, "fn vs_main("));
  EXPECT_TRUE(contains(s, "fn vs_shadow("));
  EXPECT_TRUE(contains(s, "fn fs_main("));
  EXPECT_TRUE(contains(s, "fn fs_shadow("));
}

TEST(Wgsl, ExpressionsPerSemantic) {
  VertexLayout l = layout({{Semantic::position(), VertexFormat::Float4},
                           {Semantic::tex_coord(1), VertexFormat::Float2},
                           {Semantic::tex_coord(0), VertexFormat::Float16x2},
                           {Semantic::color(), VertexFormat::D3dColor}});
  // Channel 5 is missing and falls back to channel 0, which is a2, not to channel 1, though that
  // comes earlier. A missing normal gives no expression at all.
  EXPECT_EQ(attribute_expression(l, Semantic::tex_coord(5)).value(), "vec4<f32>(v.a2, 0.0, 1.0)");
  EXPECT_EQ(attribute_expression(l, Semantic::color()).value(), "v.a3.zyxw");
  EXPECT_FALSE(attribute_expression(l, Semantic::normal()));
  std::string s = build_wgsl_source(l);
  // A four-float position is cut to xyz; its w becomes 1.
  EXPECT_TRUE(contains(s, "var local = vec4<f32>((v.a0).xyz, 1.0);"));
  EXPECT_TRUE(contains(s, "out.color = (v.a3.zyxw);"));
  EXPECT_TRUE(contains(s, "@location(3) a3: vec4<f32>,"));
}

TEST(Wgsl, SkinningBlockNeedsByteIndicesAndWeights) {
  VertexLayout skinned = layout({{Semantic::position(), VertexFormat::Float3},
                                 {Semantic::blend_weight(), VertexFormat::UByte4N},
                                 {Semantic::blend_indices(), VertexFormat::UByte4}});
  std::string s = build_wgsl_source(skinned);
  // The layout decides whether the block is emitted; draw.skin.y then switches it while the shader
  // runs.
  EXPECT_TRUE(contains(s, "if (draw.skin.y > 0u)"));
  EXPECT_TRUE(contains(s, "let w = v.a1;"));
  // The index is capped at last, so a larger one cannot reach past it.
  EXPECT_TRUE(contains(s, "min(v.a2.x, last)"));
  // UByte4N reaches the shader as floats, which cannot serve as array indices, so the block is
  // left out.
  VertexLayout float_indices = layout({{Semantic::position(), VertexFormat::Float3},
                                       {Semantic::blend_weight(), VertexFormat::UByte4N},
                                       {Semantic::blend_indices(), VertexFormat::UByte4N}});
  EXPECT_FALSE(contains(build_wgsl_source(float_indices), "if (draw.skin.y > 0u)"));
  VertexLayout no_weights = layout({{Semantic::position(), VertexFormat::Float3},
                                    {Semantic::blend_indices(), VertexFormat::UByte4}});
  EXPECT_FALSE(contains(build_wgsl_source(no_weights), "if (draw.skin.y > 0u)"));
}

}  // namespace
}  // namespace kq::render
