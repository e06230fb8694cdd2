// Offscreen frames through sky, surface shading, shadows and the post chain, read back and
// checked at chosen pixels against the same formulas worked on the CPU.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fixtures.hpp"
#include "kq-render/gpu/renderer.hpp"
#include "kq-render/post_math.hpp"
#include "kq-render/post_plan.hpp"
#include "kq-render/vertex_layout.hpp"

namespace kq::render {
namespace {

constexpr std::uint32_t W = 32, H = 16;

int srgb_byte(float linear) {
  float s = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
  return static_cast<int>(std::lround(std::clamp(s, 0.0f, 1.0f) * 255.0f));
}

::testing::AssertionResult near(const std::vector<std::uint8_t>& img, std::uint32_t x,
                                std::uint32_t y, const Rgb& linear, int tolerance = 2) {
  const std::uint8_t* p = img.data() + (static_cast<std::size_t>(y) * W + x) * 4;
  int want[3] = {srgb_byte(linear[0]), srgb_byte(linear[1]), srgb_byte(linear[2])};
  bool ok = true;
  for (int i = 0; i < 3; ++i) ok = ok && std::abs(p[i] - want[i]) <= tolerance;
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is (" << int(p[0]) << ", "
                                       << int(p[1]) << ", " << int(p[2]) << "), want (" << want[0]
                                       << ", " << want[1] << ", " << want[2] << ")";
}

struct Vertex {
  float x, y, z;
};

Rgb scale(const Rgb& c, float k) { return {c[0] * k, c[1] * k, c[2] * k}; }
Rgb times(const Rgb& a, const Rgb& b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2]}; }
Rgb power(const Rgb& c, float e) {
  return {std::pow(std::max(c[0], 0.0f), e), std::pow(std::max(c[1], 0.0f), e),
          std::pow(std::max(c[2], 0.0f), e)};
}

class Shading : public testing::OffscreenSuite<W, H> {
 protected:
  void TearDown() override {
    if (renderer_) renderer_->use_cascades(std::nullopt);
    OffscreenSuite::TearDown();
  }

  VertexBufferHandle buffer(const std::vector<Vertex>& v) {
    std::vector<std::uint8_t> bytes(v.size() * sizeof(Vertex));
    std::memcpy(bytes.data(), v.data(), bytes.size());
    auto layout = vertex_layout_from_elements({{Semantic::position(), VertexFormat::Float3}}).value();
    auto h = gpu().create_vertex_buffer({layout, static_cast<std::uint32_t>(v.size()), 0},
                                        std::span<const std::uint8_t>(bytes));
    EXPECT_TRUE(h);
    buffers_.push_back(*h);
    return *h;
  }

  // A screen-covering quad whose clip z runs from z_left at x = -1 to z_right at x = 1.
  VertexBufferHandle screen_quad(float z_left, float z_right) {
    auto v = [&](float x, float y) { return Vertex{x, y, z_left + (z_right - z_left) * (x + 1) / 2}; };
    return buffer({v(-1, -1), v(1, -1), v(1, 1), v(-1, -1), v(1, 1), v(-1, 1)});
  }

  // A frame whose view and projection are the identity: positions are clip coordinates; no
  // fog, no sun shadows.
  static FrameDescription clip_space_frame() {
    FrameDescription d;
    d.near = 0.0f;
    d.far = 1.0f;
    d.sky = {0, 0, 0, 0};
    d.shadow_distance = 0.0f;
    return d;
  }

  std::vector<std::uint8_t> render(const FrameDescription& d, const std::vector<DrawRecord>& draws) {
    return render_frame(d, draws);
  }

