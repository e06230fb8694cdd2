// Offscreen frames through sky, surface shading, shadows and the post chain, read back and
// checked at chosen pixels against values worked out by hand and properties of the result.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kq-render/tests/fixtures.hpp"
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

// The unit ray through the centre of pixel (x, y): camera geometry only.
Vec3 pixel_ray(const FrameDescription& d, std::uint32_t x, std::uint32_t y) {
  Mat4 inv = inverse(mul(d.projection, d.view)).value();
  float nx = (x + 0.5f) / W * 2 - 1, ny = 1 - (y + 0.5f) / H * 2;
  Vec4 p = mul(inv, Vec4{nx, ny, 1, 1});
  Vec3 eye = eye_position(d);
  return normalize(Vec3{p[0] / p[3] - eye[0], p[1] / p[3] - eye[1], p[2] / p[3] - eye[2]}).value();
}

// A horizontal sun at right angles to the ray, so that both phase functions take their value at
// 90 degrees: 3 / (16 pi) for Rayleigh, (1 - g)^2 / (1 + g^2)^1.5 / (4 pi) for Mie.
Vec3 sun_across(const Vec3& r) { return normalize(cross(r, Vec3{0, 1, 0})).value(); }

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

float brightness(const std::vector<std::uint8_t>& img, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = img.data() + (static_cast<std::size_t>(y) * W + x) * 4;
  return float(p[0]) + p[1] + p[2];
}

TEST_F(Shading, FlatSkyAtWorkedPoints) {
  // Sun white, in-scattering 8, the sun at right angles to the ray. Below the horizon the path
  // length is the layer height over 0.035; in air thick enough to hide what lies beyond, the
  // colour is the phase functions' mean weighted by the two scatterings, whatever the path.
  struct Case {
    const char* name;
    Rgb rayleigh, mie;
    float g, height;
    std::uint32_t x, y;
    Rgb want;
  };
  const Case cases[] = {
      // Optical depths 0.1, 0.2 and 0.4: 3 / (2 pi) x (1 - e^-depth).
      {"thin rayleigh below the horizon", {3.5e-6f, 7e-6f, 14e-6f}, {0, 0, 0}, 0.0f, 1000.0f, 5, 12,
       {0.0454368f, 0.0865497f, 0.157411f}},
      // Equal shares: 8 x (3 / (16 pi) + 1 / (4 pi)) / 2 = 7 / (4 pi).
      {"thick, equal shares", {0.01f, 0.01f, 0.01f}, {0.01f, 0.01f, 0.01f}, 0.0f, 1000.0f, 16, 2,
       {0.557042f, 0.557042f, 0.557042f}},
      // Mie alone bar a trace of Rayleigh, g = 0.5: 8 x 0.25 / 1.25^1.5 / (4 pi).
      {"thick, mie with g", {1e-9f, 1e-9f, 1e-9f}, {0.01f, 0.01f, 0.01f}, 0.5f, 1000.0f, 28, 3,
       {0.113882f, 0.113882f, 0.113882f}},
  };
  for (const Case& c : cases) {
    FrameDescription d = hazy_frame();
    d.rayleigh = c.rayleigh;
    d.mie = c.mie;
    d.phase_g = c.g;
    d.rayleigh_height = c.height;
    d.mie_height = c.height;
    d.sun_color = {1, 1, 1};
    Vec3 to_sun = sun_across(pixel_ray(d, c.x, c.y));
    d.sun_direction = {-to_sun[0], -to_sun[1], -to_sun[2]};
    auto img = render(d, {});
    EXPECT_TRUE(near(img, c.x, c.y, c.want)) << c.name;
  }
}

TEST_F(Shading, FlatSkyIsMirroredAboutTheSunAndBrightestTowardIt) {
  // The sun ahead and above, in the plane x = 0: columns mirrored about the centre see the same
  // sky.
  FrameDescription d = hazy_frame();
  d.sun_direction = {0.0f, -0.5f, 0.8f};
  auto img = render(d, {});
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W / 2; ++x) {
      const std::uint8_t* a = img.data() + (static_cast<std::size_t>(y) * W + x) * 4;
      const std::uint8_t* b = img.data() + (static_cast<std::size_t>(y) * W + (W - 1 - x)) * 4;
      for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(a[i] - b[i]), 1) << x << "," << y << " channel " << i;
    }
  // Rayleigh's blue leads its red in thin air.
  const std::uint8_t* p = img.data() + (static_cast<std::size_t>(12) * W + 3) * 4;
  EXPECT_GT(p[2], p[0]);
  // In thick Mie air the path no longer counts, only the angle to the sun: the forward peak
  // brightens a row toward the sun.
  d.mie = {0.01f, 0.01f, 0.01f};
  d.rayleigh = {1e-9f, 1e-9f, 1e-9f};
  d.rayleigh_height = d.mie_height = 1000.0f;
  d.phase_g = 0.3f;
  auto thick = render(d, {});
  EXPECT_GT(brightness(thick, 15, 3), brightness(thick, 8, 3));
  EXPECT_GT(brightness(thick, 8, 3), brightness(thick, 0, 3));
}

