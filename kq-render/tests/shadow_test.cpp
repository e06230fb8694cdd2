// Cascade fitting: split depths, the suns that cast no shadows, the light's up vector, texel
// snapping, and the sphere test against a cascade's box.
#include <gtest/gtest.h>

#include <cmath>

#include "kq-render/shadow.hpp"

namespace kq::render {
namespace {

FrameDescription camera(Vec3 eye, Vec3 forward) {
  return set_view_projection(eye, forward, 1.0f, 16.0f / 9.0f, 0.1f, 10000.0f);
}

TEST(ShadowCascades, SplitsFollowTheDistance) {
  struct Case {
    float distance;
    std::array<float, 4> splits;
  };
  const Case cases[] = {
      {200.0f, {10.0f, 30.0f, 80.0f, 200.0f}},
      // Each cascade at least a metre past the previous one.
      {10.0f, {1.1f, 2.1f, 4.0f, 10.0f}},
  };
  auto d = camera({0, 10, 0}, {0, 0, -1});
  for (const Case& c : cases) {
    auto s = shadow_cascades(d, {0.3f, -1.0f, 0.2f}, c.distance);
    ASSERT_TRUE(s) << c.distance;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(s->splits[i], c.splits[i], 1e-5f) << c.distance << " " << i;
  }
}

TEST(ShadowCascades, SunsThatCastNoShadows) {
  auto d = camera({0, 10, 0}, {0, 0, -1});
  const Vec3 none[] = {{0, 0.5f, -1}, {1, -0.01f, 0}, {0, 0, 0}, {NAN, -1, 0}};
  for (const Vec3& sun : none) EXPECT_FALSE(shadow_cascades(d, sun, 200.0f)) << sun[0] << sun[1];
  EXPECT_FALSE(shadow_cascades(d, {0, -1, 0}, 0.0f));
  EXPECT_FALSE(shadow_cascades(d, {0, -1, 0}, -5.0f));
  // Straight down still casts, with the light's up taken as +z.
  auto down = shadow_cascades(d, {0, -1, 0}, 200.0f);
  ASSERT_TRUE(down);
  Mat4 v = light_view_matrix({0, -1, 0});
  EXPECT_EQ(down->light_view, v);
  // s = d x (0, 0, 1) = (-1, 0, 0); the third row is -d = (0, 1, 0).
  EXPECT_FLOAT_EQ(at(v, 0, 0), -1.0f);
  EXPECT_FLOAT_EQ(at(v, 1, 2), 1.0f);
}

TEST(ShadowCascades, BoxesSnapToWholeTexelsAndTexelsIgnoreThePose) {
  const Vec3 sun{0.3f, -1.0f, 0.2f};
  auto a = shadow_cascades(camera({0, 10, 0}, {0, 0, -1}), sun, 200.0f);
  auto b = shadow_cascades(camera({123.4f, 55, -987.6f}, {0.6f, 0, 0.8f}), sun, 200.0f);
  ASSERT_TRUE(a && b);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a->texels[i], b->texels[i]) << i;
    for (const auto* s : {&*a, &*b}) {
      const CascadeBox& box = s->boxes[i];
      float t = s->texels[i];
      float cx = (box.x_min + box.x_max) / 2.0f / t;
      float cy = (box.y_min + box.y_max) / 2.0f / t;
      EXPECT_NEAR(cx, std::round(cx), 1e-2f) << i;
      EXPECT_NEAR(cy, std::round(cy), 1e-2f) << i;
      // The box is 2r wide with r a whole sixteenth of a metre, and 2048 texels across.
      float r = (box.x_max - box.x_min) / 2.0f;
      EXPECT_NEAR(r * 16.0f, std::round(r * 16.0f), 1e-3f);
      EXPECT_NEAR(t, 2.0f * r / 2048.0f, 1e-6f);
      EXPECT_NEAR(box.far - box.near, 2.0f * r + 400.0f, 1e-2f);
    }
  }
}

TEST(ShadowCascades, TheMapsSideFollowsTheTarget) {
  struct Case {
    std::uint32_t width, height, side;
  };
  const Case cases[] = {
      {1600, 900, 2048}, {3840, 2160, 2048}, {1024, 768, 2048}, {1000, 600, 2048},
      {640, 480, 2048},  {512, 288, 1024},   {96, 64, 256},     {0, 0, 256},
      {64, 600, 2048},   {0xFFFFFFFFu, 1, 2048},
  };
  for (const Case& c : cases) EXPECT_EQ(shadow_map_side(c.width, c.height), c.side) << c.width << "x" << c.height;
  // A smaller map gives coarser texels to snap to, the same boxes otherwise.
  const auto d = camera({0, 10, 0}, {0, 0, -1});
  auto large = shadow_cascades(d, {0.3f, -1.0f, 0.2f}, 200.0f);
  auto small = shadow_cascades(d, {0.3f, -1.0f, 0.2f}, 200.0f, 256);
  ASSERT_TRUE(large && small);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(small->texels[i], large->texels[i] * 8.0f) << i;
    EXPECT_FLOAT_EQ(small->boxes[i].x_max - small->boxes[i].x_min, large->boxes[i].x_max - large->boxes[i].x_min);
  }
}

TEST(ShadowCascades, CascadeMatrixMapsTheBoxToClipSpace) {
  auto s = shadow_cascades(camera({5, 10, 5}, {0, 0, -1}), {0.3f, -1.0f, 0.2f}, 200.0f);
  ASSERT_TRUE(s);
  auto inv_light = inverse(s->light_view).value();
  for (int i = 0; i < 4; ++i) {
    const CascadeBox& b = s->boxes[i];
    // The box's corner (x_min, y_max) at the near distance, back in world space.
    Vec4 corner = mul(inv_light, Vec4{b.x_min, b.y_max, -b.near, 1.0f});
    Vec4 c = mul(s->cascades[i], corner);
    EXPECT_NEAR(c[0], -1.0f, 1e-3f);
    EXPECT_NEAR(c[1], 1.0f, 1e-3f);
    EXPECT_NEAR(c[2], 0.0f, 1e-3f);
    Vec4 far = mul(s->cascades[i], mul(inv_light, Vec4{b.x_max, b.y_min, -b.far, 1.0f}));
    EXPECT_NEAR(far[0], 1.0f, 1e-3f);
    EXPECT_NEAR(far[1], -1.0f, 1e-3f);
    EXPECT_NEAR(far[2], 1.0f, 1e-3f);
  }
}

TEST(ShadowCascades, SpheresAgainstTheBox) {
  ShadowCascades c;
  c.light_view = identity_matrix();
  c.boxes[1] = {-10, 10, -10, 10, 0, 100};
  struct Case {
    Vec3 centre;
    float radius;
    bool inside;
  };
  const Case cases[] = {
      {{0, 0, -50}, 1, true},
      {{12, 0, -50}, 1, false},    // beyond x_max by more than the radius
      {{10.5f, 0, -50}, 1, true},  // overlapping the face
      {{0, -11.5f, -50}, 1, false},
      {{0, 0, 0.5f}, 1, true},     // touching the near face
      {{0, 0, 5}, 1, false},       // behind the near face
      {{0, 0, -101.5f}, 1, false}, // past the far face
  };
  for (const Case& k : cases)
    EXPECT_EQ(sphere_in_cascade(c, 1, k.centre, k.radius), k.inside)
        << k.centre[0] << "," << k.centre[1] << "," << k.centre[2];
}

}  // namespace
}  // namespace kq::render