  static DrawRecord record(VertexBufferHandle vb, std::uint32_t material) {
    DrawRecord r;
    r.vertex_buffer = vb;
    r.count = 6;
    r.material = MaterialId{material};
    return r;
  }

};

const Rgb kPlane{0.8f, 0.6f, 0.4f};
const Vec3 kSun{0.0f, -1.0f, -1.0f};  // 45 degrees onto an upward normal
const float kFacing = std::sqrt(0.5f);

MaterialDesc lit_plane() {
  MaterialDesc m;
  m.color = {kPlane[0], kPlane[1], kPlane[2], 1};
  m.lit = true;
  return m;
}

TEST_F(Shading, LitPlaneUnderOneLight) {
  ASSERT_TRUE(gpu().create_material(MaterialId{1}, lit_plane()));
  auto plane = screen_quad(0.5f, 0.5f);
  struct Case {
    bool display;
    Rgb want;
  };
  // The sun's share clamped, plus the upward ambient face; in display values both are
  // encoded with gamma 2.2 before the sum and the sum decoded.
  float sun = 0.5f, ambient = 0.1f;
  float linear = sun * kFacing + ambient;
  float display = std::pow(std::pow(sun, 1 / 2.2f) * kFacing + std::pow(ambient, 1 / 2.2f), 2.2f);
  const Case cases[] = {{false, scale(kPlane, linear)}, {true, scale(kPlane, display)}};
  for (const Case& c : cases) {
    FrameDescription d = clip_space_frame();
    d.sun_direction = kSun;
    d.sun_color = {sun, sun, sun};
    for (auto& face : d.ambient_cube) face = {ambient, ambient, ambient};
    d.display_light = c.display;
    auto img = render(d, {record(plane, 1)});
    EXPECT_TRUE(near(img, 5, 5, c.want)) << c.display;
    EXPECT_TRUE(near(img, 26, 12, c.want)) << c.display;
  }
}

TEST_F(Shading, CascadeBoundaryOnASlopedPlane) {
  // The plane's view depth is -z (the eye at the origin looking down -z): left of centre it
  // lies beyond the first split and reads cascade 1, right of it cascade 0. The occluder lies
  // behind the plane in view, but nearer the light in cascade 0; cascade 1 sees the depths
  // reversed, so there the plane is the nearest and stays lit.
  ASSERT_TRUE(gpu().create_material(MaterialId{2}, lit_plane()));
  ShadowCascades c;
  for (int i = 0; i < 4; ++i) {
    c.boxes[i] = {-100, 100, -100, 100, -100, 100};
    c.texels[i] = 0.001f;
    c.splits[i] = 10.0f;
    c.cascades[i] = identity_matrix();
  }
  c.splits[0] = -0.5f;
  c.cascades[1][10] = -1.0f;  // z' = 1 - z
  c.cascades[1][14] = 1.0f;
  gpu().use_cascades(c);
  auto plane = screen_quad(0.25f, 0.75f);
  auto occluder = screen_quad(0.1f, 0.1f);
  FrameDescription d = clip_space_frame();
  d.sun_direction = kSun;
  d.sun_color = {0.5f, 0.5f, 0.5f};
  for (auto& face : d.ambient_cube) face = {0.1f, 0.1f, 0.1f};
  auto img = render(d, {record(plane, 2), record(occluder, 2)});
  EXPECT_TRUE(near(img, 4, 8, scale(kPlane, 0.5f * kFacing + 0.1f)));  // cascade 1: lit
  EXPECT_TRUE(near(img, 27, 8, scale(kPlane, 0.1f)));                  // cascade 0: shadowed
  // With no splits (the last one 0) every surface is fully lit.
  c.splits = {0, 0, 0, 0};
  gpu().use_cascades(c);
  auto unshadowed = render(d, {record(plane, 2), record(occluder, 2)});
  EXPECT_TRUE(near(unshadowed, 27, 8, scale(kPlane, 0.5f * kFacing + 0.1f)));
}

TEST_F(Shading, MaskedCasterCutsItsShadow) {
  // The same occluder as above, in cascade 0 only: masked, its shadow is cut where its texture
  // is below the cut-off, as the occluder itself is.
  ShadowCascades c;
  for (int i = 0; i < 4; ++i) {
    c.boxes[i] = {-100, 100, -100, 100, -100, 100};
    c.texels[i] = 0.001f;
    c.splits[i] = 10.0f;
    c.cascades[i] = identity_matrix();
  }
  gpu().use_cascades(c);
  ASSERT_TRUE(gpu().create_material(MaterialId{3}, lit_plane()));
  auto texel = [&](std::uint8_t alpha) { return texel_texture({255, 255, 255, alpha}, false); };
  MaterialDesc solid = lit_plane();
  solid.blend = BlendMode::masked(0.5f);
  solid.texture = texel(255);
  MaterialDesc cut = solid;
  cut.texture = texel(0);
  ASSERT_TRUE(gpu().create_material(MaterialId{4}, solid));
  ASSERT_TRUE(gpu().create_material(MaterialId{5}, cut));
  auto plane = screen_quad(0.5f, 0.5f);
  auto occluder = screen_quad(0.1f, 0.1f);
  FrameDescription d = clip_space_frame();
  d.sun_direction = kSun;
  d.sun_color = {0.5f, 0.5f, 0.5f};
  for (auto& face : d.ambient_cube) face = {0.1f, 0.1f, 0.1f};
  auto shadowed = render(d, {record(plane, 3), record(occluder, 4)});
  EXPECT_TRUE(near(shadowed, 16, 8, scale(kPlane, 0.1f)));
  auto through = render(d, {record(plane, 3), record(occluder, 5)});
  EXPECT_TRUE(near(through, 16, 8, scale(kPlane, 0.5f * kFacing + 0.1f)));
}

TEST_F(Shading, GroundWithOneLayer) {
  // Vertex colour (0.75, 1, 1, 1): with one layer only its red weighs the layer, and the colour
  // map fills the remaining quarter; at 250 m the colour map has taken over entirely
  // (start 80 m, length 170 m).
  struct ColouredVertex {
    float x, y, z, r, g, b, a;
  };
  auto layout = vertex_layout_from_elements({{Semantic::position(), VertexFormat::Float3},
                                             {Semantic::color(), VertexFormat::Float4}})
                    .value();
  auto quad = [&](float x0, float x1, float y0, float y1, float z) {
    auto v = [&](float x, float y) { return ColouredVertex{x, y, z, 0.75f, 1, 1, 1}; };
    std::vector<ColouredVertex> vs{v(x0, y0), v(x1, y0), v(x1, y1), v(x0, y0), v(x1, y1), v(x0, y1)};
    std::vector<std::uint8_t> bytes(vs.size() * sizeof(ColouredVertex));
    std::memcpy(bytes.data(), vs.data(), bytes.size());
    auto h = gpu().create_vertex_buffer({layout, 6, 0}, std::span<const std::uint8_t>(bytes));
    EXPECT_TRUE(h);
    buffers_.push_back(*h);
    return *h;
  };
  TextureHandle layer = texel_texture({255, 0, 0, 255}, false);
  MaterialDesc m;
  m.color = {0.2f, 0.4f, 0.6f, 1};
  m.ground = true;
  m.layers[0] = TerrainLayer{{}, layer};
  ASSERT_TRUE(gpu().create_material(MaterialId{6}, m));

  const Rgb base{0.2f, 0.4f, 0.6f}, t0{1, 0, 0};
  const float w_layer = 0.75f * (0.75f / (0.75f + 1e-5f));
  Rgb mixed;
  for (int i = 0; i < 3; ++i)
    mixed[i] = std::pow(std::pow(base[i], 1 / 2.2f) * 0.25f + std::pow(t0[i], 1 / 2.2f) * w_layer, 2.2f);
  auto img = render(clip_space_frame(), {record(quad(-1, 1, -1, 1, 0.5f), 6)});
  EXPECT_TRUE(near(img, 16, 8, mixed));

  FrameDescription far = set_view_projection({0, 0, 0}, {0, 0, -1}, 1.5707963f, float(W) / H, 0.1f, 10000.0f);
  far.sky = {0, 0, 0, 0};
  far.shadow_distance = 0.0f;
  auto distant = render(far, {record(quad(-600, 600, -300, 300, -250), 6)});
  EXPECT_TRUE(near(distant, 16, 8, base));
}

// The flat-earth sky along the unit ray r, as the sky program computes it.
Rgb flat_sky(const FrameDescription& d, const Vec3& r) {
  float mu = std::max(r[1], 0.0f) + 0.035f;
  Vec3 l = normalize(Vec3{-d.sun_direction[0], -d.sun_direction[1], -d.sun_direction[2]}).value();
  float c = dot(r, l);
  float g = d.phase_g;
  float rp = 0.0596831f * (1 + c * c);
  float mp = 0.0795775f * (1 - g) * (1 - g) / std::pow(std::max(1 + g * g - 2 * g * c, 1e-4f), 1.5f);
  Rgb out;
  for (int i = 0; i < 3; ++i) {
    float tr = d.rayleigh[i] * d.rayleigh_height / mu;
    float tm = d.mie[i] * d.mie_height / mu;
    float in = (tr * rp + tm * mp) / std::max(tr + tm, 1e-9f) * d.sun_color[i] * d.in_scattering;
    out[i] = in * (1 - std::exp(-(tr + tm)));
  }
  return out;
}

Vec3 pixel_ray(const FrameDescription& d, std::uint32_t x, std::uint32_t y) {
  Mat4 inv = inverse(mul(d.projection, d.view)).value();
  float nx = (x + 0.5f) / W * 2 - 1, ny = 1 - (y + 0.5f) / H * 2;
  Vec4 p = mul(inv, Vec4{nx, ny, 1, 1});
  Vec3 eye = eye_position(d);
  return normalize(Vec3{p[0] / p[3] - eye[0], p[1] / p[3] - eye[1], p[2] / p[3] - eye[2]}).value();
}

FrameDescription hazy_frame() {
  FrameDescription d = set_view_projection({0, 2, 0}, {0, 0, -1}, 1.5707963f, float(W) / H, 0.1f, 10000.0f);
  d.rayleigh = {5.8e-6f, 13.5e-6f, 33.1e-6f};
  d.mie = {2e-5f, 2e-5f, 2e-5f};
  d.phase_g = 0.76f;
  d.in_scattering = 8.0f;
  d.sun_direction = {0.3f, -0.5f, 0.8f};
  d.shadow_distance = 0.0f;
  return d;
}

TEST_F(Shading, SkyAlongKnownRays) {
  FrameDescription d = hazy_frame();
  auto img = render(d, {});
  for (auto [x, y] : {std::pair{16u, 2u}, {3u, 7u}, {28u, 14u}, {16u, 8u}}) {
    Rgb want = flat_sky(d, pixel_ray(d, x, y));
    EXPECT_GT(srgb_byte(want[2]), 20);  // a sky bright enough for the check to tell
    EXPECT_TRUE(near(img, x, y, want)) << x << "," << y;
  }
}

float layer_density(float a, float b, float k) {
  if (k <= 0) return 0;
  float lo = std::min(std::min(a, b) * k, 1.0f), hi = std::min(std::max(a, b) * k, 1.0f);
  float dh = std::fabs(b - a) * k;
  if (dh < 1e-4f) return 1 - lo;
  return (hi - lo) / dh * (1 - (lo + hi) / 2);
}

// The game's two-layer haze between the eye and p: the light it adds.
Rgb game_air(const FrameDescription& d, const Vec3& p) {
  Vec3 eye = eye_position(d);
  Vec4 hl = *d.haze_layers;
  Vec3 diff{eye[0] - p[0], eye[1] - p[1], eye[2] - p[2]};
  float dist = length(diff);
  float rho = hl[0] * layer_density(p[1], eye[1], hl[1]) + hl[2] * layer_density(p[1], eye[1], hl[3]);
  Vec3 l = normalize(Vec3{-d.sun_direction[0], -d.sun_direction[1], -d.sun_direction[2]}).value();
  float mu = std::min(dot(scale(diff, 1 / std::max(dist, 1e-3f)), l), 0.0f);
  float g = d.phase_g;
  Rgb out;
  for (int i = 0; i < 3; ++i) {
    float beta = std::max(d.rayleigh[i] + d.mie[i], 1e-12f);
    float e = std::exp(-rho * beta * dist);
    float phase = d.rayleigh[i] * 0.0596831f * (1 + mu * mu) +
                  d.mie[i] * 0.0795775f * (1 - g) * (1 - g) / std::pow(std::max(1 + g * g + 2 * g * mu, 1e-4f), 1.5f);
    out[i] = phase / beta * (1 - e) * d.sun_color[i] * d.in_scattering;
  }
  return out;
}

Rgb game_sky(const FrameDescription& d, const Vec3& r) {
  Vec3 eye = eye_position(d);
  Vec4 hl = *d.haze_layers;
  float top = std::max(hl[1] > 0 ? 1 / hl[1] : 0.0f, hl[3] > 0 ? 1 / hl[3] : 0.0f);
  float dist = r[1] > 1e-3f ? std::min(std::max(top - eye[1], 0.0f) / r[1], 20000.0f) : 20000.0f;
  Vec3 flat = normalize(Vec3{r[0], std::max(r[1], 0.0f), r[2]}).value();
  return game_air(d, {eye[0] + flat[0] * dist, eye[1] + flat[1] * dist, eye[2] + flat[2] * dist});
}

TEST_F(Shading, GameHazeSkyAlongKnownRays) {
  FrameDescription d = hazy_frame();
  d.haze_layers = Vec4{1.0f, 1.0f / 1000.0f, 0.5f, 1.0f / 3000.0f};
  d.in_scattering = 2.0f;
  ::setenv("KQ_SKY_QUAD", "off", 1);  // the sky then follows game_sky along each ray
  auto img = render(d, {});
  ::unsetenv("KQ_SKY_QUAD");
  for (auto [x, y] : {std::pair{16u, 2u}, {3u, 6u}, {28u, 14u}, {16u, 8u}}) {
    Rgb want = game_sky(d, pixel_ray(d, x, y));
    EXPECT_GT(srgb_byte(want[2]), 20);  // a sky bright enough for the check to tell
    EXPECT_TRUE(near(img, x, y, want)) << x << "," << y;
  }
}

TEST_F(Shading, FlatFogByDistance) {
  // Every corner of the quad lies 1.5 from the eye, so the per-vertex fog is the same all over.
  MaterialDesc fogged;
  fogged.color = {0.2f, 0.4f, 0.6f, 1};
  fogged.fog = true;
  ASSERT_TRUE(gpu().create_material(MaterialId{5}, fogged));
  auto q = screen_quad(0.5f, 0.5f);
  FrameDescription d = clip_space_frame();
  d.sky = {0.9f, 0.8f, 0.7f, 0.4f};
  auto img = render(d, {record(q, 5)});
  float f = std::exp(-0.4f * 1.5f);
  Rgb want;
  for (int i = 0; i < 3; ++i) want[i] = fogged.color[i] * f + d.sky[i] * (1 - f);
  EXPECT_TRUE(near(img, 8, 8, want));
  EXPECT_TRUE(near(img, 30, 1, want));
}

TEST_F(Shading, SkyDebugStageShowsHalfTheSunWhereCloudsAre) {
  FrameDescription d = hazy_frame();
  d.cloud_texture = texel_texture({255, 255, 255, 255}, true);
  d.coverage = 0.5f;
  ::setenv("KQ_SKY_DEBUG", "3", 1);
  auto img = render(d, {});
  ::unsetenv("KQ_SKY_DEBUG");
  EXPECT_TRUE(near(img, 16, 1, scale(d.sun_color, 0.5f)));
  // Below the horizon the ordinary sky remains.
  EXPECT_TRUE(near(img, 16, 14, flat_sky(d, pixel_ray(d, 16, 14))));
}

TEST_F(Shading, CloudFillCoversTheDeckWhateverTheNoise) {
  // Empty noise makes no cloud at coverage 0.5; KQ_CLOUD_FILL 1 covers the deck anyway. Stage 6
  // paints the deck's opacity times the thickest cloud's (0.6) as grey.
  FrameDescription d = hazy_frame();
  d.cloud_texture = texel_texture({0, 0, 0, 0}, true);
  d.coverage = 0.5f;
  struct Case {
    const char* fill;
    float grey;
  };
  const Case cases[] = {{nullptr, 0.0f}, {"1", 0.6f}};
  ::setenv("KQ_SKY_DEBUG", "6", 1);
  for (const Case& c : cases) {
    if (c.fill) ::setenv("KQ_CLOUD_FILL", c.fill, 1);
    auto img = render(d, {});
    ::unsetenv("KQ_CLOUD_FILL");
    EXPECT_TRUE(near(img, 16, 1, {c.grey, c.grey, c.grey})) << (c.fill ? c.fill : "unset");
  }
  ::unsetenv("KQ_SKY_DEBUG");
}

TEST_F(Shading, FittedCompositeGradesTheWorld) {
  MaterialDesc flat;
  flat.color = {0.6f, 0.3f, 0.1f, 1};
  ASSERT_TRUE(gpu().create_material(MaterialId{3}, flat));
  auto q = screen_quad(0.5f, 0.5f);
  FrameDescription d = clip_space_frame();
  d.exposure = 1.3f;
  d.contrast = 1.4f;
  d.saturation = 0.6f;
  d.grade = {1.1f, 1.0f, 0.8f};
  PostFrame plan = plan_post_frame(d, {}, std::nullopt, 0, W, H);
  Rgb want = fitted_composite({0.6f, 0.3f, 0.1f}, plan.records[3]);
  auto img = render(d, {record(q, 3)});
  EXPECT_TRUE(near(img, 10, 10, want));
  ::setenv("KQ_POST_RAW", "1", 1);
  auto raw = render(d, {record(q, 3)});
  ::unsetenv("KQ_POST_RAW");
  EXPECT_TRUE(near(raw, 10, 10, {0.6f, 0.3f, 0.1f}));
}

TEST_F(Shading, SimpleBloomAddsTheLightAboveTheThreshold) {
  // A uniform picture blurs to itself, so the glow is the bright pass of the colour: the light
  // above the threshold with its hue, times the bloom amount.
  MaterialDesc flat;
  flat.color = {0.6f, 0.4f, 0.2f, 1};
  ASSERT_TRUE(gpu().create_material(MaterialId{7}, flat));
  auto q = screen_quad(0.5f, 0.5f);
  FrameDescription d = clip_space_frame();
  d.bloom = 0.5f;
  d.bloom_threshold = 0.3f;
  PostFrame plan = plan_post_frame(d, {}, std::nullopt, 0, W, H);
  ASSERT_EQ(plan.passes, (std::vector<std::size_t>{0, 1, 2, 3}));
  Rgb glow = bright_pass({0.6f, 0.4f, 0.2f}, plan.records[0], 0);
  Rgb want;
  for (int i = 0; i < 3; ++i) want[i] = flat.color[i] + glow[i] * d.bloom;
  auto img = render(d, {record(q, 7)});
  EXPECT_TRUE(near(img, 16, 8, want));
  // Below the threshold nothing glows.
  d.bloom_threshold = 2.0f;
  auto dim = render(d, {record(q, 7)});
  EXPECT_TRUE(near(dim, 16, 8, {0.6f, 0.4f, 0.2f}));
}

TEST_F(Shading, GameToneMapThroughTheWholeChain) {
  // A uniform world: every reduction and blur level keeps its value, so the chain's result
  // follows from the formulas in sequence.
  const Rgb world{0.6f, 0.4f, 0.2f};
  MaterialDesc flat;
  flat.color = {world[0], world[1], world[2], 1};
  ASSERT_TRUE(gpu().create_material(MaterialId{4}, flat));
  auto q = screen_quad(0.5f, 0.5f);
  FrameDescription d = clip_space_frame();
  d.exposure = 1.2f;
  ToneMap t;
  t.target = 0.5f;
  t.min = 0.05f;
  t.max = 4.0f;
  t.min_key = 0.3f;
  t.max_key = 0.7f;
  t.retention = 0.0f;  // the adaptation takes each frame in full
  t.contrast_limit = 0.1f;
  t.contrast = 1.2f;
  t.log_average = true;
  d.tone_map = t;
  PostFrame plan = plan_post_frame(d, {}, 0.016f, 0, W, H);
  PostUniforms u = plan.records[3];
  u.adapt[2] = 1.0f;
  float l = std::exp(std::log(std::max(post_luminance(power(world, 1 / 2.2f)), 1e-4f)));
  float adapted = game_adapt(0.0f, l, u);
  Rgb blur = power(scale(world, d.exposure), 1 / 2.2f);
  Rgb want = game_composite(world, adapted, {blur[0], blur[1], blur[2], post_luminance(blur)}, u);
  for (int frame = 0; frame < 2; ++frame) {
    auto img = render(d, {record(q, 4)});
    EXPECT_TRUE(near(img, 12, 6, want)) << frame;
    EXPECT_TRUE(near(img, 30, 15, want)) << frame;
  }
}

}  // namespace
}  // namespace kq::render