TEST_F(Shading, GameHazeSkyAtWorkedPoints) {
  // The eye at height 0, the sun overhead. Below the horizon the sky is the air over 20 km at
  // the eye's height, where each layer's density is its full weight, seen at right angles to
  // the sun: one colour across the lower half. In-scattering 4; scatterings of ln 2, ln 4 and
  // ln 8 over 20 km keep a half, a quarter and an eighth.
  const float ln2 = 0.693147f / 20000.0f;
  struct Case {
    const char* name;
    Vec4 layers;
    float rayleigh_share, g;
    Rgb want;
  };
  const Case cases[] = {
      // 4 x 3 / (16 pi) x (1 - kept).
      {"one layer, rayleigh", {1.0f, 1.0f / 1000.0f, 0.0f, 0.0f}, 1.0f, 0.0f,
       {0.119366f, 0.179049f, 0.208891f}},
      // Weights 0.6 and 0.4 add to one; half Mie with g = 0.5:
      // 4 x (3 / (16 pi) + 0.25 / 1.25^1.5 / (4 pi)) / 2 x (1 - kept).
      {"two layers, half mie", {0.6f, 1.0f / 1000.0f, 0.4f, 1.0f / 3000.0f}, 0.5f, 0.5f,
       {0.0739184f, 0.110878f, 0.129357f}},
  };
  for (const Case& c : cases) {
    FrameDescription d = set_view_projection({0, 0, 0}, {0, 0, -1}, 1.5707963f, float(W) / H, 0.1f, 10000.0f);
    d.shadow_distance = 0.0f;
    d.haze_layers = c.layers;
    Rgb beta{ln2, 2 * ln2, 3 * ln2};
    for (int i = 0; i < 3; ++i) {
      d.rayleigh[i] = beta[i] * c.rayleigh_share;
      d.mie[i] = beta[i] * (1 - c.rayleigh_share);
    }
    d.phase_g = c.g;
    d.in_scattering = 4.0f;
    d.sun_color = {1, 1, 1};
    d.sun_direction = {0, -1, 0};
    ::setenv("KQ_SKY_QUAD", "off", 1);  // the sky along each ray, not the cloud quad's
    auto img = render(d, {});
    ::unsetenv("KQ_SKY_QUAD");
    for (auto [x, y] : {std::pair{3u, 9u}, {16u, 12u}, {28u, 15u}})
      EXPECT_TRUE(near(img, x, y, c.want)) << c.name << " at " << x << "," << y;
    // Above the horizon the path through the layers shortens as the ray climbs: the sky darkens
    // upward.
    for (std::uint32_t y = 1; y < H / 2; ++y)
      EXPECT_LE(brightness(img, 16, y - 1), brightness(img, 16, y)) << c.name << " row " << y;
    EXPECT_LT(brightness(img, 16, 0), brightness(img, 16, H / 2 - 1)) << c.name;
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
  auto plain = render(d, {});
  ::setenv("KQ_SKY_DEBUG", "3", 1);
  auto img = render(d, {});
  ::unsetenv("KQ_SKY_DEBUG");
  EXPECT_TRUE(near(img, 16, 1, scale(d.sun_color, 0.5f)));
  // Below the horizon the ordinary sky remains.
  for (std::uint32_t y = H / 2 + 1; y < H; ++y)
    for (std::uint32_t x : {0u, 16u, 31u})
      for (int i = 0; i < 3; ++i) {
        std::size_t at = (static_cast<std::size_t>(y) * W + x) * 4 + i;
        EXPECT_EQ(img[at], plain[at]) << x << "," << y;
      }
}

TEST_F(Shading, TheSkyFollowsEachFramesCloudTexture) {
  // The sky's group is kept while the frames name one cloud texture: a frame naming another
  // draws its clouds, a return to the first its picture again, and a frame naming a released
  // texture the white texel's. Stage 6 paints the deck's cloud opacity as grey.
  FrameDescription d = hazy_frame();
  d.coverage = 0.5f;
  d.seconds = 1.0;
  TextureHandle full = texel_texture({255, 255, 255, 255}, true);
  TextureHandle empty = texel_texture({0, 0, 0, 0}, true);
  const std::array<std::uint8_t, 4> none{0, 0, 0, 0};
  std::span<const std::uint8_t> mips[] = {none};
  TextureHandle gone = gpu().create_texture({1, 1, true}, mips).value();
  ::setenv("KQ_SKY_DEBUG", "6", 1);
  auto frame = [&](std::optional<TextureHandle> clouds) {
    d.cloud_texture = clouds;
    return render(d, {});
  };
  auto clouded = frame(full);
  auto clear = frame(empty);
  auto again = frame(full);
  auto gone_clear = frame(gone);
  ASSERT_TRUE(gpu().release_texture(gone));
  auto released = frame(gone);
  auto unnamed = frame(std::nullopt);
  auto clouded_last = frame(full);
  ::unsetenv("KQ_SKY_DEBUG");
  EXPECT_NE(clear, clouded);
  EXPECT_EQ(again, clouded);
  EXPECT_EQ(gone_clear, clear);
  EXPECT_NE(released, clear);
  EXPECT_EQ(released, clouded);  // the white texel stands in
  EXPECT_NE(unnamed, clouded);
  EXPECT_EQ(clouded_last, clouded);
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
  // An empty frame on the game's clock, far ahead of the renderer's own, adapts to the dark
  // first: the frames after it, on the renderer's clock, still adapt in full to the world (a
  // step across the two clocks is no step, never a negative one that holds the dark).
  d.seconds = 1000.0;
  render(d, {});
  d.seconds.reset();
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