namespace kq::render {
namespace {

// World point to the pixel it lands on.
std::pair<std::uint32_t, std::uint32_t> pixel_of(const FrameDescription& d, const Vec3& p) {
  Vec4 c = mul(mul(d.projection, d.view), Vec4{p[0], p[1], p[2], 1});
  float x = (c[0] / c[3] + 1) / 2 * W, y = (1 - c[1] / c[3]) / 2 * H;
  return {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
}

TEST_F(Shading, OneFrameThroughSkyShadingShadowsAndPost) {
  // A perspective camera over a ground plane, a roof above it casting the sun's shadow through
  // the fitted cascades, the sky behind, and a graded post chain.
  MaterialDesc m = lit_plane();
  m.double_sided = true;
  ASSERT_TRUE(gpu().create_material(MaterialId{6}, m));
  auto horizontal = [&](float x0, float x1, float z0, float z1, float y) {
    return buffer({{x0, y, z1}, {x1, y, z1}, {x1, y, z0}, {x0, y, z1}, {x1, y, z0}, {x0, y, z0}});
  };
  auto ground = horizontal(-30, 30, -30, 14, 0);
  auto roof = horizontal(-4, 0, -3, 3, 2);
  Vec3 eye{0, 8, 14};
  Vec3 fwd = normalize(Vec3{0, -8, -14}).value();
  FrameDescription d = set_view_projection(eye, fwd, 1.0471976f, float(W) / H, 0.1f, 10000.0f);
  d.sun_direction = {1, -1, 0};  // the roof's shadow lands 2 m to its +x side
  d.sun_color = {0.5f, 0.5f, 0.5f};
  for (auto& face : d.ambient_cube) face = {0.1f, 0.1f, 0.1f};
  d.sky = {0.2f, 0.4f, 0.9f, 0.0f};
  d.grade = {1.0f, 1.0f, 0.5f};
  auto img = render(d, {record(ground, 6), record(roof, 6)});

  Rgb grade{1.0f, 1.0f, 0.5f};
  auto [lx, ly] = pixel_of(d, {7, 0, 2});
  auto [sx, sy] = pixel_of(d, {1, 0, 0});
  EXPECT_TRUE(near(img, lx, ly, times(scale(kPlane, 0.5f * kFacing + 0.1f), grade))) << lx << "," << ly;
  EXPECT_TRUE(near(img, sx, sy, times(scale(kPlane, 0.1f), grade))) << sx << "," << sy;
  EXPECT_TRUE(near(img, 16, 0, times({0.2f, 0.4f, 0.9f}, grade)));  // the sky above the horizon
}

}  // namespace
}  // namespace kq::render
